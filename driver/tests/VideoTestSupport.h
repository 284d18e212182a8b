#pragma once

#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

#include "tavrion/Types.h"

namespace tavrion::test {

// A fresh folder under /tmp, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// What the demuxer sees of the first video stream.
struct DemuxedVideo {
    bool opened = false;
    int width = 0;
    int height = 0;
    std::vector<i64> ptsUs;
    AVRational avgFrameRate{0, 1};
    i64 durationUs = 0;
};
DemuxedVideo demuxVideo(const std::string& path);

// Every frame of the first video stream (or of an image) decoded to packed BGR24, on one thread,
// each frame converted whole with the given scaler flags (SWS_POINT when 0).
struct DecodedFrames {
    int width = 0;
    int height = 0;
    std::vector<std::vector<u8>> frames;
};
DecodedFrames decodeToBgr(const std::string& path, int scalerFlags = 0);

std::vector<u8> solidBgr(int width, int height, u8 blue, u8 green, u8 red);

// Collects what the logger prints while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::string text();

private:
    bool capturing_ = true;
    std::string text_;
};

bool fileExists(const std::string& path);
u64 fileSize(const std::string& path);

} // namespace tavrion::test
