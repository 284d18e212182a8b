/*
 * Turns BGR24 or NV12 pictures into an H.264 MP4 video, into single JPEG files, or into BGR
 * pictures, using FFmpeg. Setting the formats and sizes builds the scaler. initVideoConverter then
 * opens the H.264 and MJPEG encoders and their frames, and setOutputFile opens the MP4 muxer and
 * writes its header. Each rgbToVideo or nv12ToVideo call scales the caller's picture into the
 * shared destination frame, stamps it and drains every ready packet into the file. finishOutput
 * flushes, writes the trailer and closes the file, optionally reopening the encoder for the next
 * setOutputFile; the destructor closes an open video without reopening.
 */
#include "tavrion/DataToVideoConverter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstring>
#include <fstream>

#include "DriverLog.h"
#include "MediaFiles.h"
#include "Nv12ToBgr.h"

namespace tavrion {

namespace {

bool validSize(int width, int height)
{
    // Each side must lie in 1..kMaxSide. The check runs both before the scaler is built and before
    // the encoders are opened.
    return width > 0 && height > 0 && width <= DataToVideoConverter::kMaxSide &&
           height <= DataToVideoConverter::kMaxSide;
}

bool isH264Encoder(const AVCodec* codec)
{
    return codec != nullptr && codec->id == AV_CODEC_ID_H264 && av_codec_is_encoder(codec);
}

const AVCodec* findH264Encoder()
{
    // The named encoders are tried in this order, and any other registered H.264 encoder is the
    // fallback; null means none is available.
    for (const char* name : {"libx264", "h264_mf"}) {
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        if (isH264Encoder(codec)) {
            return codec;
        }
    }
    void* it = nullptr;
    // av_codec_iterate walks every registered codec, so the first H.264 encoder it yields is used.
    while (const AVCodec* codec = av_codec_iterate(&it)) {
        if (isH264Encoder(codec)) {
            return codec;
        }
    }
    return nullptr;
}

// Checked before opening: a failed open of libx264 leaks, and the reason is plain beforehand.
bool encoderTakes(const AVCodec* codec, AVPixelFormat format, int width, int height)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (desc == nullptr) {
        return false;
    }
    // The masks come from the chroma shifts. For 4:2:0 both shifts are 1, so both masks are 1, and
    // 1921 x 1080 fails on the width.
    const int xMask = (1 << desc->log2_chroma_w) - 1;
    const int yMask = (1 << desc->log2_chroma_h) - 1;
    if ((width & xMask) != 0 || (height & yMask) != 0) {
        TAVRION_LOG(Error, "%s needs sizes divisible by its chroma subsampling, not %d x %d.", desc->name, width,
                    height);
        return false;
    }
    // An encoder with no pix_fmts list declares no limit, so any format is accepted.
    if (codec->pix_fmts == nullptr) {
        return true;
    }
    for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
        if (*f == format) {
            return true;
        }
    }
    TAVRION_LOG(Error, "The encoder %s does not take the pixel format %s.", codec->name, desc->name);
    return false;
}

FramePtr makeFrame(int width, int height, AVPixelFormat format)
{
    // Returns an empty pointer when either the frame or its buffers cannot be allocated.
    FramePtr frame(av_frame_alloc());
    if (!frame) {
        return {};
    }
    frame->width = width;
    frame->height = height;
    frame->format = format;
    // The planes are allocated with 32-byte alignment for the width, height and format set above,
    // which also fixes each linesize.
    if (av_frame_get_buffer(frame.get(), 32) < 0) {
        return {};
    }
    return frame;
}

// Makes the frame writable (an encoder may still hold it) and converts the caller's picture into it.
bool scaleIntoFrame(SwsContext* sws, const u8* const planes[], const int strides[], int srcHeight, AVFrame* frame,
                    const char* operation)
{
    // Only the first plane is checked; nv12ToVideo passes null in both planes when it is given no
    // picture.
    if (planes[0] == nullptr) {
        TAVRION_LOG(Error, "%s: no picture given.", operation);
        return false;
    }
    // This must come before sws_scale: it may give the frame new buffers while the encoder still
    // references the old ones.
    if (av_frame_make_writable(frame) < 0) {
        TAVRION_LOG(Error, "%s: the frame cannot be made writable.", operation);
        return false;
    }
    sws_scale(sws, planes, strides, 0, srcHeight, frame->data, frame->linesize);
    return true;
}

bool frameMatches(const AVFrame* frame, int width, int height, AVPixelFormat format)
{
    return frame->width == width && frame->height == height && frame->format == format;
}

// NV12 carries one U/V pair per 2 x 2 block: odd sizes would read past the caller's buffer.
bool nv12SizeUsable(int width, int height, const char* operation)
{
    if (width % 2 != 0 || height % 2 != 0) {
        TAVRION_LOG(Error, "%s: NV12 pictures need an even width and height, not %d x %d.", operation, width,
                    height);
        return false;
    }
    return true;
}

} // namespace

DataToVideoConverter::DataToVideoConverter() = default;

DataToVideoConverter::~DataToVideoConverter()
{
    // A video not finished would be unplayable.
    if (outputCtx_ && codecCtx_) {
        // No reopen, since no further video follows.
        finishOutput(false);
    }
}

void DataToVideoConverter::setConverterFmt(AVPixelFormat src, AVPixelFormat dst)
{
    srcFmt_ = src;
    dstFmt_ = dst;
    // The scaler is rebuilt even if the sizes are not yet valid; rebuildScaler then logs and
    // leaves none.
    rebuildScaler();
}

void DataToVideoConverter::setConverterFrameSize(int srcHeight, int srcWidth, int dstHeight, int dstWidth)
{
    srcHeight_ = srcHeight;
    srcWidth_ = srcWidth;
    dstHeight_ = dstHeight;
    dstWidth_ = dstWidth;
    // Treats AV_PIX_FMT_NONE as not set, so the scaler is only built once both formats exist,
    // whichever setter runs first.
    if (srcFmt_ != AV_PIX_FMT_NONE && dstFmt_ != AV_PIX_FMT_NONE) {
        rebuildScaler();
    }
}

void DataToVideoConverter::rebuildScaler()
{
    // The old scaler is dropped first, so any failure below leaves sws_ empty and the convert
    // calls refuse to run.
    sws_.reset();
    if (!validSize(srcWidth_, srcHeight_) || !validSize(dstWidth_, dstHeight_)) {
        TAVRION_LOG(Error, "Invalid frame size: source %d x %d, destination %d x %d (1 to %d pixels a side).",
                    srcWidth_, srcHeight_, dstWidth_, dstHeight_, kMaxSide);
        return;
    }
    // SWS_POINT is nearest-neighbour sampling, the cheapest filter; when the sizes are equal only
    // the format is converted.
    sws_.reset(sws_getContext(srcWidth_, srcHeight_, srcFmt_, dstWidth_, dstHeight_, dstFmt_, SWS_POINT, nullptr,
                              nullptr, nullptr));
    if (!sws_) {
        TAVRION_LOG(Error, "Could not create the scaler from format %d to format %d.", static_cast<int>(srcFmt_),
                    static_cast<int>(dstFmt_));
    }
}

void DataToVideoConverter::releaseEncoders()
{
    // Leaves outputCtx_ and stream_ alone; callers reset those themselves.
    codecCtx_.reset();
    codec_ = nullptr;
    dstFrame_.reset();
    packet_.reset();
    jpegCtx_.reset();
    jpegFrame_.reset();
}

CodecContextPtr DataToVideoConverter::openVideoEncoder() const
{
    if (!encoderTakes(codec_, dstFmt_, dstWidth_, dstHeight_)) {
        // Returns empty on any failure and leaves the logging to the caller.
        return {};
    }
    CodecContextPtr ctx(avcodec_alloc_context3(codec_));
    if (!ctx) {
        return {};
    }
    ctx->width = dstWidth_;
    ctx->height = dstHeight_;
    ctx->pix_fmt = dstFmt_;
    ctx->time_base = timeBase_;
    ctx->framerate = frameRate_;
    // Every frame is a key frame and none is a B-frame, so packets come out in input order and any
    // frame is a seek point.
    ctx->gop_size = 1;
    ctx->keyint_min = 1;
    ctx->max_b_frames = 0;
    ctx->bit_rate = kBitRate;
    ctx->thread_count = 0; // as many threads as the process may use
    // The encoder is opened before the muxer exists; MP4 wants the parameter sets out of band.
    ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (std::strcmp(codec_->name, "libx264") == 0) {
        // 4K frames must encode in real time.
        av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    }
    // No options dictionary is passed; the preset reaches the encoder through priv_data.
    if (avcodec_open2(ctx.get(), codec_, nullptr) < 0) {
        return {};
    }
    return ctx;
}

int DataToVideoConverter::initVideoConverter()
{
    // A video still open is finished first, without a reopen, because new encoders are built
    // below.
    if (outputCtx_ && codecCtx_) {
        finishOutput(false);
    }
    outputCtx_.reset();
    stream_ = nullptr;
    // Every encoder and frame is dropped here, so a failure anywhere below leaves the converter
    // uninitialised rather than half set up.
    releaseEncoders();

    codec_ = findH264Encoder();
    if (codec_ == nullptr) {
        TAVRION_LOG(Error, "H.264 encoder not found.");
        return -1;
    }
    TAVRION_LOG(Info, "Using encoder: %s", codec_->name);

    if (!validSize(srcWidth_, srcHeight_) || !validSize(dstWidth_, dstHeight_)) {
        TAVRION_LOG(Error, "Invalid frame size: source %d x %d, destination %d x %d (1 to %d pixels a side).",
                    srcWidth_, srcHeight_, dstWidth_, dstHeight_, kMaxSide);
        releaseEncoders();
        return -1;
    }
    codecCtx_ = openVideoEncoder();
    if (!codecCtx_) {
        TAVRION_LOG(Error, "Could not open codec.");
        releaseEncoders();
        return -1;
    }

    // This frame has the video's size and format; checkEncoderReady later compares it against the
    // current settings.
    dstFrame_ = makeFrame(dstWidth_, dstHeight_, dstFmt_);
    packet_.reset(av_packet_alloc());
    if (!dstFrame_ || !packet_) {
        TAVRION_LOG(Error, "Could not allocate the video frame data");
        releaseEncoders();
        return -1;
    }

    const AVCodec* jpegCodec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (jpegCodec == nullptr) {
        TAVRION_LOG(Error, "JPEG codec not found.");
        releaseEncoders();
        return -1;
    }
    jpegCtx_.reset(avcodec_alloc_context3(jpegCodec));
    if (!jpegCtx_) {
        TAVRION_LOG(Error, "Could not allocate JPEG codec context.");
        releaseEncoders();
        return -1;
    }
    // Full-range 4:2:0 with the JPEG colour range, the input the MJPEG encoder is opened for.
    jpegCtx_->pix_fmt = AV_PIX_FMT_YUVJ420P;
    jpegCtx_->color_range = AVCOL_RANGE_JPEG;
    jpegCtx_->width = dstWidth_;
    jpegCtx_->height = dstHeight_;
    // Set because an encoder must have a time base before it can be opened.
    jpegCtx_->time_base = AVRational{1, 25};
    jpegFrame_ = makeFrame(dstWidth_, dstHeight_, AV_PIX_FMT_YUVJ420P);
    if (avcodec_open2(jpegCtx_.get(), jpegCodec, nullptr) < 0 || !jpegFrame_) {
        TAVRION_LOG(Error, "Could not open JPEG codec.");
        releaseEncoders();
        return -1;
    }
    // Gives the frame the same colour range as the encoder context.
    jpegFrame_->color_range = AVCOL_RANGE_JPEG;
    return 0;
}

int DataToVideoConverter::setOutputFile(const std::string& path)
{
    // Needs initVideoConverter first, since the stream's parameters are copied from the H.264
    // encoder context.
    if (!codecCtx_) {
        TAVRION_LOG(Error, "setOutputFile: codec_ctx_ not initialized. Please call initVideoConverter() first.");
        return -1;
    }
    if (outputCtx_) {
        // Finish the open video first: dropping it would leave it without its index.
        if (finishOutput(true) < 0 || !codecCtx_) {
            TAVRION_LOG(Error, "setOutputFile: the previous video could not be finished.");
            return -1;
        }
    }

    const std::string url = ffmpegFileUrl(path, "setOutputFile");
    // An empty URL is treated as failure, with no further logging here.
    if (url.empty()) {
        return -1;
    }
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "mp4", url.c_str()) < 0 || raw == nullptr) {
        TAVRION_LOG(Error, "Failed to allocate output format context.");
        return -1;
    }
    FormatContextPtr output(raw);
    AVStream* stream = avformat_new_stream(raw, nullptr);
    if (stream == nullptr) {
        TAVRION_LOG(Error, "Failed to create new stream.");
        return -1;
    }
    if (avcodec_parameters_from_context(stream->codecpar, codecCtx_.get()) < 0) {
        TAVRION_LOG(Error, "Failed to copy codec parameters to stream.");
        return -1;
    }
    // Writing the header may change stream->time_base; writeReadyPackets rescales packets to
    // whatever value it ends up with.
    stream->time_base = codecCtx_->time_base;
    stream->avg_frame_rate = frameRate_;
    if (avio_open(&raw->pb, url.c_str(), AVIO_FLAG_WRITE) < 0) {
        TAVRION_LOG(Error, "Could not open output file: %s", path.c_str());
        return -1;
    }
    // Times in whole microseconds in the movie header too, so a first frame after 0 keeps its time.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movie_timescale", "1000000", 0);
    const int header = avformat_write_header(raw, &options);
    av_dict_free(&options);
    if (header < 0) {
        TAVRION_LOG(Error, "Failed to write video header.");
        output.reset();
        // The partly written file is removed after a failed header.
        removePartialFile(path);
        return -1;
    }
    // Only a fully set up output is stored, so a set outputCtx_ means its header has been written.
    outputCtx_ = std::move(output);
    stream_ = stream;
    TAVRION_LOG(Info, "Output file set to: %s", path.c_str());
    return 0;
}

bool DataToVideoConverter::checkEncoderReady(const char* operation, AVPixelFormat source,
                                             const char* formatMessage) const
{
    // The checks run in order: format, encoder, output, scaler, frame. The first one that fails is
    // logged, and nothing is encoded.
    if (srcFmt_ != source) {
        TAVRION_LOG(Error, "%s", formatMessage);
        return false;
    }
    if (!codecCtx_ || !dstFrame_ || !packet_) {
        TAVRION_LOG(Error, "%s: codec_ctx_ not initialized. Please call initVideoConverter() first.", operation);
        return false;
    }
    if (!outputCtx_ || stream_ == nullptr) {
        TAVRION_LOG(Error, "%s: no output file is open. Please call setOutputFile() first.", operation);
        return false;
    }
    if (!sws_) {
        TAVRION_LOG(Error, "%s: the scaler is not set up.", operation);
        return false;
    }
    // Catches setConverterFmt or setConverterFrameSize called after initVideoConverter without
    // initialising again.
    if (!frameMatches(dstFrame_.get(), dstWidth_, dstHeight_, dstFmt_)) {
        TAVRION_LOG(Error, "%s: the destination size or format changed after initVideoConverter().", operation);
        return false;
    }
    return true;
}

i64 DataToVideoConverter::stamp(i64 pts)
{
    // -1 asks for the next automatic time: the counter is returned and then advanced by
    // kFrameStep, giving 0, kFrameStep, 2 * kFrameStep and so on. Any other pts is used as given
    // and resets the counter to it.
    if (pts == -1) {
        const i64 stamped = runningPts_;
        runningPts_ += kFrameStep;
        return stamped;
    }
    runningPts_ = pts;
    return pts;
}

int DataToVideoConverter::rgbToVideo(const u8* bgr, i64 pts)
{
    if (!checkEncoderReady("rgbToVideo", AV_PIX_FMT_BGR24, "Sws scale fmt is not AV_PIX_FMT_BGR24")) {
        return -1;
    }
    // Scaled straight from the caller's rows: a copy of a 4K picture costs as much as the conversion.
    const u8* planes[1] = {bgr};
    // Rows are taken as tightly packed, three bytes a pixel with no padding.
    const int strides[1] = {srcWidth_ * 3};
    if (!scaleIntoFrame(sws_.get(), planes, strides, srcHeight_, dstFrame_.get(), "rgbToVideo")) {
        return -1;
    }
    dstFrame_->pts = stamp(pts);
    return encodeFrame(dstFrame_.get());
}

int DataToVideoConverter::nv12ToVideo(u8* nv12, i64 pts)
{
    if (!checkEncoderReady("nv12ToVideo", AV_PIX_FMT_NV12, "Sws scale fmt is not AV_PIX_FMT_NV12") ||
        !nv12SizeUsable(srcWidth_, srcHeight_, "nv12ToVideo")) {
        return -1;
    }
    // The UV plane starts right after the Y plane, width * height bytes in (2073600 for 1920 x
    // 1080). Both planes have width-byte rows, since each UV row holds width / 2 U/V pairs.
    const u8* planes[2] = {nv12, nv12 == nullptr ? nullptr : nv12 + static_cast<size_t>(srcWidth_) * srcHeight_};
    const int strides[2] = {srcWidth_, srcWidth_};
    if (!scaleIntoFrame(sws_.get(), planes, strides, srcHeight_, dstFrame_.get(), "nv12ToVideo")) {
        return -1;
    }
    dstFrame_->pts = stamp(pts);
    return encodeFrame(dstFrame_.get());
}

int DataToVideoConverter::nv12ToRGB(const u8* nv12, u8* bgr)
{
    // Needs neither an encoder nor an output file, only an NV12 to BGR24 scaler.
    if (srcFmt_ != AV_PIX_FMT_NV12) {
        TAVRION_LOG(Error, "Sws scale fmt is not AV_PIX_FMT_NV12");
        return -1;
    }
    if (dstFmt_ != AV_PIX_FMT_BGR24) {
        TAVRION_LOG(Error, "nv12ToRGB: the destination format is not AV_PIX_FMT_BGR24");
        return -1;
    }
    if (!sws_) {
        TAVRION_LOG(Error, "nv12ToRGB: the scaler is not set up.");
        return -1;
    }
    if (!nv12SizeUsable(srcWidth_, srcHeight_, "nv12ToRGB")) {
        return -1;
    }
    if (nv12 == nullptr || bgr == nullptr) {
        TAVRION_LOG(Error, "nv12ToRGB: no picture given.");
        return -1;
    }
    // With equal sizes no scaling is needed, so the colour converter is used; it is created on
    // first use and kept.
    if (srcWidth_ == dstWidth_ && srcHeight_ == dstHeight_) {
        // The live frames' path: vector rows in bands, several times faster than the scaler.
        if (!colour_) {
            colour_ = std::make_unique<Nv12ToBgr>();
        }
        // Its null and even-size conditions are already met above, so its result is not consulted.
        colour_->convert(nv12, bgr, srcWidth_, srcHeight_);
        return 0;
    }
    const u8* planes[2] = {nv12, nv12 + static_cast<size_t>(srcWidth_) * srcHeight_};
    const int strides[2] = {srcWidth_, srcWidth_};
    u8* out[1] = {bgr};
    const int outStrides[1] = {dstWidth_ * 3};
    // Different sizes go through the nearest-neighbour scaler built by rebuildScaler.
    sws_scale(sws_.get(), planes, strides, 0, srcHeight_, out, outStrides);
    return 0;
}

int DataToVideoConverter::setJpegOutputPath(const std::string& dir)
{
    // The path is only stored; it is not checked or created here, and each picture is written as
    // dir/ts.jpg.
    jpegDir_ = dir;
    return 0;
}

int DataToVideoConverter::rgbToJpeg(u8* bgr, i64 ts)
{
    if (!jpegCtx_ || !jpegFrame_) {
        TAVRION_LOG(Error, "rgbToJpeg: JPEG encoder not initialized. Please call initVideoConverter() first.");
        return -1;
    }
    // The JPEG frame was sized at initVideoConverter, so a later size change is refused. The
    // source size is rechecked because the JPEG scaler is built from it here.
    if (jpegFrame_->width != dstWidth_ || jpegFrame_->height != dstHeight_ || !validSize(srcWidth_, srcHeight_)) {
        TAVRION_LOG(Error, "rgbToJpeg: the frame size changed after initVideoConverter().");
        return -1;
    }
    // Its own full-range conversion, so a saved picture decodes to its colours.
    jpegSws_.reset(sws_getCachedContext(jpegSws_.release(), srcWidth_, srcHeight_, AV_PIX_FMT_BGR24, dstWidth_,
                                        dstHeight_, AV_PIX_FMT_YUVJ420P, SWS_POINT, nullptr, nullptr, nullptr));
    if (!jpegSws_) {
        TAVRION_LOG(Error, "rgbToJpeg: the scaler is not set up.");
        return -1;
    }
    const u8* planes[1] = {bgr};
    const int strides[1] = {srcWidth_ * 3};
    if (!scaleIntoFrame(jpegSws_.get(), planes, strides, srcHeight_, jpegFrame_.get(), "rgbToJpeg")) {
        return -1;
    }
    // The caller's timestamp also names the file.
    jpegFrame_->pts = ts;

    if (avcodec_send_frame(jpegCtx_.get(), jpegFrame_.get()) < 0) {
        TAVRION_LOG(Error, "Failed to send frame to JPEG encoder.");
        return -1;
    }
    PacketPtr packet(av_packet_alloc());
    // MJPEG encodes each frame on its own, so a single receive is made; any error from it, EAGAIN
    // included, fails the call.
    if (!packet || avcodec_receive_packet(jpegCtx_.get(), packet.get()) < 0) {
        TAVRION_LOG(Error, "Failed to receive packet from JPEG encoder.");
        return -1;
    }

    // A later picture with the same ts overwrites the earlier file, because the file is opened
    // with trunc.
    const std::string name = jpegDir_ + "/" + std::to_string(ts) + ".jpg";
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    if (!file) {
        TAVRION_LOG(Error, "Could not open output JPEG file.");
        return -1;
    }
    file.write(reinterpret_cast<const char*>(packet->data), packet->size);
    file.close();
    // close flushes the stream, so a failed write shows only after it; the incomplete file is then
    // removed.
    if (file.fail()) {
        TAVRION_LOG(Error, "Failed to write JPEG file: %s", name.c_str());
        std::remove(name.c_str());
        return -1;
    }
    TAVRION_LOG(Info, "JPEG image saved as: %s", name.c_str());
    return 0;
}

int DataToVideoConverter::encodeFrame(AVFrame* frame)
{
    // A null frame here would start the flush; only finishOutput sends one, and this path always
    // passes a frame.
    if (avcodec_send_frame(codecCtx_.get(), frame) < 0) {
        TAVRION_LOG(Error, "Error sending a frame for encoding");
        return -1;
    }
    return writeReadyPackets(false);
}

int DataToVideoConverter::writeReadyPackets(bool flushing)
{
    int result = 0;
    for (;;) {
        const int received = avcodec_receive_packet(codecCtx_.get(), packet_.get());
        // EAGAIN means the encoder wants more input, and EOF means a flush is complete; both end
        // the drain with the result so far.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return result;
        }
        if (received < 0) {
            if (flushing) {
                TAVRION_LOG(Error, "Error receiving packet during flush: %d", received);
            } else {
                TAVRION_LOG(Error, "Error during encoding");
            }
            return -1;
        }
        // Each packet lasts one frame step, so the file reports 30 fps and its full duration.
        packet_->duration = kFrameStep;
        // Packet times are moved from the encoder's time base to the stream's, which the muxer may
        // have changed.
        av_packet_rescale_ts(packet_.get(), codecCtx_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        const int written = av_interleaved_write_frame(outputCtx_.get(), packet_.get());
        // The packet is unreferenced whether or not the write worked, so packet_ can be reused on
        // the next pass.
        av_packet_unref(packet_.get());
        if (written < 0) {
            // Keep draining so the encoder stays usable; the caller learns of the loss.
            TAVRION_LOG(Error, flushing ? "Failed to write frame during flush." : "Failed to write frame.");
            result = -1;
        }
    }
}

int DataToVideoConverter::finishOutput(bool reopenEncoder)
{
    int result = 0;
    // The null frame puts the encoder into draining mode; writeReadyPackets then reads until EOF.
    if (avcodec_send_frame(codecCtx_.get(), nullptr) < 0) {
        TAVRION_LOG(Error, "Failed to send flush frame to encoder.");
        result = -1;
    } else if (writeReadyPackets(true) < 0) {
        result = -1;
    }
    // The trailer is written even after a failed flush, so whatever was muxed still gets its
    // index.
    if (av_write_trailer(outputCtx_.get()) < 0) {
        TAVRION_LOG(Error, "Failed to write video trailer.");
        result = -1;
    }
    // This is a reference, so avio_closep nulls the context's own pointer.
    AVIOContext*& pb = outputCtx_->pb;
    if (pb != nullptr) {
        avio_flush(pb);
        // avio_closep does not report a failed final write; the context's error does.
        const bool writeFailed = pb->error < 0;
        if (avio_closep(&pb) < 0 || writeFailed) {
            TAVRION_LOG(Error, "Failed to close video file.");
            result = -1;
        }
    }
    // The output is released whatever failed above, so a half-closed file is never kept.
    outputCtx_.reset();
    stream_ = nullptr;

    if (reopenEncoder) {
        // A flushed encoder cannot take frames again; the next video gets a fresh one.
        codecCtx_.reset();
        codecCtx_ = openVideoEncoder();
        if (!codecCtx_) {
            TAVRION_LOG(Error, "Could not reopen codec after flush.");
            result = -1;
        }
    }
    if (result == 0) {
        TAVRION_LOG(Info, "Video flushed and closed successfully.");
    }
    return result;
}

int DataToVideoConverter::flushAndCloseVideo()
{
    // Refuses unless a file is open and the encoder exists; finishing reopens the encoder so that
    // another setOutputFile can follow.
    if (!outputCtx_ || !codecCtx_ || stream_ == nullptr) {
        TAVRION_LOG(Error, "flushAndCloseVideo: Missing format or codec context.");
        return -1;
    }
    return finishOutput(true);
}

} // namespace tavrion
