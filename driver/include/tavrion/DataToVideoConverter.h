#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

#include "tavrion/FfmpegDeleter.h"
#include "tavrion/Types.h"
#include "tavrion/tavriondriver_export.h"

struct AVCodec;
struct AVStream;

namespace tavrion {

class Nv12ToBgr;

// Pictures to an H.264 MP4 video, NV12 to BGR, and single pictures to JPEG files.
// Usage: setConverterFmt, setConverterFrameSize, initVideoConverter, then per video
// setOutputFile, frames, flushAndCloseVideo. Operations returning int give 0 or -1 (logged).
class TAVRION_DRIVER_EXPORT DataToVideoConverter {
public:
    static constexpr int kDefaultWidth = 3840;
    static constexpr int kDefaultHeight = 2160;
    static constexpr i64 kFrameStep = 33333; // microseconds between automatically stamped frames
    static constexpr i64 kBitRate = 60000000;
    static constexpr int kMaxSide = 8192;

    DataToVideoConverter();
    ~DataToVideoConverter();

    DataToVideoConverter(const DataToVideoConverter&) = delete;
    DataToVideoConverter& operator=(const DataToVideoConverter&) = delete;

    void setConverterFmt(AVPixelFormat src, AVPixelFormat dst);
    // Height before width on both sides.
    void setConverterFrameSize(int srcHeight, int srcWidth, int dstHeight, int dstWidth);
    int initVideoConverter();
    int setOutputFile(const std::string& path);
    // pts -1 stamps the running time, which then grows by one frame step.
    int rgbToVideo(const u8* bgr, i64 pts);
    int nv12ToVideo(u8* nv12, i64 pts);
    int nv12ToRGB(const u8* nv12, u8* bgr);
    int setJpegOutputPath(const std::string& dir);
    int rgbToJpeg(u8* bgr, i64 ts);
    int flushAndCloseVideo();

private:
    void rebuildScaler();
    void releaseEncoders();
    CodecContextPtr openVideoEncoder() const;
    bool checkEncoderReady(const char* operation, AVPixelFormat source, const char* formatMessage) const;
    i64 stamp(i64 pts);
    int encodeFrame(AVFrame* frame);
    int writeReadyPackets(bool flushing);
    // Flushes the encoder, writes the trailer and closes the file; -1 when anything of it failed.
    int finishOutput(bool reopenEncoder);

    FormatContextPtr outputCtx_;
    CodecContextPtr codecCtx_;
    AVStream* stream_ = nullptr;
    const AVCodec* codec_ = nullptr;
    SwsContextPtr sws_;
    AVPixelFormat srcFmt_ = AV_PIX_FMT_NONE;
    AVPixelFormat dstFmt_ = AV_PIX_FMT_NONE;
    int dstWidth_ = kDefaultWidth;
    int dstHeight_ = kDefaultHeight;
    int srcWidth_ = kDefaultWidth;
    int srcHeight_ = kDefaultHeight;
    AVRational frameRate_{30, 1};
    AVRational timeBase_{1, 1000000};
    i64 runningPts_ = 0;
    FramePtr dstFrame_;
    PacketPtr packet_;
    CodecContextPtr jpegCtx_;
    FramePtr jpegFrame_;
    SwsContextPtr jpegSws_;
    std::string jpegDir_;
    std::unique_ptr<Nv12ToBgr> colour_; // NV12 to BGR at the same size, made on first use
};

} // namespace tavrion
