// The raw recording reader on a generated recording of 1 GB (TAVRION_BENCH_RAW_MB changes the
// size), warm in the page cache: reading by time, seeking, building and loading the index, cutting.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "tavrion/Logger.h"
#include "tavrion/RawFileReader.h"
#include "tavrion/RawRecordingWriter.h"
#include "tavrion/SyntheticEventGenerator.h"

namespace {

using namespace tavrion;
namespace fs = std::filesystem;

// One recording for the whole run, removed when the program ends.
class BenchRecording {
public:
    // The recording is generated on the first call. Every benchmark makes that call before its
    // timed loop, so writing the file is never timed. The static object is destroyed at exit, and
    // its destructor removes the folder.
    static BenchRecording& instance()
    {
        static BenchRecording recording;
        return recording;
    }

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return (folder_ / name).string(); }
    u64 dataBytes() const { return dataBytes_; }

    // The error_code overload keeps a failed removal during static destruction from throwing.
    ~BenchRecording()
    {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

private:
    BenchRecording()
    {
        Logger::Instance().setLogLevel(Error); // the reads' end-of-range warnings are expected
        const char* mb = std::getenv("TAVRION_BENCH_RAW_MB");
        // With TAVRION_BENCH_RAW_MB=64 this is 64 × 1024 × 1024 = 67,108,864 bytes; unset, it is 1
        // GiB.
        const u64 target = (mb != nullptr ? std::strtoull(mb, nullptr, 10) : 1024) * 1024 * 1024;
        // The process id in the folder name keeps separate runs from sharing or deleting each
        // other's files.
        folder_ = fs::temp_directory_path() / ("tavrion-bench-raw-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        path_ = file("bench.raw");

        SyntheticStreamOptions options;
        options.seed = 11;
        // 2^24 − 1,000,000 = 15,777,216, one million below the 24-bit limit, so the stream crosses
        // the wrap early on.
        options.startTime = (1ull << 24) - 1'000'000; // wraps of the 24-bit time inside
        options.eventRate = 30'000'000;
        options.triggerPeriod = 1000;
        DvsFileInfo info;
        info.dvs_start_timestamp = options.startTime;
        info.serial_number = "BENCH";
        RawRecordingWriter writer;
        writer.open(path_, info);
        SyntheticEventGenerator generator(options);
        SyntheticStretch stretch;
        // The file can overshoot the target by up to one stretch. dataBytes_ counts only the event
        // bytes and not the header, and the throughput figures use it.
        while (dataBytes_ < target) {
            generator.next(100000, stretch);
            writer.write(stretch.bytes);
            dataBytes_ += stretch.bytes.size();
        }
        writer.close();
    }

    fs::path folder_;
    std::string path_;
    u64 dataBytes_ = 0;
};

// A reader with its index loaded (built on first use).
RawFileReader& loadedReader()
{
    // Both statics initialise once, so loadFile runs only on the first call, when it builds the
    // index. Later calls return the same reader.
    static RawFileReader reader(BenchRecording::instance().path());
    static const bool loaded = reader.loadFile();
    (void)loaded;
    return reader;
}

void BM_RawReadByTimeWindows(benchmark::State& state)
{
    RawFileReader& reader = loadedReader();
    u64 start = 0;
    reader.getStartTimeStamp(start);
    u64 events = 0;
    // Each iteration rewinds to the start and reads the whole recording in windows of 33,333 until
    // the end. events accumulates over all iterations, so it is the total for SetItemsProcessed.
    for (auto _ : state) {
        reader.seekTime(start);
        while (!reader.reachedEndOfEvents()) {
            events += reader.getNTimeEvents(33333)->size();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(events));
    // One full pass per iteration, so bytes = iterations × dataBytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BenchRecording::instance().dataBytes()));
}
BENCHMARK(BM_RawReadByTimeWindows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawSeekTime(benchmark::State& state)
{
    RawFileReader& reader = loadedReader();
    u64 start = 0;
    u64 end = 0;
    reader.getStartTimeStamp(start);
    reader.getEndTimeStamp(end);
    std::mt19937_64 random(5);
    std::vector<double> millis;
    for (auto _ : state) {
        // A point in [start, end), drawn from a fixed seed so that runs repeat the same seeks.
        const u64 t = start + random() % (end - start);
        const auto before = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(reader.seekTime(t));
        // Each seek is timed on its own so that a median can be reported next to the framework's
        // mean.
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
    }
    // nth_element puts the middle sample in place without a full sort; with 101 samples, index 50
    // holds the median.
    std::nth_element(millis.begin(), millis.begin() + static_cast<std::ptrdiff_t>(millis.size() / 2), millis.end());
    state.counters["median_ms"] = millis.empty() ? 0.0 : millis[millis.size() / 2];
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RawSeekTime)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RawBuildIndex(benchmark::State& state)
{
    const BenchRecording& recording = BenchRecording::instance();
    // Removing the side file before each load makes loadFile build the index from scratch. The
    // removal and the construction run while timing is paused.
    const std::string side = RawFileReader::sideFilePath(recording.path());
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(side);
        RawFileReader reader(recording.path());
        state.ResumeTiming();
        benchmark::DoNotOptimize(reader.loadFile());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * recording.dataBytes()));
}
BENCHMARK(BM_RawBuildIndex)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawLoadWithSideFile(benchmark::State& state)
{
    // Called only so the first load writes the side file before the timed loop; each timed
    // loadFile then loads the index instead of building it.
    loadedReader(); // the side file exists from here on
    for (auto _ : state) {
        RawFileReader reader(BenchRecording::instance().path());
        benchmark::DoNotOptimize(reader.loadFile());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RawLoadWithSideFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawCut(benchmark::State& state)
{
    RawFileReader& reader = loadedReader();
    u64 start = 0;
    u64 end = 0;
    reader.getStartTimeStamp(start);
    reader.getEndTimeStamp(end);
    // A margin of a twentieth at each end keeps the middle 90 %, which is why the bytes figure
    // uses 9/10 of the data.
    const u64 margin = (end - start) / 20;
    const std::string output = BenchRecording::instance().file("cut.raw");
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader.extractEventData(start + margin, end - margin, output));
        state.PauseTiming();
        std::error_code ec;
        // The size is read and the output removed while timing is paused, so each cut writes a new
        // file.
        const u64 bytes = fs::file_size(output, ec);
        state.counters["bytes"] = static_cast<double>(bytes);
        fs::remove(output, ec);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BenchRecording::instance().dataBytes() * 9 / 10));
}
BENCHMARK(BM_RawCut)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
