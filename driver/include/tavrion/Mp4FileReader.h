#pragma once

#include <string>

#include "tavrion/ApsFileReader.h"
#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// The reader of MP4 frame videos. Placeholder until the reader lands: it never loads and
// returns no frames.
class TAVRION_DRIVER_EXPORT Mp4FileReader : public ApsFileReader {
public:
    explicit Mp4FileReader(std::string path);
    ~Mp4FileReader() override;

    bool loadFile() override;
    bool seekTime(u64 t) override;
    bool getTimeStamps(std::vector<u64>& out) override;
    bool getNextFrame(ApsFrame& frame) override;
    bool getNFrame(int n, ApsFrame& frame) override;
    bool getFrameGivenTimeStamp(u64 t, ApsFrame& frame) override;

private:
    std::string path_;
};

} // namespace tavrion
