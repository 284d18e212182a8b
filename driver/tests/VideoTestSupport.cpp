/*
 * Helpers for the video tests: a temporary folder that is removed with its contents, demuxing and
 * decoding of a file's first video stream with FFmpeg, a solid BGR picture, capture of standard
 * output, and file queries. demuxVideo and decodeToBgr both open the file through openVideoInput.
 * When the file cannot be opened or has no video stream, they return their default-filled result,
 * with opened false or no frames. FFmpeg's log level is lowered once, as the program loads.
 */
#include "VideoTestSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tavrion/FfmpegDeleter.h"

namespace tavrion::test {

namespace {
// The encoders' statistics would drown the test output.
const bool quietFfmpeg = (av_log_set_level(AV_LOG_ERROR), true);
} // namespace

TempDir::TempDir()
{
    // mkdtemp replaces the trailing six X's in place with a unique suffix and creates the folder,
    // so the edited pattern is the path.
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrion-video-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // is left behind.
    std::filesystem::remove_all(path_, ec);
}

namespace {

// The file with its first video stream's index; empty when it has none.
FormatContextPtr openVideoInput(const std::string& path, int& index)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, ("file:" + path).c_str(), nullptr, nullptr) < 0) {
        return {};
    }
    FormatContextPtr input(raw);
    // Probing fills in codec parameters such as width, height and frame rate before they are read.
    if (avformat_find_stream_info(raw, nullptr) < 0) {
        return {};
    }
    // A negative result means the file has no video stream; index is only meaningful when a
    // context is returned.
    index = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        return {};
    }
    return input;
}

// av_rescale_q rounds to the nearest value: 90 in a base of 1/90000 gives 1000 microseconds.
i64 toMicroseconds(i64 value, AVRational timeBase)
{
    return av_rescale_q(value, timeBase, AVRational{1, 1000000});
}

} // namespace

DemuxedVideo demuxVideo(const std::string& path)
{
    DemuxedVideo out;
    int index = -1;
    FormatContextPtr input = openVideoInput(path, index);
    if (!input) {
        return out;
    }
    const AVStream* stream = input->streams[index];
    out.opened = true;
    out.width = stream->codecpar->width;
    out.height = stream->codecpar->height;
    out.avgFrameRate = stream->avg_frame_rate;
    // A stream with no known duration reports 0.
    out.durationUs = stream->duration == AV_NOPTS_VALUE ? 0 : toMicroseconds(stream->duration, stream->time_base);
    PacketPtr packet(av_packet_alloc());
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            // Packets come in file order, so with B-frames the pts values need not ascend.
            out.ptsUs.push_back(toMicroseconds(packet->pts, stream->time_base));
        }
        av_packet_unref(packet.get());
    }
    return out;
}

DecodedFrames decodeToBgr(const std::string& path, int scalerFlags)
{
    DecodedFrames out;
    int index = -1;
    FormatContextPtr input = openVideoInput(path, index);
    if (!input) {
        return out;
    }
    const AVCodecParameters* par = input->streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    // A missing decoder, a failed allocation, or a failure to copy the parameters or to open the
    // codec each leaves the result empty.
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (codec == nullptr || !decoder || avcodec_parameters_to_context(decoder.get(), par) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        return out;
    }
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    SwsContextPtr sws;
    // Takes every frame the decoder has ready; it runs after each packet and once more after the
    // flush.
    auto takeFrames = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            out.width = frame->width;
            out.height = frame->height;
            // The scaler is rebuilt only when the frame's size or format changes, which lets MJPEG
            // frames of differing sizes decode in one pass.
            sws.reset(sws_getCachedContext(sws.release(), frame->width, frame->height,
                                           static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
                                           AV_PIX_FMT_BGR24, scalerFlags != 0 ? scalerFlags : SWS_POINT, nullptr, nullptr, nullptr));
            // The scaler leaves the last pixels of a row unwritten when its stride is not aligned.
            const size_t row = static_cast<size_t>(frame->width) * 3;
            // Rounds the row up to a multiple of 64: width 10 gives a row of 30 bytes and a stride
            // of 64, while width 64 gives 192 for both.
            const int stride = static_cast<int>((row + 63) / 64 * 64);
            std::vector<u8> aligned(static_cast<size_t>(stride) * frame->height);
            u8* planes[1] = {aligned.data()};
            const int strides[1] = {stride};
            sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
            // The padded rows are copied into a tightly packed picture, which then compares byte
            // for byte with what solidBgr builds.
            std::vector<u8> bgr(row * frame->height);
            for (int y = 0; y < frame->height; ++y) {
                std::copy_n(aligned.data() + static_cast<size_t>(y) * stride, row, bgr.data() + y * row);
            }
            out.frames.push_back(std::move(bgr));
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            // The send result is ignored; a packet the decoder rejects simply yields no frames.
            avcodec_send_packet(decoder.get(), packet.get());
            takeFrames();
        }
        av_packet_unref(packet.get());
    }
    // A null packet flushes the decoder, so frames held back for reordering come out in the final
    // takeFrames.
    avcodec_send_packet(decoder.get(), nullptr);
    takeFrames();
    return out;
}

std::vector<u8> solidBgr(int width, int height, u8 blue, u8 green, u8 red)
{
    std::vector<u8> picture(static_cast<size_t>(width) * height * 3);
    // Each pixel is stored blue, green, red; a zero width or height gives an empty vector.
    for (size_t i = 0; i < picture.size(); i += 3) {
        picture[i] = blue;
        picture[i + 1] = green;
        picture[i + 2] = red;
    }
    return picture;
}

LogCapture::LogCapture()
{
    testing::internal::CaptureStdout();
}

LogCapture::~LogCapture()
{
    // Ends the capture if text was never called, so standard output is restored when the object
    // goes.
    text();
}

std::string LogCapture::text()
{
    // The first call ends the capture and keeps the text; later calls return the same text, and
    // anything printed after that first call is not collected.
    if (capturing_) {
        text_ = testing::internal::GetCapturedStdout();
        capturing_ = false;
    }
    return text_;
}

bool fileExists(const std::string& path)
{
    std::error_code ec;
    // symlink_status makes a dangling symlink count as present; an error counts as absent.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

u64 fileSize(const std::string& path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // A missing or unreadable file reports 0, the same as an empty one.
    return ec ? 0 : static_cast<u64>(size);
}

} // namespace tavrion::test
