#include "tavrion/Mp4FileReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <filesystem>
#include <limits>

#include "DriverLog.h"
#include "MediaFiles.h"
#include "tavrion/RowSplit.h"

namespace tavrion {

namespace {

constexpr i64 kMicrosecondsPerSecond = 1000000;
// Larger frames are refused before anything of their size is allocated (a picture of this size
// already takes 192 MiB in BGR).
constexpr int kMaxFrameSide = 8192;
// The scaler writes rows in blocks of 16 pixels: for a width off that block it writes up to 15
// pixels past a row's end, so past the picture's last byte. The buffer has room for them.
constexpr size_t kScalerOverrun = 16 * 3;

bool withinLimit(int width, int height)
{
    return width > 0 && height > 0 && width <= kMaxFrameSide && height <= kMaxFrameSide;
}

void refuseSize(int width, int height)
{
    TAVRION_LOG(Error, "Frames of %d x %d are above the limit of %d x %d.", width, height, kMaxFrameSide, kMaxFrameSide);
}

// The row at which a frame's conversion may be cut in two with the bytes unchanged, or 0. A 4:2:0
// frame of the picture's size converts without scaling, pixel by pixel, each chroma row serving two
// rows: two parts of even height give what the whole does. Other conversions may filter across
// rows, and a row off the scaler's 16-pixel blocks spills into the next one, which a whole
// conversion writes afterwards but the lower part may have written already.
int conversionSplit(const AVFrame& frame, int width, int height)
{
    if (frame.format != AV_PIX_FMT_YUV420P || frame.width != width || frame.height != height || width % 16 != 0 ||
        height % 2 != 0) {
        return 0;
    }
    return height / 4 * 2;
}

} // namespace

Mp4FileReader::Mp4FileReader(std::string path) : ApsFileReader(path), path_(std::move(path)) {}

Mp4FileReader::~Mp4FileReader() = default;

void Mp4FileReader::close()
{
    std::vector<u64>().swap(frameTimes_);
    frame_.reset();
    packet_.reset();
    sws_.reset();
    swsLower_.reset();
    decoderCtx_.reset();
    decoder_ = nullptr;
    videoStream_ = nullptr;
    videoStreamIndex_ = -1;
    input_.reset();
    std::vector<u8>().swap(buffer_); // the memory goes back, not only the size
    inputEnded_ = false;
    // A reader that is not loaded reports the base's size, not that of a video it failed on.
    width_ = 3840;
    height_ = 2160;
}

bool Mp4FileReader::loadFile()
{
    close();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path_, ec)) {
        return false;
    }
    const std::string url = ffmpegFileUrl(path_, "loadFile");
    if (url.empty()) {
        return false;
    }
    // Only the file itself: a video must not make the demuxer open other files or URLs.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* raw = nullptr;
    const int opened = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        return false;
    }
    input_.reset(raw);
    // Probing decodes frames too: their declared size must not make it allocate beyond the limit.
    std::vector<AVDictionary*> probeOptions(raw->nb_streams, nullptr);
    for (AVDictionary*& streamOptions : probeOptions) {
        av_dict_set_int(&streamOptions, "max_pixels", i64{kMaxFrameSide} * kMaxFrameSide, 0);
    }
    const int probed = avformat_find_stream_info(raw, probeOptions.empty() ? nullptr : probeOptions.data());
    for (AVDictionary*& streamOptions : probeOptions) {
        av_dict_free(&streamOptions);
    }
    if (probed < 0) {
        close();
        return false;
    }

    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        if (raw->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            videoStreamIndex_ = static_cast<int>(i);
        }
    }
    if (videoStreamIndex_ < 0) {
        TAVRION_LOG(Error, "No video stream found!");
        close();
        return false;
    }
    videoStream_ = raw->streams[videoStreamIndex_];

    const int width = videoStream_->codecpar->width;
    const int height = videoStream_->codecpar->height;
    if (width <= 0 || height <= 0 || av_image_check_size(width, height, 0, nullptr) < 0) {
        TAVRION_LOG(Error, "Invalid video size: %d x %d.", width, height);
        close();
        return false;
    }
    if (!withinLimit(width, height)) {
        refuseSize(width, height);
        close();
        return false;
    }
    width_ = static_cast<u16>(width);
    height_ = static_cast<u16>(height);
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!frame_ || !packet_) {
        TAVRION_LOG(Error, "Failed to allocate AVFrame");
        close();
        return false;
    }

    if (!openDecoder()) {
        close();
        return false;
    }
    if (!readFrameTimestamps()) {
        TAVRION_LOG(Error, "No frame could be read from the video: %s", path_.c_str());
        close();
        return false;
    }
    return true;
}

bool Mp4FileReader::openDecoder()
{
    decoder_ = avcodec_find_decoder(videoStream_->codecpar->codec_id);
    if (decoder_ == nullptr) {
        TAVRION_LOG(Error, "No decoder found for the video stream.");
        return false;
    }
    decoderCtx_.reset(avcodec_alloc_context3(decoder_));
    if (!decoderCtx_ || avcodec_parameters_to_context(decoderCtx_.get(), videoStream_->codecpar) < 0) {
        TAVRION_LOG(Error, "Could not set up the video decoder.");
        return false;
    }
    decoderCtx_->pkt_timebase = videoStream_->time_base;
    decoderCtx_->max_pixels = i64{kMaxFrameSide} * kMaxFrameSide;
    // Two frames decode at once, so the frame after the one handed out is under way while the
    // caller works on it, and a seek decodes its frame and the next together. Decoding is exact:
    // threads change when a picture is ready, never its bytes.
    decoderCtx_->thread_count = 2;
    decoderCtx_->thread_type = FF_THREAD_FRAME;
    if (avcodec_open2(decoderCtx_.get(), decoder_, nullptr) < 0) {
        TAVRION_LOG(Error, "Could not open the video decoder.");
        return false;
    }
    return true;
}

u64 Mp4FileReader::toMicroseconds(i64 pts) const
{
    if (pts <= 0) {
        return 0; // times before the start (edit lists) count as the start
    }
    const AVRational tb = videoStream_->time_base;
    return static_cast<u64>(av_rescale_rnd(pts, tb.num * kMicrosecondsPerSecond, tb.den, AV_ROUND_DOWN));
}

i64 Mp4FileReader::toStreamTime(u64 t) const
{
    const AVRational tb = videoStream_->time_base;
    const i64 clamped = static_cast<i64>(std::min<u64>(t, static_cast<u64>(std::numeric_limits<i64>::max())));
    return av_rescale_rnd(clamped, tb.den, tb.num * kMicrosecondsPerSecond, AV_ROUND_DOWN);
}

bool Mp4FileReader::decodeNextFrame(u64& time)
{
    if (!decoderCtx_) {
        return false;
    }
    // Bounded: every pass hands out a frame, ends, or consumes one packet of a finite file.
    for (;;) {
        const int received = avcodec_receive_frame(decoderCtx_.get(), frame_.get());
        if (received == 0) {
            i64 pts = frame_->pts;
            if (pts == AV_NOPTS_VALUE) {
                pts = frame_->best_effort_timestamp;
            }
            if (pts == AV_NOPTS_VALUE) {
                av_frame_unref(frame_.get());
                continue;
            }
            time = toMicroseconds(pts);
            return true;
        }
        if (received != AVERROR(EAGAIN) || inputEnded_) {
            return false;
        }
        if (av_read_frame(input_.get(), packet_.get()) < 0) {
            // The end (or an unreadable rest): hand out what the decoder still holds.
            inputEnded_ = true;
            avcodec_send_packet(decoderCtx_.get(), nullptr);
            continue;
        }
        if (packet_->stream_index == videoStreamIndex_) {
            // A damaged packet is skipped; the frames after it may still decode.
            avcodec_send_packet(decoderCtx_.get(), packet_.get());
        }
        av_packet_unref(packet_.get());
    }
}

bool Mp4FileReader::convertFrame()
{
    if (!withinLimit(frame_->width, frame_->height)) {
        refuseSize(frame_->width, frame_->height);
        return false;
    }
    // The buffer is sized once a frame has decoded, never from what the file declares.
    buffer_.resize(static_cast<size_t>(width_) * height_ * 3 + kScalerOverrun);
    const int split = conversionSplit(*frame_, width_, height_);
    if (split == 0) {
        return convertRows(sws_, 0, height_);
    }
    bool converted[2] = {false, false};
    splitRows(height_, split, [&](int first, int last) {
        const bool upper = first == 0;
        converted[upper ? 0 : 1] = convertRows(upper ? sws_ : swsLower_, first, last);
    });
    return converted[0] && converted[1];
}

bool Mp4FileReader::convertRows(SwsContextPtr& sws, int first, int last)
{
    // The whole picture scales from the frame's own size; a part takes the same rows of both.
    const bool whole = first == 0 && last == height_;
    const int sourceRows = whole ? frame_->height : last - first;
    const auto format = static_cast<AVPixelFormat>(frame_->format);
    // Frames may differ from the stream's size or format: the scaler follows each one.
    sws.reset(sws_getCachedContext(sws.release(), frame_->width, sourceRows, format, width_, last - first,
                                   AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(format);
    if (!sws || layout == nullptr || frame_->width <= 0 || frame_->height <= 0) {
        TAVRION_LOG(Error, "Cannot convert a frame of %d x %d in pixel format %d.", frame_->width, frame_->height,
                    frame_->format);
        return false;
    }
    const u8* source[AV_NUM_DATA_POINTERS] = {};
    for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame_->data[plane] != nullptr; ++plane) {
        const bool chroma = plane == 1 || plane == 2;
        const int row = chroma ? first >> layout->log2_chroma_h : first;
        source[plane] = frame_->data[plane] + static_cast<std::ptrdiff_t>(row) * frame_->linesize[plane];
    }
    const int stride = static_cast<int>(width_) * 3;
    u8* planes[1] = {buffer_.data() + static_cast<size_t>(first) * static_cast<size_t>(stride)};
    const int strides[1] = {stride};
    return sws_scale(sws.get(), source, frame_->linesize, 0, sourceRows, planes, strides) > 0;
}

bool Mp4FileReader::handOutFrame(u64 time, ApsFrame& frame)
{
    const bool converted = convertFrame();
    av_frame_unref(frame_.get());
    if (!converted) {
        return false;
    }
    frame = ApsFrame(width_, height_, time, time, buffer_.data(), buffer_.size() - kScalerOverrun, false);
    return true;
}

bool Mp4FileReader::readFrameTimestamps()
{
    frameTimes_.clear();
    u64 time = 0;
    while (decodeNextFrame(time)) {
        if (frameTimes_.empty()) {
            // The pictures handed out take the size of the first frame.
            if (!withinLimit(frame_->width, frame_->height)) {
                refuseSize(frame_->width, frame_->height);
                av_frame_unref(frame_.get());
                return false;
            }
            width_ = static_cast<u16>(frame_->width);
            height_ = static_cast<u16>(frame_->height);
        }
        frameTimes_.push_back(time);
        av_frame_unref(frame_.get());
    }
    if (frameTimes_.empty()) {
        return false;
    }
    seekInput(frameTimes_.front());
    return true;
}

bool Mp4FileReader::seekInput(u64 t)
{
    if (av_seek_frame(input_.get(), videoStreamIndex_, toStreamTime(t), AVSEEK_FLAG_BACKWARD) < 0) {
        return false;
    }
    // No frame from before the seek may come out after it.
    avcodec_flush_buffers(decoderCtx_.get());
    inputEnded_ = false;
    return true;
}

bool Mp4FileReader::seekTime(u64 t)
{
    const auto after = std::find_if(frameTimes_.begin(), frameTimes_.end(), [t](u64 time) { return time > t; });
    if (after == frameTimes_.end()) {
        return false;
    }
    const u64 target = after == frameTimes_.begin() ? frameTimes_.front() : *(after - 1);
    if (!seekInput(target)) {
        TAVRION_LOG(Error, "Seek frame failed!");
        return false;
    }
    TAVRION_LOG(Info, "Seek to time: %lld", static_cast<long long>(target));
    return true;
}

bool Mp4FileReader::getTimeStamps(std::vector<u64>& out)
{
    out = frameTimes_;
    return true;
}

bool Mp4FileReader::getNextFrame(ApsFrame& frame)
{
    u64 time = 0;
    if (!decodeNextFrame(time)) {
        return false;
    }
    return handOutFrame(time, frame);
}

bool Mp4FileReader::getNFrame(int n, ApsFrame& frame)
{
    if (n < 0 || static_cast<size_t>(n) >= frameTimes_.size()) {
        return false;
    }
    return getFrameGivenTimeStamp(frameTimes_[static_cast<size_t>(n)], frame);
}

bool Mp4FileReader::getFrameGivenTimeStamp(u64 t, ApsFrame& frame)
{
    if (frameTimes_.empty() || t < frameTimes_.front()) {
        return false;
    }
    u64 target = frameTimes_.front();
    for (u64 time : frameTimes_) {
        if (time <= t) {
            target = std::max(target, time);
        }
    }
    TAVRION_LOG(Info, "Seek to time: %lld", static_cast<long long>(target));
    if (!seekInput(target)) {
        TAVRION_LOG(Error, "Seek frame failed!");
        return false;
    }
    // Frames before the target are decoded but not converted.
    u64 time = 0;
    for (;;) {
        if (!decodeNextFrame(time)) {
            return false;
        }
        if (time >= target) {
            break;
        }
        TAVRION_LOG(Info, "Skip frame: %lld", static_cast<long long>(time));
        av_frame_unref(frame_.get());
    }
    return handOutFrame(time, frame);
}

} // namespace tavrion
