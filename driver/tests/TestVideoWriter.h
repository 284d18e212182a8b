#pragma once

#include <string>
#include <vector>

#include "tavrion/FfmpegDeleter.h"
#include "tavrion/Types.h"

struct AVStream;

namespace tavrion::test {

// One stream of a test video: "libx264" (x264 options as in x264-params) or "mjpeg".
struct TestStreamSpec {
    std::string encoder;
    int width = 64;
    int height = 48;
    std::string x264Params;
};

// Writes MP4 files the converter does not make: several streams, B-frames, frames that change
// size (MJPEG), the index at the front.
class TestVideoWriter {
public:
    TestVideoWriter(const std::string& path, std::vector<TestStreamSpec> streams, bool indexFirst = false);
    ~TestVideoWriter();
    TestVideoWriter(const TestVideoWriter&) = delete;
    TestVideoWriter& operator=(const TestVideoWriter&) = delete;

    bool ok() const { return ok_; }
    // A BGR picture of the given size; an MJPEG stream takes a new size as it comes.
    bool add(size_t stream, const std::vector<u8>& bgr, int width, int height, i64 ptsUs);
    bool finish();

private:
    struct Stream {
        TestStreamSpec spec;
        CodecContextPtr encoder;
        AVStream* stream = nullptr;
        FramePtr frame;
        SwsContextPtr sws;
    };
    bool openEncoder(Stream& s, int width, int height);
    bool drain(Stream& s);

    FormatContextPtr output_;
    std::vector<Stream> streams_;
    PacketPtr packet_;
    bool ok_ = false;
    bool finished_ = false;
};

} // namespace tavrion::test
