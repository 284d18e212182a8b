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

#include "CommandLine.h"
#include "tavrion/DvsFileHeader.h"
#include "tavrion/EVT3Decoder.h"
#include "tavrion/RawRecordingWriter.h"
#include "tavrion/SyntheticEventGenerator.h"

using namespace tavrion;

namespace {

// 2 is the code CommandLine gives a refused command line; 1 is for a run that failed after its
// command line was accepted.
constexpr int kUsageError = 2;
constexpr int kFailure = 1;

// What both commands print, so that their outputs compare equal.
struct Summary {
    // Counts and time span of every event passed to addEvents; triggers are added by the caller.
    u64 events = 0;
    u64 triggers = 0;
    // Stays empty until the first non-empty batch, so print says "none" rather than a time of 0
    // when no event arrived.
    std::optional<u64> first;
    u64 last = 0;

    // Takes the half-open range [begin, end). first is set once, and last is overwritten by each
    // batch's final event, so the span holds when batches come in time order. For example, batches
    // timed 10..40 and 50..90 leave first 10 and last 90.
    void addEvents(const Event2D* begin, const Event2D* end)
    {
        // An empty batch changes nothing and never reads through end - 1.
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

// CommandLine prints this on --help to stdout, or after a refusal to stderr.
constexpr const char* kUsage =
    "usage: rawrecording write <file.raw> [--seconds S] [--rate EVENTS_PER_S] [--trigger-period US]\n"
    "                                     [--start US] [--seed N]\n"
    "       rawrecording info <file.raw>\n";

// What "write" makes: its length and the synthetic stream.
struct WriteSettings {
    // Length of the written recording; write turns it into microseconds and cuts it into
    // stretches.
    u64 seconds = 10;
    SyntheticStreamOptions stream;
};

// A numeric option of "write": its inclusive range and the settings field it fills.
struct WriteOption {
    const char* name;
    u64 min;
    u64 max;
    // A capture-free lambda converts to this function pointer, which keeps kWriteOptions
    // constexpr. It returns a reference, so the parsed value is stored straight into the field.
    u64& (*target)(WriteSettings&);
};

// main declares each entry to CommandLine with one value, and write walks the same table, so one
// entry adds both the option and its parsing.
constexpr WriteOption kWriteOptions[] = {
    {"--seconds", 1, 3600, [](WriteSettings& s) -> u64& { return s.seconds; }},
    {"--rate", 1, 100'000'000, [](WriteSettings& s) -> u64& { return s.stream.eventRate; }},
    {"--trigger-period", 0, 3'600'000'000ull, [](WriteSettings& s) -> u64& { return s.stream.triggerPeriod; }},
    {"--start", 0, u64{1} << 48, [](WriteSettings& s) -> u64& { return s.stream.startTime; }},
    {"--seed", 0, std::numeric_limits<u64>::max(), [](WriteSettings& s) -> u64& { return s.stream.seed; }},
};

// Parses a plain decimal. from_chars takes no sign or spaces, and the whole text must be consumed,
// so "12x" fails. Overflow reports an error, and so does a value above max: "100000001" for --rate
// gives nullopt.
std::optional<u64> number(std::string_view text, u64 max)
{
    u64 value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > max) {
        return std::nullopt;
    }
    return value;
}

int write(const CommandLine& line, const std::string& path)
{
    WriteSettings settings;
    // Set before the option loop, so a given --rate or --trigger-period overrides them.
    settings.stream.eventRate = 1'000'000;
    settings.stream.triggerPeriod = 100'000;
    for (const auto& option : kWriteOptions) {
        if (!line.has(option.name)) {
            continue;
        }
        // front() exists because each option was declared with one value and CommandLine refuses
        // an option that lacks it. values() gives the option's last use.
        const std::string& value = line.values(option.name).front();
        const auto parsed = number(value, option.max);
        // number checks the upper bound and this line checks the lower one. For example,
        // "--seconds 0" is refused with exit code 2.
        if (!parsed || *parsed < option.min) {
            return line.refuse("bad value '" + value + "' for " + option.name);
        }
        option.target(settings) = *parsed;
    }
    const SyntheticStreamOptions& options = settings.stream;
    const u64 seconds = settings.seconds;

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
    // Each pass generates kStretchUs of stream. The default 10 s gives 10'000'000 / 100'000 = 100
    // stretches, and since seconds is whole, done reaches the limit exactly.
    for (u64 done = 0; done < seconds * 1'000'000; done += kStretchUs) {
        generator.next(kStretchUs, stretch);
        // Each stretch is written before its events are counted, so the summary covers only what
        // reached the writer.
        if (!writer.write(stretch.bytes)) {
            std::fprintf(stderr, "rawrecording: writing %s failed\n", path.c_str());
            return kFailure;
        }
        summary.addEvents(stretch.events.data(), stretch.events.data() + stretch.events.size());
        summary.triggers += stretch.triggers.size();
    }
    // close() can fail as well, so the summary is printed only after it succeeds.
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
        // A file that is not EVT 3.0 makes readDvsFileHeader return false, while a malformed
        // header throws; both end with exit code 1.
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
    // The decoder hands back batches as bytes are fed, so the same Summary type as write's fills
    // up chunk by chunk.
    decoder.setEventsStreamHandleCallback([&](Event2D* first, Event2D* last) { summary.addEvents(first, last); });
    decoder.setTriggerInCallback([&](EventTriggerIn) { ++summary.triggers; });
    std::vector<char> chunk(128 * 1024);
    // The final read may stop short at the end of the file. gcount still gives the bytes it got,
    // and they are decoded before the loop ends.
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<size_t>(in.gcount());
        const auto* bytes = reinterpret_cast<const u8*>(chunk.data());
        decoder.decode(bytes, bytes + got);
    }
    // Reaching the end sets eof and fail; only bad marks a read error.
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
    // The command word picks the options; any command reads --help and -h.
    const std::string_view command = argc > 1 ? argv[1] : "";
    // Only "write" gets options declared, so an option given to "info" is refused as unknown.
    std::vector<CommandLine::Option> options;
    if (command == "write") {
        for (const auto& option : kWriteOptions) {
            options.push_back({option.name, 1});
        }
    }
    CommandLine line("rawrecording", kUsage, std::move(options));
    // Help and refusals are answered here, with exit code 0 or 2.
    if (line.read(argc, argv) != CommandLine::Reading::Run) {
        return line.answer();
    }
    const auto& words = line.words();
    // argv[1] chose the options, so a command word placed after "--" or after an option was read
    // with none declared.
    if (words.empty() || (words[0] != "write" && words[0] != "info")) {
        return line.refuse(words.empty() ? "a command and a file are needed" : "unknown command " + words[0]);
    }
    if (words.size() != 2) {
        return line.refuse(words.size() < 2 ? "a command and a file are needed" : "one file only");
    }
    // Any std::exception escaping either command is printed and becomes exit code 1.
    try {
        return words[0] == "write" ? write(line, words[1]) : info(words[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rawrecording: %s\n", e.what());
        return kFailure;
    }
}
