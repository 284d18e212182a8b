/*
 * Times the EVT3 decoder's passes over one synthetic recording of at least 32 MiB, built once and
 * fed in 128 KiB chunks: full decoding with a callback, bare counting, and the trigger
 * preprocessing of an index build. It also times the word-at-a-time calls a seek makes, a
 * timestamp binary search over 2^26 events, and encoding one second of events. The decode and
 * count runs fail when the events they report differ from the count the generator produced.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "tavrion/BinarySearchTimestamp.h"
#include "tavrion/EVT3Decoder.h"
#include "tavrion/SplitMix64.h"
#include "tavrion/SyntheticEventGenerator.h"

using namespace tavrion;

namespace {

constexpr size_t kChunk = 128 * 1024;

// About 32 MB of camera-like data (about 3 bytes per event, mostly vectors), made once.
struct Recording {
    std::vector<u8> bytes;
    u64 events = 0;
    u64 firstTime = 0;
};

const Recording& recording()
{
    // Built on first use by a static lambda. Each next(100'000) appends a further stretch until
    // the bytes reach 32 MiB (33,554,432), so the total runs slightly past that.
    static const Recording data = [] {
        Recording r;
        SyntheticStreamOptions options;
        options.seed = 42;
        options.eventRate = 2'000'000;
        options.triggerPeriod = 1000;
        options.startTime = 1'000'000;
        // Kept so every pass can reset the decoder to the stream's start time.
        r.firstTime = options.startTime;
        SyntheticEventGenerator generator(options);
        SyntheticStretch stretch;
        while (r.bytes.size() < (32u << 20)) {
            generator.next(100'000, stretch);
            r.bytes.insert(r.bytes.end(), stretch.bytes.begin(), stretch.bytes.end());
            r.events += stretch.events.size();
        }
        return r;
    }();
    return data;
}

template <class PerChunk>
void overChunks(const std::vector<u8>& bytes, PerChunk perChunk)
{
    // Steps in 128 KiB: exactly 32 MiB is 256 full chunks, and any excess makes one short chunk at
    // the end.
    for (size_t at = 0; at < bytes.size(); at += kChunk) {
        const size_t end = std::min(bytes.size(), at + kChunk);
        perChunk(bytes.data() + at, bytes.data() + end);
    }
}

void report(benchmark::State& state, const Recording& r)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * r.bytes.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * r.events));
    // Average encoded size: the recording's bytes over its events.
    state.counters["bytes_per_event"] = static_cast<double>(r.bytes.size()) / static_cast<double>(r.events);
}

// Runs `decodeChunk(first, last)` -> events over the whole recording in 128 KiB chunks per
// iteration, and checks the events it reports against the generated count.
template <class DecodeChunk>
void overRecording(benchmark::State& state, EVT3Decoder& decoder, DecodeChunk decodeChunk)
{
    const auto& r = recording();
    u64 events = 0;
    for (auto _ : state) {
        // Resetting before each pass keeps the time the decoder reached at the end of the last
        // pass from carrying into the next.
        decoder.resetTimestamp(r.firstTime);
        overChunks(r.bytes, [&](const u8* first, const u8* last) { events += decodeChunk(first, last); });
    }
    benchmark::DoNotOptimize(events);
    // The expected total is the generated count times the passes; any mismatch marks the run
    // failed.
    if (events != r.events * state.iterations()) {
        state.SkipWithError("decoded event count differs from the generated one");
    }
    report(state, r);
}

void BM_Evt3Decode(benchmark::State& state)
{
    EVT3Decoder decoder;
    u64 delivered = 0;
    decoder.setEventsStreamHandleCallback([&](Event2D* first, Event2D* last) { delivered += static_cast<u64>(last - first); });
    overRecording(state, decoder, [&](const u8* first, const u8* last) {
        const u64 before = delivered;
        decoder.decode(first, last);
        // The callback's running total before and after one decode gives that chunk's events.
        return delivered - before;
    });
}
BENCHMARK(BM_Evt3Decode)->Unit(benchmark::kMillisecond);

void BM_Evt3CountEvents(benchmark::State& state)
{
    EVT3Decoder decoder;
    overRecording(state, decoder, [&](const u8* first, const u8* last) { return decoder.countEvents(first, last); });
}
BENCHMARK(BM_Evt3CountEvents)->Unit(benchmark::kMillisecond);

// The first pass of an index build.
void BM_Evt3PreprocessEventData(benchmark::State& state)
{
    const auto& r = recording();
    EVT3Decoder decoder;
    std::vector<EventTriggerIn> triggers;
    for (auto _ : state) {
        // Cleared each pass so triggers from earlier passes don't accumulate.
        triggers.clear();
        decoder.resetTimestamp(r.firstTime);
        overChunks(r.bytes, [&](const u8* first, const u8* last) { decoder.preprocessEventData(first, last, triggers); });
        benchmark::DoNotOptimize(triggers.data());
    }
    report(state, r);
}
BENCHMARK(BM_Evt3PreprocessEventData)->Unit(benchmark::kMillisecond);

// The seek path: one call per word, asking the time after each.
template <class PerWord>
void wordByWord(benchmark::State& state, PerWord perWord)
{
    const auto& r = recording();
    // 1 MiB of the recording at two bytes per call makes 524,288 calls an iteration.
    const size_t size = 1u << 20;
    EVT3Decoder decoder;
    u64 sum = 0;
    for (auto _ : state) {
        decoder.resetTimestamp(r.firstTime);
        for (size_t at = 0; at < size; at += 2) {
            // Summing the results keeps the calls from being optimised away.
            sum += perWord(decoder, r.bytes.data() + at);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_Evt3ScanWordByWord(benchmark::State& state)
{
    wordByWord(state, [](EVT3Decoder& d, const u8* word) {
        d.scanWords(word, word + 2);
        return d.getCurrentTimestamp();
    });
}
BENCHMARK(BM_Evt3ScanWordByWord)->Unit(benchmark::kMillisecond);

void BM_Evt3CountWordByWord(benchmark::State& state)
{
    wordByWord(state, [](EVT3Decoder& d, const u8* word) { return d.countEvents(word, word + 2); });
}
BENCHMARK(BM_Evt3CountWordByWord)->Unit(benchmark::kMillisecond);

// 1 GiB of events, searched at random times.
void BM_BinarySearchTimestamp(benchmark::State& state)
{
    static const std::vector<Event2D> events = [] {
        std::vector<Event2D> e(size_t{1} << 26);
        u64 t = 0;
        for (size_t i = 0; i < e.size(); ++i) {
            // Every third index adds 1, so times start at 1 and each value is shared by three
            // consecutive events: indices 0–2 hold 1, and 3–5 hold 2.
            t += (i % 3 == 0) ? 1 : 0;
            e[i].timestamp = t;
        }
        return e;
    }();
    const u64 maxTime = events.back().timestamp + 1;
    SplitMix64 random(1);
    u64 sum = 0;
    for (auto _ : state) {
        const Event2D* found = binarySearchTimestamp(events.data(), events.data() + events.size(), random.below(maxTime));
        // The found positions are summed so the searches cannot be removed as unused.
        sum += static_cast<u64>(found - events.data());
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_BinarySearchTimestamp)->Unit(benchmark::kMicrosecond);

void BM_Evt3Encode(benchmark::State& state)
{
    SyntheticStreamOptions options;
    options.seed = 9;
    options.eventRate = 2'000'000;
    SyntheticEventGenerator generator(options);
    // 1,000,000 µs of events at two million a second.
    const auto stretch = generator.next(1'000'000);
    std::vector<u8> out;
    // Twice the generated size is reserved so the output seldom reallocates while timed.
    out.reserve(stretch.bytes.size() * 2);
    for (auto _ : state) {
        out.clear();
        // Built inside the loop, so each pass times a new encoder from its construction.
        Evt3Encoder encoder;
        encoder.encodeEvents(stretch.events, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * stretch.events.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_Evt3Encode)->Unit(benchmark::kMillisecond);

} // namespace
