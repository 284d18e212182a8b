#pragma once

#include <memory>

#include "tavrion/tavriondriver_export.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace tavrion {

// Frees FFmpeg objects with the function each one needs, so they can live in unique_ptr.
struct TAVRION_DRIVER_EXPORT FfmpegDeleter {
    void operator()(AVCodecContext* ctx) const;
    // An input is closed; an output has its file closed (without a trailer) and is freed.
    void operator()(AVFormatContext* ctx) const;
    void operator()(AVFrame* frame) const;
    void operator()(AVPacket* packet) const;
    void operator()(SwsContext* sws) const;
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, FfmpegDeleter>;
using FormatContextPtr = std::unique_ptr<AVFormatContext, FfmpegDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FfmpegDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, FfmpegDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, FfmpegDeleter>;

} // namespace tavrion
