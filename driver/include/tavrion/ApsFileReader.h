#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tavrion/ApsFrame.h"
#include "tavrion/Types.h"
#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// A video of frames from the frame sensor.
class TAVRION_DRIVER_EXPORT ApsFileReader {
public:
    // The path is not kept here; the size is the combined camera's until a reader has read the real one.
    explicit ApsFileReader(std::string path);
    ApsFileReader(const ApsFileReader&) = delete;
    ApsFileReader& operator=(const ApsFileReader&) = delete;
    // Virtual: owners destroy readers through this base, and the reader's decoder and file must go with it.
    virtual ~ApsFileReader();

    virtual bool loadFile() = 0;
    virtual bool seekTime(u64 t) = 0;
    virtual bool getTimeStamps(std::vector<u64>& out) = 0;
    virtual bool getNextFrame(ApsFrame& frame) = 0;
    virtual bool getNFrame(int n, ApsFrame& frame) = 0;
    virtual bool getFrameGivenTimeStamp(u64 t, ApsFrame& frame) = 0;

    u16 getWidth() const { return width_; }
    u16 getHeight() const { return height_; }

    // A reader for a path ending exactly in ".mp4" (not yet loaded); otherwise empty. Opens nothing.
    static std::unique_ptr<ApsFileReader> createFileReader(std::string path);

protected:
    u16 width_ = 3840;
    u16 height_ = 2160;
};

} // namespace tavrion
