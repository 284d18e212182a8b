/*
 * Measures the file recorder three ways: writeData latency when a recording goes straight to one
 * file, writeData latency with the rotating file cache, and the time to save ten cached seconds
 * into a recording next to a plain copy of the same bytes. Each benchmark works in its own
 * BenchDir, which is deleted when it goes out of scope. feed paces 128 KiB pieces against a fixed
 * schedule, first for a warm-up and then in the timed loop, and collects each writeData time for
 * reportLatencies. Lost bytes come either from the file size compared with what was fed or from
 * the recorder's statistics.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "tavrion/DvsFileHeader.h"
#include "tavrion/DvsFileRecorder.h"

namespace {

namespace fs = std::filesystem;
using tavrion::DvsFileInfo;
using tavrion::DvsFileRecorder;
using tavrion::u64;
using tavrion::u8;
using Clock = std::chrono::steady_clock;

// 131072 bytes, 128 KiB per writeData call.
constexpr std::size_t kPiece = 131072;
// 512 pieces × 128 KiB = 64 MiB fed before timing starts.
constexpr int kWarmUpPieces = 512;

// Waits for `done` up to ten seconds; false if it never came.
template <typename F>
bool waitFor(F done)
{
    // Polls every 50 µs until done() holds or ten seconds pass.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

// A folder in RAM when there is one, so that the figures are the recorder's and not the disk's.
class BenchDir {
public:
    BenchDir()
    {
        const std::string base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
        std::string pattern = base + "/tavrion-bench-XXXXXX";
        // mkdtemp replaces the six Xs inside pattern's own buffer, so the name it created is read
        // back from pattern.
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~BenchDir()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // Copying is deleted so that only one object removes the folder.
    BenchDir(const BenchDir&) = delete;
    BenchDir& operator=(const BenchDir&) = delete;

    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::vector<u8> piece()
{
    std::vector<u8> bytes(kPiece);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A repeating byte pattern taken modulo 256: i = 0 gives 7, i = 1 gives 138, i = 2 gives
        // 13.
        bytes[i] = static_cast<u8>(i * 131 + 7);
    }
    return bytes;
}

// writeData latencies after warm-up, as counters in microseconds.
void reportLatencies(benchmark::State& state, std::vector<double>& ns)
{
    if (ns.empty()) {
        return;
    }
    std::sort(ns.begin(), ns.end());
    // Takes the sample at index q × size, capped at the last one, and divides by 1000 to turn ns
    // into µs. With 8000 samples, p99 is index 7920 and p999 is index 7992.
    const auto at = [&ns](double q) { return ns[std::min(ns.size() - 1, static_cast<std::size_t>(q * ns.size()))] / 1000.0; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["p999_us"] = at(0.999);
}

// Feeds `rec` with the pieces of the timed loop at state.range(0) MB/s, as a camera would,
// counting them into `bytesIn` if given.
void feed(benchmark::State& state, DvsFileRecorder& rec, std::atomic<u64>* bytesIn, std::vector<double>& ns)
{
    // range(0) is in MB/s, counted as 10^6 bytes per second. At 300, 131072 × 1000 / 300 ≈ 436,907
    // ns between pieces, about 2,289 pieces per second.
    const double nsPerPiece = static_cast<double>(kPiece) * 1000.0 / static_cast<double>(state.range(0));
    const auto data = piece();
    const auto begin = Clock::now();
    u64 n = 0;
    // Warm-up at the same pace: the pool grows to what the disk's lag needs.
    for (int i = 0; i < kWarmUpPieces; ++i) {
        // Each piece sleeps until begin + n × nsPerPiece, an absolute schedule, so one late write
        // does not shift the later ones. n carries on into the timed loop.
        std::this_thread::sleep_until(begin + std::chrono::nanoseconds(static_cast<long long>(nsPerPiece * static_cast<double>(n++))));
        rec.writeData(data);
        if (bytesIn) {
            *bytesIn += kPiece;
        }
    }
    // max_iterations is the fixed Iterations(8000), so push_back never reallocates while the loop
    // runs.
    ns.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto due = begin + std::chrono::nanoseconds(static_cast<long long>(nsPerPiece * static_cast<double>(n++)));
        std::this_thread::sleep_until(due);
        // Only the writeData call is sampled, not the pacing sleep.
        const auto t0 = Clock::now();
        rec.writeData(data);
        const auto t1 = Clock::now();
        ns.push_back(static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count()));
        if (bytesIn) {
            *bytesIn += kPiece;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPiece));
}

void BM_RecorderDirectWrite(benchmark::State& state)
{
    BenchDir dir;
    const std::string path = dir.file("direct.raw");
    DvsFileInfo info;
    info.serial_number = "BENCH";
    // The header size is subtracted from the file size so that only the payload is compared.
    const std::size_t header = tavrion::generateDvsFileHeader(info).size();
    std::vector<double> ns;
    {
        DvsFileRecorder rec;
        rec.setTimeStampCallback([] { return u64{0}; });
        if (!rec.startRecording(path, info)) {
            state.SkipWithError("cannot start the recording");
            return;
        }
        feed(state, rec, nullptr, ns);
        // The recording is stopped and the recorder destroyed before the file size is read.
        rec.stopRecording();
    }
    // At 8000 iterations, (8000 + 512) × 131072 = 1,115,684,864 bytes were fed, warm-up included.
    const u64 in = (static_cast<u64>(state.iterations()) + kWarmUpPieces) * kPiece;
    const u64 onDisk = fs::file_size(path) - header;
    state.counters["bytes_lost"] = static_cast<double>(in - onDisk);
    reportLatencies(state, ns);
}
BENCHMARK(BM_RecorderDirectWrite)->Arg(300)->Arg(600)->Arg(1100)->Iterations(8000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecorderCachedWrite(benchmark::State& state)
{
    BenchDir dir;
    std::atomic<u64> bytesIn{0};
    std::vector<double> ns;
    double lost = 0;
    {
        DvsFileRecorder rec;
        DvsFileInfo info;
        info.serial_number = "BENCH";
        rec.setFileInfo(info);
        // One second of stream time per 64 MiB, so that the ring rotates through its files.
        rec.setTimeStampCallback([&bytesIn] { return bytesIn.load() / 64; });
        rec.setFileCacheTime(3, dir.file("cache"));
        feed(state, rec, &bytesIn, ns);
        const auto s = rec.statistics();
        // Read before the recorder is destroyed. The cache has no single output file, so losses
        // come from the dropped and failed counts.
        lost = static_cast<double>(s.dropped_bytes + s.failed_bytes);
    }
    state.counters["bytes_lost"] = lost;
    reportLatencies(state, ns);
}
BENCHMARK(BM_RecorderCachedWrite)->Arg(1100)->Iterations(8000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A plain sequential copy of `files` into `to`, in the chunk size the save uses.
double copySeconds(const std::vector<std::string>& files, const std::string& to)
{
    // 4 MiB chunks.
    std::vector<char> chunk(4 * 1048576);
    const auto t0 = Clock::now();
    // The clock starts before the open, so opening the files counts toward the copy time.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (const auto& name : files) {
        const int in = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        ssize_t n = 0;
        while ((n = ::read(in, chunk.data(), chunk.size())) > 0) {
            if (::write(out, chunk.data(), static_cast<std::size_t>(n)) != n) {
                break;
            }
        }
        ::close(in);
    }
    ::close(out);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Saving ten one-second cache files into a recording, beside a plain copy of the same bytes.
void BM_RecorderSaveTenSeconds(benchmark::State& state)
{
    constexpr int kFiles = 10;
    // 256 × 131072 = 32 MiB per cache file.
    constexpr std::size_t kPiecesPerFile = 256; // 32 MiB per second of stream
    BenchDir dir;
    const auto data = piece();
    double saved = 0;
    double copied = 0;
    u64 bytes = 0;
    for (auto _ : state) {
        std::atomic<u64> now{0};
        DvsFileRecorder rec;
        DvsFileInfo info;
        info.serial_number = "BENCH";
        rec.setFileInfo(info);
        rec.setTimeStampCallback([&now] { return now.load(); });
        rec.setFileCacheTime(kFiles + 1, dir.file("cache"));
        // Fed at the disk's pace: this measures the save, not the queue.
        const auto drained = [&rec] { return rec.statistics().queued_bytes == 0; };
        for (int f = 0; f < kFiles; ++f) {
            for (std::size_t p = 0; p < kPiecesPerFile; ++p) {
                rec.writeData(data);
            }
            // 1,000,001 per file, so the ten files end at timestamps 1,000,001 through 10,000,010.
            now += 1000001; // the next buffer closes this file
            if (!waitFor(drained)) {
                state.SkipWithError("the cache does not drain");
                return;
            }
        }
        // One zero-filled buffer a byte over kHandOverSize. The wait below then looks for the file
        // with index 10, and that file appearing with no dropped bytes is taken as the ring having
        // formed.
        rec.writeData(std::vector<u8>(DvsFileRecorder::kHandOverSize + 1, 0));
        const std::string cache = dir.file("cache");
        std::vector<std::string> files;
        // Cache files are named "<serial>_<index>tavrion.raw.tmp" inside the cache folder.
        const std::string last = cache + "/BENCH_" + std::to_string(kFiles) + "tavrion.raw.tmp";
        if (!waitFor([&last] { return fs::exists(last); }) || rec.statistics().dropped_bytes != 0) {
            state.SkipWithError("the ring did not form");
            return;
        }
        for (int f = 0; f < kFiles; ++f) {
            files.push_back(cache + "/BENCH_" + std::to_string(f) + "tavrion.raw.tmp");
        }
        u64 size = 0;
        // The total size of files 0 to 9 is the byte count for both the copy and the save.
        for (const auto& f : files) {
            size += fs::file_size(f);
        }
        // The same files are copied in every iteration, outside the manual time, to give a
        // baseline.
        copied += copySeconds(files, dir.file("copy.raw"));
        fs::remove(dir.file("copy.raw"));

        const std::string path = dir.file("saved.raw");
        // The save is timed from startRecording until isWorking turns true again.
        const auto t0 = Clock::now();
        rec.startRecording(path, info);
        rec.stopRecording();
        // The cache comes back once the save has closed the file.
        if (!waitFor([&rec] { return rec.isWorking(); })) {
            state.SkipWithError("the save does not end");
            return;
        }
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        saved += s;
        // With UseManualTime only this span counts, so the setup and the copy are left out.
        state.SetIterationTime(s);
        bytes += size;
        fs::remove(path);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["save_MBps"] = static_cast<double>(bytes) / saved / 1e6;
    state.counters["copy_MBps"] = static_cast<double>(bytes) / copied / 1e6;
    // Above 1 means the save was faster than the copy; a 2 s copy against a 1 s save gives 2.0.
    state.counters["save_vs_copy"] = copied / saved;
}
BENCHMARK(BM_RecorderSaveTenSeconds)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
