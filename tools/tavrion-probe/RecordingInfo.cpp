/*
 * Reads recording files back by their suffix and prints a line on each: .raw through DvsFileReader
 * plus a scan of its text header, .mp4 through ApsFileReader with FFmpeg naming the codec, and
 * .json as a calibration. reportSet checks a finished set. It lists the sizes of the three files,
 * then matches the frame exposure ends delivered live against the video's timestamps, shifted onto
 * the events' time base by the raw header's aps_start_timestamp. The exit code is 0 when a file is
 * read, 1 when it cannot be read, and 2 for an unknown suffix.
 */
#include "RecordingInfo.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "tavrion/ApsFileReader.h"
#include "tavrion/CalibratorParameters.h"
#include "tavrion/DvsFileReader.h"
#include "tavrion/JsonUtils.h"

using namespace tavrion;

namespace probe {

namespace {

using ull = unsigned long long;

bool endsWith(const std::string& text, const std::string& tail)
{
    // Compares only the tail and is case-sensitive, so "a.RAW" does not match ".raw".
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The "% aps_start_timestamp" lines of a raw recording's text part: one before the header and one
// inside it when the recording has frames beside it.
int apsStartLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    int count = 0;
    std::string line;
    // Scans only the leading '%' lines and stops at "% end" or at the first other line; rfind(…,
    // 0) == 0 tests a prefix. A file that cannot be opened yields 0.
    while (std::getline(in, line) && line.rfind("%", 0) == 0) {
        if (line.rfind("% aps_start_timestamp ", 0) == 0) {
            ++count;
        }
        if (line == "% end") {
            break;
        }
    }
    return count;
}

int printRaw(const std::string& path)
{
    auto reader = DvsFileReader::createFileReader(path);
    if (!reader || !reader->loadFile()) {
        std::fprintf(stderr, "Cannot read %s as a raw recording.\n", path.c_str());
        return 1;
    }
    u64 events = 0;
    u64 start = 0;
    u64 end = 0;
    reader->getMaxEvents(events);
    reader->getStartTimeStamp(start);
    reader->getEndTimeStamp(end);
    DvsFileInfo info;
    reader->getFileInfo(info);
    std::printf("raw: %ux%u, serial %s, events: %llu, time %llu .. %llu us, triggers: %zu\n", reader->getWidth(),
                reader->getHeight(), info.serial_number.c_str(), static_cast<ull>(events), static_cast<ull>(start),
                static_cast<ull>(end), reader->getTriggerList().size());
    std::printf("aps_start_timestamp lines: %d, value %llu\n", apsStartLines(path),
                static_cast<ull>(info.aps_start_timestamp));
    return 0;
}

// The codec of the first video stream, as FFmpeg names it; empty when the file is no video.
std::string videoCodec(const std::string& path)
{
    AVDictionary* options = nullptr;
    // Whitelisting the file protocol and prefixing "file:" make FFmpeg open the path as a local
    // file, even when the name holds a colon.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* raw = nullptr;
    const int opened = avformat_open_input(&raw, ("file:" + path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        return {};
    }
    // Closes the input on every return after a successful open.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> input(raw, [](AVFormatContext* c) {
        avformat_close_input(&c);
    });
    if (avformat_find_stream_info(raw, nullptr) < 0) {
        return {};
    }
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        if (raw->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            return avcodec_get_name(raw->streams[i]->codecpar->codec_id);
        }
    }
    return {};
}

int printMp4(const std::string& path)
{
    auto reader = ApsFileReader::createFileReader(path);
    std::vector<u64> times;
    // An empty timestamp list is refused too, since front(), back() and times.size() - 1 below
    // need at least one frame.
    if (!reader || !reader->loadFile() || !reader->getTimeStamps(times) || times.empty()) {
        std::fprintf(stderr, "Cannot read %s as a frame video.\n", path.c_str());
        return 1;
    }
    // Playing it: the last frame decodes too.
    ApsFrame last;
    const bool decoded = reader->getNFrame(static_cast<int>(times.size() - 1), last);
    // Frames one period apart throughout: none is missing.
    const u64 step = times.size() > 1 ? times[1] - times[0] : 0;
    bool even = true;
    for (size_t i = 1; i < times.size(); ++i) {
        even = even && times[i] - times[i - 1] == step;
    }
    std::printf("video: %ux%u %s, frames: %zu, times %llu .. %llu us, %s %llu us, last frame %s\n",
                reader->getWidth(), reader->getHeight(), videoCodec(path).c_str(), times.size(),
                static_cast<ull>(times.front()), static_cast<ull>(times.back()), even ? "every" : "unevenly, first step",
                static_cast<ull>(step), decoded ? "decoded" : "not decoded");
    // A video whose last frame does not decode fails with 1.
    return decoded ? 0 : 1;
}

int printCalibration(const std::string& path)
{
    CalibratorParameters calibration;
    if (!jsonFileToParam(path, calibration)) {
        std::fprintf(stderr, "Cannot read %s as a calibration.\n", path.c_str());
        return 1;
    }
    std::printf("calibration: serial %s, events %ux%u, frames %ux%u\n", calibration.camera_serial.c_str(),
                calibration.dvsCols, calibration.dvsRows, calibration.apsCols, calibration.apsRows);
    return 0;
}

std::vector<u64> videoTimes(const std::string& path)
{
    std::vector<u64> times;
    auto reader = ApsFileReader::createFileReader(path);
    // Any failure yields an empty list, which reportSet treats as no video.
    if (!reader || !reader->loadFile() || !reader->getTimeStamps(times)) {
        times.clear();
    }
    return times;
}

} // namespace

void reportSet(const std::string& base, const std::vector<u64>& frameEnds)
{
    std::printf("Recording finished:\n");
    for (const char* extension : {".raw", ".mp4", ".json"}) {
        const std::string path = base + extension;
        std::error_code error;
        // The error_code overload reports a missing file without throwing, and the file is then
        // shown as "none".
        const auto bytes = std::filesystem::file_size(path, error);
        if (error) {
            std::printf("  %s: none\n", path.c_str());
        } else {
            std::printf("  %s: %llu bytes\n", path.c_str(), static_cast<ull>(bytes));
        }
    }
    // The video's times count from its first frame, whose exposure end the raw header names.
    DvsFileInfo info;
    auto raw = DvsFileReader::createFileReader(base + ".raw");
    const std::vector<u64> times = videoTimes(base + ".mp4");
    // An aps_start_timestamp of 0 counts as absent, and so does a video without times.
    if (!raw || !raw->loadFile() || !raw->getFileInfo(info) || info.aps_start_timestamp == 0 || times.empty()) {
        std::printf("The set does not read back as events and frames on one time base.\n");
        return;
    }
    const u64 first = info.aps_start_timestamp;
    const u64 last = first + times.back();
    size_t inRange = 0;
    size_t inVideo = 0;
    // Counts the delivered frames whose end lies within the video's span, then those whose end,
    // made relative, equals a video time. For example, first 5'000'000 and an end of 5'033'333
    // look up 33'333. binary_search needs times in ascending order.
    for (const u64 end : frameEnds) {
        if (end >= first && end <= last) {
            ++inRange;
            inVideo += std::binary_search(times.begin(), times.end(), end - first) ? 1 : 0;
        }
    }
    std::printf("Video frames: %zu; frames delivered in its time range: %zu, of them in the video: %zu\n", times.size(),
                inRange, inVideo);
}

int printRecordingInfo(const std::string& path)
{
    // The suffix picks the reader; any other path gets exit code 2.
    if (endsWith(path, ".raw")) {
        return printRaw(path);
    }
    if (endsWith(path, ".mp4")) {
        return printMp4(path);
    }
    if (endsWith(path, ".json")) {
        return printCalibration(path);
    }
    std::fprintf(stderr, "%s is not a .raw, .mp4 or .json file.\n", path.c_str());
    return 2;
}

} // namespace probe
