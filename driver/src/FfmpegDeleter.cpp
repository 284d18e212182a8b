/*
 * Releases FFmpeg objects: one call operator per object type hands it to FFmpeg's matching free
 * function, which takes a pointer to the pointer where FFmpeg asks for one.
 */
#include "tavrion/FfmpegDeleter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace tavrion {

void FfmpegDeleter::operator()(AVCodecContext* ctx) const
{
    avcodec_free_context(&ctx);
}

// An opened input is closed by avformat_close_input, which frees the context too; an output
// context closes its I/O only when its format owns a file (no AVFMT_NOFILE), then is freed.
void FfmpegDeleter::operator()(AVFormatContext* ctx) const
{
    if (ctx == nullptr) {
        return;
    }
    if (ctx->iformat != nullptr) {
        avformat_close_input(&ctx);
        return;
    }
    if (ctx->oformat != nullptr && (ctx->oformat->flags & AVFMT_NOFILE) == 0) {
        avio_closep(&ctx->pb);
    }
    avformat_free_context(ctx);
}

void FfmpegDeleter::operator()(AVFrame* frame) const
{
    av_frame_free(&frame);
}

void FfmpegDeleter::operator()(AVPacket* packet) const
{
    av_packet_free(&packet);
}

void FfmpegDeleter::operator()(SwsContext* sws) const
{
    sws_freeContext(sws);
}

} // namespace tavrion
