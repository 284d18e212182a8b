// rawrecording write <file.raw> [options]: writes a synthetic recording and reports what it holds.
// rawrecording info <file.raw>: decodes any ".raw" recording and reports the same facts.
#include <charconv>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavrion/DvsFileHeader.h"
#include "tavrion/EVT3Decoder.h"
#include "tavrion/RawRecordingWriter.h"
#include "tavrion/SyntheticEventGenerator.h"

using namespace tavrion;

namespace {

constexpr int kUsageError = 2;
constexpr int kFailure = 1;

// What both commands print, so that their outputs compare equal.
struct Summary {
    u64 events = 0;
    u64 triggers = 0;
    std::optional<u64> first;
    u64 last = 0;

    void addEvents(const Event2D* begin, const Event2D* end)
    {
        if (begin == end) {
            return;
        }
        if (!first) {
            first = begin->timestamp;
        }
        last = (end - 1)->timestamp;
        events += static_cast<u64>(end - begin);
    }

    void print() const
    {
        std::printf("events: %llu\ntriggers: %llu\n", static_cast<unsigned long long>(events),
            static_cast<unsigned long long>(triggers));
        if (first) {
            std::printf("first event: %llu us\nlast event: %llu us\n", static_cast<unsigned long long>(*first),
                static_cast<unsigned long long>(last));
        } else {
            std::printf("first event: none\nlast event: none\n");
        }
    }
};

int usage(const char* problem)
{
    std::fprintf(stderr,
        "rawrecording: %s\n"
        "usage: rawrecording write <file.raw> [--seconds S] [--rate EVENTS_PER_S] [--trigger-period US]\n"
        "                                     [--start US] [--seed N]\n"
        "       rawrecording info <file.raw>\n",
        problem);
    return kUsageError;
}

std::optional<u64> number(std::string_view text, u64 max)
{
    u64 value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > max) {
        return std::nullopt;
    }
    return value;
}

int write(const std::string& path, const std::vector<std::string_view>& args)
{
    SyntheticStreamOptions options;
    options.eventRate = 1'000'000;
    options.triggerPeriod = 100'000;
    u64 seconds = 10;
    for (size_t i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) {
            return usage("an option lacks its value");
        }
        const auto name = args[i];
        const auto value = args[i + 1];
        struct Option {
            std::string_view name;
            u64* target;
            u64 min;
            u64 max;
        };
        const Option known[] = {
            {"--seconds", &seconds, 1, 3600},
            {"--rate", &options.eventRate, 1, 100'000'000},
            {"--trigger-period", &options.triggerPeriod, 0, 3'600'000'000ull},
            {"--start", &options.startTime, 0, u64{1} << 48},
            {"--seed", &options.seed, 0, std::numeric_limits<u64>::max()},
        };
        const Option* option = nullptr;
        for (const auto& k : known) {
            if (k.name == name) {
                option = &k;
            }
        }
        if (!option) {
            return usage(("unknown option " + std::string(name)).c_str());
        }
        const auto parsed = number(value, option->max);
        if (!parsed || *parsed < option->min) {
            return usage(("bad value '" + std::string(value) + "' for " + std::string(name)).c_str());
        }
        *option->target = *parsed;
    }

    DvsFileInfo info;
    info.serial_number = "SIMULATED";
    info.dvs_start_timestamp = options.startTime;
    RawRecordingWriter writer;
    if (!writer.open(path, info)) {
        std::fprintf(stderr, "rawrecording: cannot create %s\n", path.c_str());
        return kFailure;
    }
    SyntheticEventGenerator generator(options);
    SyntheticStretch stretch;
    Summary summary;
    constexpr u64 kStretchUs = 100'000;
    for (u64 done = 0; done < seconds * 1'000'000; done += kStretchUs) {
        generator.next(kStretchUs, stretch);
        if (!writer.write(stretch.bytes)) {
            std::fprintf(stderr, "rawrecording: writing %s failed\n", path.c_str());
            return kFailure;
        }
        summary.addEvents(stretch.events.data(), stretch.events.data() + stretch.events.size());
        summary.triggers += stretch.triggers.size();
    }
    if (!writer.close()) {
        std::fprintf(stderr, "rawrecording: writing %s failed\n", path.c_str());
        return kFailure;
    }
    summary.print();
    return 0;
}

int info(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "rawrecording: cannot open %s\n", path.c_str());
        return kUsageError;
    }
    DvsFileInfo header;
    header.width = 1280;
    header.height = 720;
    try {
        if (!readDvsFileHeader(in, header)) {
            std::fprintf(stderr, "rawrecording: %s is not an EVT 3.0 recording\n", path.c_str());
            return kFailure;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rawrecording: bad header in %s: %s\n", path.c_str(), e.what());
        return kFailure;
    }
    // As the recording reader does: the header's start time is where decoding begins.
    EVT3Decoder decoder;
    decoder.resetTimestamp(header.dvs_start_timestamp);
    Summary summary;
    decoder.setEventsStreamHandleCallback([&](Event2D* first, Event2D* last) { summary.addEvents(first, last); });
    decoder.setTriggerInCallback([&](EventTriggerIn) { ++summary.triggers; });
    std::vector<char> chunk(128 * 1024);
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<size_t>(in.gcount());
        const auto* bytes = reinterpret_cast<const u8*>(chunk.data());
        decoder.decode(bytes, bytes + got);
    }
    if (in.bad()) {
        std::fprintf(stderr, "rawrecording: reading %s failed\n", path.c_str());
        return kFailure;
    }
    summary.print();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        return usage("a command and a file are needed");
    }
    const std::string_view command = argv[1];
    const std::string path = argv[2];
    std::vector<std::string_view> rest(argv + 3, argv + argc);
    try {
        if (command == "write") {
            return write(path, rest);
        }
        if (command == "info" && rest.empty()) {
            return info(path);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rawrecording: %s\n", e.what());
        return kFailure;
    }
    return usage(("unknown command " + std::string(command)).c_str());
}
