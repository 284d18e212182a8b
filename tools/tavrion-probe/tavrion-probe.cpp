// Lists, opens, streams and records cameras, and reads recordings back. With TAVRION_SIMULATION=1
// the simulated cameras answer. The combined camera (product "Kelvra") streams and records both of
// its sensors; a recording of it is a set <folder>/<name>.raw, .mp4 and .json.
//
//   tavrion-probe list
//   tavrion-probe stream <serial> [seconds] [--frame-rate <fps>]
//   tavrion-probe record <serial> <file.raw> [seconds] [--cache <count> <folder>]
//   tavrion-probe record <serial> <folder>/<name> [seconds] [--frame-rate <fps>]
//   tavrion-probe info <file.raw | file.mp4 | file.json>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CommandLine.h"
#include "FusionProbe.h"
#include "RecordingInfo.h"
#include "tavrion/DvsCameraManager.h"
#include "tavrion/Logger.h"

using namespace tavrion;

namespace {

// Passed to CommandLine in main; the 1 to 200 frame-rate range stated here is the one
// parseArguments enforces.
constexpr const char* kUsage =
    "usage: tavrion-probe list\n"
    "       tavrion-probe stream <serial> [seconds] [--frame-rate <fps>]\n"
    "       tavrion-probe record <serial> <file.raw> [seconds] [--cache <count> <folder>]\n"
    "       tavrion-probe record <combined-camera serial> <folder>/<name> [seconds] [--frame-rate <fps>]\n"
    "       tavrion-probe info <file.raw | file.mp4 | file.json>\n"
    "--frame-rate sets the frame rate of a simulated combined camera (1 to 200).\n";

// Accepts only a text that is wholly a number in (0, 3600]: strtod must read at least one
// character and stop at the terminator, so "5" gives 5, "5s" and "" are refused, and "0" or "-1"
// fail the range; `seconds` is written even when the answer is false.
bool parseSeconds(const char* text, double& seconds)
{
    char* end = nullptr;
    seconds = std::strtod(text, &end);
    return end != text && *end == '\0' && seconds > 0 && seconds <= 3600;
}

// Returns 1 on an empty list and 0 otherwise; the TAVRION_SIMULATION hint is added only while that
// variable is unset.
int list(DvsCameraManager& manager)
{
    const auto descs = manager.getCameraDescs();
    if (descs.empty()) {
        std::printf("No camera found.%s\n",
                    std::getenv("TAVRION_SIMULATION") ? "" : " (Set TAVRION_SIMULATION=1 for the simulated cameras.)");
        return 1;
    }
    for (const auto& d : descs) {
        // The temporary " via " string lives until printf returns, so its c_str() stays valid; USB
        // lines print "usb" followed directly by cameraIp.
        std::printf("%-20s %-20s %-14s %04x:%04x %s%s%s\n", d.serial.c_str(), d.product.c_str(),
                    d.manufacturer.c_str(), d.vendorId, d.productId, d.interfaceType == ETHERNET ? "ethernet " : "usb",
                    d.cameraIp.c_str(), d.interfaceType == ETHERNET ? (" via " + d.localIp).c_str() : "");
    }
    return 0;
}

std::shared_ptr<DvsCamera> open(DvsCameraManager& manager, const std::string& serial)
{
    // Enumerates before openCamera looks the serial up; the returned list is not used here.
    manager.getCameraDescs();
    auto camera = manager.openCamera(serial);
    // A null camera is still returned after the message; each caller turns it into exit code 1.
    if (!camera) {
        std::fprintf(stderr, "Cannot open camera %s (run 'tavrion-probe list').\n", serial.c_str());
    }
    return camera;
}

// Streams for `seconds`, printing a line per batch second and the statistics.
void streamFor(DvsCamera& camera, double seconds)
{
    // Bandwidth and event rate are divided by 1e6 for display, e.g. a bandwidth of 2500000 prints
    // 2.50 MB/s.
    camera.setStatisticInfoCallback([](TrStatisticInfo info) {
        std::printf("statistics: %.2f MB/s, %.2f Mev/s\n", static_cast<double>(info.bandwidth) / 1e6,
                    static_cast<double>(info.eventRate) / 1e6);
    });
    camera.setBatchEventsTime(33'333);
    if (camera.start() != 0) {
        std::fprintf(stderr, "The camera did not start.\n");
        return;
    }
    std::printf("Streaming %ux%u for %.1f s\n", camera.getWidth(), camera.getHeight(), seconds);
    // The deadline is fixed before the loop; the loop also ends early on a disconnect or when
    // getNextBatch returns false, so a run can be shorter than `seconds`.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::vector<Event2D> batch;
    u64 batches = 0;
    u64 events = 0;
    auto nextLine = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end && camera.isConnected()) {
        if (!camera.getNextBatch(batch)) {
            break;
        }
        ++batches;
        events += batch.size();
        // nextLine advances by exactly one second per printed line, so after a batch that blocked
        // for 3 s the next passes each print until nextLine catches up with now.
        if (std::chrono::steady_clock::now() >= nextLine) {
            // An empty batch prints 0 .. 0 instead of reading front() or back().
            std::printf("batches: %llu, events: %llu, last batch %zu events [%llu .. %llu] us\n",
                        static_cast<unsigned long long>(batches), static_cast<unsigned long long>(events),
                        batch.size(), batch.empty() ? 0ull : static_cast<unsigned long long>(batch.front().timestamp),
                        batch.empty() ? 0ull : static_cast<unsigned long long>(batch.back().timestamp));
            nextLine += std::chrono::seconds(1);
        }
    }
    // The callback is cleared after the stop so the lambda is not called once this function has
    // returned; record() calls stopRecording only after this stop.
    camera.stop();
    camera.setStatisticInfoCallback(nullptr);
}


// The command line after the command: positional words and the options.
struct Arguments {
    // The command is already removed, so for stream and record words[0] is the serial.
    std::vector<std::string> words;
    // 0 means not given; a given value has passed the 1 to 200 check.
    double frameRate = 0;
    bool hasCache = false;
    // Meaningful only when hasCache is set; parseArguments refuses counts outside 1 to 3600.
    int cacheCount = 0;
    std::string cacheFolder;
};

// The options' values, checked; empty when they are good, else what is wrong.
std::string parseArguments(const CommandLine& line, Arguments& args)
{
    // The first word is the command.
    args.words.assign(line.words().begin() + 1, line.words().end());
    // main declares one value for --frame-rate, which front() reads.
    if (line.has("--frame-rate")) {
        const std::string& text = line.values("--frame-rate").front();
        char* end = nullptr;
        args.frameRate = std::strtod(text.c_str(), &end);
        // The range test is negated as a whole so that "nan", which strtod accepts, fails it as
        // well.
        if (end == text.c_str() || *end != '\0' || !(args.frameRate >= 1 && args.frameRate <= 200)) {
            return "bad frame rate '" + text + "'";
        }
    }
    if (line.has("--cache")) {
        const auto& values = line.values("--cache");
        args.hasCache = true;
        // atoi gives 0 for a non-number, which the range check refuses, while "12x" reads as 12
        // and passes; the folder is stored unchecked.
        args.cacheCount = std::atoi(values[0].c_str());
        args.cacheFolder = values[1];
        if (args.cacheCount < 1 || args.cacheCount > 3600) {
            return "bad cache count '" + values[0] + "'";
        }
    }
    // An empty text means every given option checked out.
    return {};
}

// Enumerates again on each call; a serial that is not listed, or is listed under another product,
// takes the event-camera path in run().
bool isCombinedCamera(DvsCameraManager& manager, const std::string& serial)
{
    for (const auto& d : manager.getCameraDescs()) {
        if (d.serial == serial && d.product == probe::FusionProduct) {
            return true;
        }
    }
    return false;
}

// Order: optional cache setup, start the stream, then startRecording; if startRecording fails the
// camera is stopped again before returning 1.
int record(DvsCameraManager& manager, const std::string& serial, const std::string& path, double seconds,
           const Arguments& args)
{
    auto camera = open(manager, serial);
    if (!camera) {
        return 1;
    }
    if (args.hasCache) {
        // cacheCount is already limited to 1 to 3600, so the uint16_t cast cannot wrap.
        camera->setFileCacheTime(static_cast<uint16_t>(args.cacheCount), args.cacheFolder);
    }
    camera->setBatchEventsTime(33'333);
    if (camera->start() != 0) {
        std::fprintf(stderr, "The camera did not start.\n");
        return 1;
    }
    if (camera->startRecording(path) != 0) {
        std::fprintf(stderr, "Cannot record to %s\n", path.c_str());
        camera->stop();
        return 1;
    }
    std::printf("Recording %.1f s to %s\n", seconds, path.c_str());
    streamFor(*camera, seconds);
    // This first result alone decides the exit code; in cache mode the later stops only wait for
    // the save.
    int stopped = camera->stopRecording();
    if (args.hasCache) {
        // A cached recording is saved after the stop; a further stop is refused until then.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Polls every 50 ms until a stop returns 0 or 60 s pass; at the deadline the loop ends
        // without a message.
        while (camera->stopRecording() != 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        camera->setFileCacheTime(0, args.cacheFolder);
    }
    std::printf("Recording %s\n", stopped == 0 ? "finished." : "stopped with errors.");
    return stopped == 0 ? 0 : 1;
}

// Runs one command; a combined camera's recording set is complete only once `manager` is gone.
int run(DvsCameraManager& manager, const CommandLine& line, const std::string& command, const Arguments& args,
        std::string& fusionSet, std::vector<u64>& frameEnds)
{
    const auto& words = args.words;
    // list with any words falls through to the refusal below.
    if (command == "list" && words.empty()) {
        return list(manager);
    }
    if (command != "stream" && command != "record") {
        return line.refuse(command == "list" ? "list takes no words" : "unknown command " + command);
    }
    const bool recording = command == "record";
    // The optional seconds word follows the serial for stream and the serial and file for record,
    // so stream takes 1 or 2 words and record 2 or 3; in "record S out.raw 10" the seconds are
    // words[2].
    const size_t secondsAt = recording ? 2 : 1;
    if (words.size() < secondsAt || words.size() > secondsAt + 1) {
        return line.refuse(command + (recording ? " takes a serial, a file and seconds"
                                                : " takes a serial and seconds"));
    }
    // Defaults of 3 s for record and 5 s for stream hold when no seconds word is given.
    double seconds = recording ? 3 : 5;
    if (words.size() > secondsAt && !parseSeconds(words[secondsAt].c_str(), seconds)) {
        return line.refuse("bad seconds '" + words[secondsAt] + "'");
    }
    const std::string& serial = words[0];
    // The combined camera is tested first, so --frame-rate is accepted only on this branch and
    // --cache is refused here for stream and record alike.
    if (isCombinedCamera(manager, serial)) {
        if (args.hasCache) {
            return line.refuse("--cache is for event cameras only");
        }
        const probe::FusionRun fusion{serial, seconds, args.frameRate};
        if (!recording) {
            return probe::streamFusion(manager, fusion);
        }
        fusionSet = words[1];
        // A trailing ".raw" is cut to give the set's base, e.g. "out/take1.raw" becomes
        // "out/take1"; a name shorter than 4 characters keeps dot at npos and is used as given.
        const size_t dot = fusionSet.size() >= 4 ? fusionSet.size() - 4 : std::string::npos;
        if (dot != std::string::npos && fusionSet.compare(dot, 4, ".raw") == 0) {
            fusionSet.erase(dot); // the set's base name
        }
        // fusionSet and frameEnds are filled in for main, which reports the set only after the
        // manager is destroyed.
        return probe::recordFusion(manager, fusion, fusionSet, frameEnds);
    }
    // --frame-rate on an event camera exits with 2 and a plain message, not through refuse().
    if (args.frameRate > 0) {
        std::fprintf(stderr, "--frame-rate is for the combined camera only.\n");
        return 2;
    }
    if (!recording) {
        if (args.hasCache) {
            return line.refuse("--cache is for record only");
        }
        auto camera = open(manager, serial);
        if (!camera) {
            return 1;
        }
        // Stream returns 0 whenever the camera opened, even when it did not start.
        streamFor(*camera, seconds);
        return 0;
    }
    return record(manager, serial, words[1], seconds, args);
}

} // namespace

int main(int argc, char** argv)
{
    // --frame-rate takes one value and --cache two; parseArguments indexes them to match.
    CommandLine line("tavrion-probe", kUsage, {{"--frame-rate", 1}, {"--cache", 2}});
    if (line.read(argc, argv) != CommandLine::Reading::Run) {
        return line.answer();
    }
    if (line.words().empty()) {
        return line.refuse("a command is needed");
    }
    const std::string command = line.words().front();
    Arguments args;
    // Options are checked before the command is known, so a bad --cache or --frame-rate is refused
    // for every command, list and info included.
    if (const std::string problem = parseArguments(line, args); !problem.empty()) {
        return line.refuse(problem);
    }
    try {
        // info needs no camera manager and is answered before one is constructed.
        if (command == "info") {
            return args.words.size() == 1 ? probe::printRecordingInfo(args.words[0])
                                          : line.refuse("info takes one file");
        }
        std::string fusionSet;
        std::vector<u64> frameEnds;
        int result = 0;
        {
            // The inner block destroys the manager before reportSet reads the set's files.
            DvsCameraManager manager;
            result = run(manager, line, command, args, fusionSet, frameEnds);
        }
        // fusionSet stays empty for every command other than a combined-camera record, so only a
        // successful one of those is reported.
        if (!fusionSet.empty() && result == 0) {
            probe::reportSet(fusionSet, frameEnds);
        }
        return result;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}
