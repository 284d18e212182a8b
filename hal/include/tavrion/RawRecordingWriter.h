#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "tavrion/DvsFileInfo.h"
#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// Writes a ".raw" recording: the base library's header, then the event data as given.
class TAVRION_HAL_EXPORT RawRecordingWriter {
public:
    RawRecordingWriter() = default;
    RawRecordingWriter(const RawRecordingWriter&) = delete;
    RawRecordingWriter& operator=(const RawRecordingWriter&) = delete;
    ~RawRecordingWriter();

    // Creates (or replaces) the file and writes the header for `info`. False when that fails.
    bool open(const std::string& path, DvsFileInfo info);
    bool write(const u8* data, size_t size);
    bool write(const std::vector<u8>& data) { return write(data.data(), data.size()); }
    // Flushes and closes; true when everything written reached the file.
    bool close();
    bool isOpen() const { return out_.is_open(); }

    // The whole recording in one call.
    static bool writeFile(const std::string& path, const DvsFileInfo& info, const std::vector<u8>& data);

private:
    std::ofstream out_;
};

} // namespace tavrion
