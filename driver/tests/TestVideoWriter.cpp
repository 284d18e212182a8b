/*
 * Builds MP4 test files with FFmpeg. The constructor opens one encoder and one output stream per
 * spec, opens the file and writes the header, and sets ok_ only when all of that succeeds. add
 * converts a BGR picture into the stream's frame, sends it to the encoder and drains every
 * finished packet into the shared packet_ and then into the interleaving muxer. finish flushes
 * each encoder and writes the trailer, and the destructor calls it, so a file that is never
 * finished by hand still gets its trailer.
 */
#include "TestVideoWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace tavrion::test {

namespace {
// Encoders and streams share this microsecond base, so a pts given in microseconds goes in
// unchanged; the rescale in drain covers a stream base that the muxer alters when it writes the
// header.
constexpr AVRational kMicroseconds{1, 1000000};
}

TestVideoWriter::TestVideoWriter(const std::string& path, std::vector<TestStreamSpec> streams, bool indexFirst)
{
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "mp4", path.c_str()) < 0) {
        return;
    }
    output_.reset(raw);
    packet_.reset(av_packet_alloc());
    // Streams are added in spec order, so the index given to add is a spec's position in the list.
    for (auto& spec : streams) {
        Stream s;
        s.spec = spec;
        if (!openEncoder(s, spec.width, spec.height)) {
            return;
        }
        s.stream = avformat_new_stream(raw, nullptr);
        if (s.stream == nullptr || avcodec_parameters_from_context(s.stream->codecpar, s.encoder.get()) < 0) {
            return;
        }
        s.stream->time_base = kMicroseconds;
        s.stream->avg_frame_rate = AVRational{30, 1};
        streams_.push_back(std::move(s));
    }
    // The "file:" prefix makes FFmpeg treat the path as a plain file even when it contains a
    // colon.
    if (avio_open(&raw->pb, ("file:" + path).c_str(), AVIO_FLAG_WRITE) < 0) {
        return;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movie_timescale", "1000000", 0);
    if (indexFirst) {
        av_dict_set(&options, "movflags", "+faststart", 0);
    }
    const int header = avformat_write_header(raw, &options);
    av_dict_free(&options);
    // A failure anywhere above returns early and leaves ok_ false, after which add refuses every
    // picture and finish returns false without writing.
    ok_ = header >= 0;
}

TestVideoWriter::~TestVideoWriter()
{
    finish();
}

bool TestVideoWriter::openEncoder(Stream& s, int width, int height)
{
    const bool x264 = s.spec.encoder == "libx264";
    const AVCodec* codec = avcodec_find_encoder_by_name(s.spec.encoder.c_str());
    if (codec == nullptr) {
        return false;
    }
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    ctx->width = width;
    ctx->height = height;
    // x264 is given limited-range YUV420P and MJPEG the full-range YUVJ420P.
    ctx->pix_fmt = x264 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUVJ420P;
    ctx->time_base = kMicroseconds;
    ctx->framerate = AVRational{30, 1};
    // The codec's headers go into the container's header rather than into each keyframe.
    ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (x264) {
        av_opt_set(ctx->priv_data, "preset", "veryfast", 0);
        if (!s.spec.x264Params.empty()) {
            av_opt_set(ctx->priv_data, "x264-params", s.spec.x264Params.c_str(), 0);
        }
    }
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) {
        return false;
    }
    // On a size change this replaces the old encoder and frame, while s.stream stays the same MP4
    // stream.
    s.encoder = std::move(ctx);
    s.frame.reset(av_frame_alloc());
    s.frame->width = width;
    s.frame->height = height;
    s.frame->format = s.encoder->pix_fmt;
    return av_frame_get_buffer(s.frame.get(), 32) >= 0;
}

bool TestVideoWriter::add(size_t index, const std::vector<u8>& bgr, int width, int height, i64 ptsUs)
{
    if (!ok_ || index >= streams_.size()) {
        return false;
    }
    Stream& s = streams_[index];
    if (width != s.encoder->width || height != s.encoder->height) {
        // Each MJPEG picture stands alone, so a new encoder can carry on in the same stream.
        if (s.spec.encoder != "mjpeg" || !openEncoder(s, width, height)) {
            return false;
        }
    }
    // The cached scaler is reused while sizes and formats match and rebuilt otherwise; release
    // hands it to FFmpeg and reset takes back what it returns.
    s.sws.reset(sws_getCachedContext(s.sws.release(), width, height, AV_PIX_FMT_BGR24, width, height,
                                     s.encoder->pix_fmt, SWS_POINT, nullptr, nullptr, nullptr));
    // The encoder may still hold the previous frame's buffers, so they are made writable before
    // the scale overwrites them.
    av_frame_make_writable(s.frame.get());
    const u8* planes[1] = {bgr.data()};
    // Packed BGR24 uses three bytes per pixel with no row padding: width 64 gives a stride of 192.
    const int strides[1] = {width * 3};
    sws_scale(s.sws.get(), planes, strides, 0, height, s.frame->data, s.frame->linesize);
    s.frame->pts = ptsUs;
    if (avcodec_send_frame(s.encoder.get(), s.frame.get()) < 0) {
        return false;
    }
    return drain(s);
}

bool TestVideoWriter::drain(Stream& s)
{
    for (;;) {
        // One frame may yield zero or more packets; EAGAIN means the encoder wants more input and
        // EOF means a flush is complete, and both end the loop as success.
        const int r = avcodec_receive_packet(s.encoder.get(), packet_.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
            return true;
        }
        if (r < 0) {
            return false;
        }
        // One frame at 30 frames per second in microseconds: 1000000 / 30 = 33333.
        packet_->duration = 33333;
        av_packet_rescale_ts(packet_.get(), s.encoder->time_base, s.stream->time_base);
        packet_->stream_index = s.stream->index;
        if (av_interleaved_write_frame(output_.get(), packet_.get()) < 0) {
            return false;
        }
    }
}

bool TestVideoWriter::finish()
{
    // A second call returns ok_ without writing the trailer again.
    if (!ok_ || finished_) {
        return ok_;
    }
    finished_ = true;
    bool good = true;
    for (auto& s : streams_) {
        // A null frame starts the encoder's flush, so the drain below runs until EOF.
        avcodec_send_frame(s.encoder.get(), nullptr);
        // The drain runs before the &&, so every stream is flushed even after one has failed.
        good = drain(s) && good;
    }
    good = av_write_trailer(output_.get()) >= 0 && good;
    output_.reset();
    return good;
}

} // namespace tavrion::test
