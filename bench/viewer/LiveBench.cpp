// A live camera in the main window, opened as an operator opens it (Device, "Open Camera", the
// camera list answered with Open), on the simulated cameras with their script delays off:
// - live view at 20 and 50 M events/s for 10 s at the default batch time, both from a replayed
//   stretch (the scene generator itself would take the two CPUs at these rates; replay:0 runs the
//   scene for comparison): pictures/s reaching the image view (>= 29.5), decoded and
//   emitted events/s, the host ring's drops (0), and the GUI heartbeat's longest gap (<= 50 ms);
//   at 20 M also with a recording by hand running (its dropped and failed bytes: 0);
// - latency from an event to its picture: for each picture, its arrival at the image view minus
//   the hand-over of the oldest buffer whose events it shows (p99 <= batch time + 25 ms = 58 ms);
// - opening: from Open in the camera list to the first live picture (event camera, <= 500 ms), to
//   the first frame callback (combined camera), and from the end of that open, when its stream
//   starts, to the first fused picture (<= 300 ms); median and maximum.
#include "AppConfig.h"
#include "CamerasListAnswer.h"
#include "GuiHeartbeat.h"
#include "LiveCamera.h"
#include "MainWidget.h"
#include "SpinEventLoop.h"
#include "TrEventProcessor.h"
#include "TrFusionCameraDataProcessor.h"

#include <tavrion/Simulation.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sim = tavrion::sim;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kLiveSeconds = 10;
const char* const kSerial = "LIVE-BENCH";

// Device > "Open Camera" with the list answered; returns when the open task has ended.
void openThroughList(MainWidget& window, const QString& serial, std::function<void()> opened)
{
    answerCamerasList(serial, std::move(opened));
    window.deviceMenu()->actions().at(0)->trigger();
}

// The GUI thread's own event loop for `ms`, ended by a timer however busy the loop is.
void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

double quantile(std::vector<double> values, double q)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// Pictures reaching the image view, each with the device time of the oldest event it shows.
struct PictureLog {
    struct Picture {
        Clock::time_point arrived;
        uint64_t oldest = 0;
    };
    std::vector<Picture> pictures;
    bool pending = false;
    uint64_t pendingOldest = 0;
    bool recording = false;

    explicit PictureLog(MainWidget& window)
    {
        TrEventProcessor* ep = window.eventProcessor();
        // On the GUI thread, once per batch, with the batch's first event time.
        QObject::connect(ep, &TrEventProcessor::signalRealTimeTimeStamp, &context, [this](uint64_t first) {
            if (!pending) {
                pending = true;
                pendingOldest = first;
            }
        });
        // Queued from the render thread, right after the image view's own connection.
        QObject::connect(ep, &TrEventProcessor::signalEventImage, &context, [this](const QImage&) {
            if (recording && pending) {
                pictures.push_back({Clock::now(), pendingOldest});
            }
            pending = false;
        });
    }
    QObject context;
};

// Latencies (ms) of the pictures against the hand-over of the buffer holding their oldest event.
std::vector<double> latencies(const PictureLog& log, const std::vector<sim::HandOver>& handOvers)
{
    std::vector<double> out;
    for (const auto& picture : log.pictures) {
        const auto it = std::lower_bound(handOvers.begin(), handOvers.end(), picture.oldest,
                                         [](const sim::HandOver& h, uint64_t t) { return h.lastTime < t; });
        if (it == handOvers.end() || it->firstTime > picture.oldest) {
            continue;
        }
        out.push_back(std::chrono::duration<double, std::milli>(picture.arrived - it->when).count());
    }
    return out;
}

void BM_LiveView(benchmark::State& state)
{
    const uint64_t rate = static_cast<uint64_t>(state.range(0)) * 1'000'000;
    const bool replay = state.range(1) != 0;
    const bool recordByHand = state.range(2) != 0;
    for (auto _ : state) {
        const auto device = addLiveCamera(kSerial, rate, replay);
        device->setHandOverLog(true); // the latencies are read from it
        // A hand recording goes to a folder of its own, gone after the run.
        QTemporaryDir folder;
        AppConfig* config = AppConfig::instance();
        const QString savedFolder = config->outputRawFilePath;
        config->outputRawFilePath = folder.path();
        config->publish();
        {
            MainWidget window;
            window.resize(1600, 1000);
            window.show();
            PictureLog log(window);
            openThroughList(window, kSerial, [] {});
            if (!spinEventLoop([&] { return window.isStreaming(); }, 30000)) {
                state.SkipWithError("the camera did not stream");
                break;
            }
            auto* record = window.findChild<QPushButton*>("pb_record");
            if (recordByHand) {
                record->click();
                if (!window.isRecordingByHand()) {
                    state.SkipWithError("the recording did not start");
                    break;
                }
            }
            // The decoded events, counted on the acquisition thread.
            std::atomic<uint64_t> decoded{0};
            const auto camera = window.eventCamera();
            const uint32_t probe = camera->addEventsStreamHandleCallback(
                [&](tavrion::Event2D* b, tavrion::Event2D* e) { decoded.fetch_add(uint64_t(e - b), std::memory_order_relaxed); });
            runEventLoopFor(1000); // settle
            const sim::StreamTruth before = device->truth();
            const uint64_t decodedBefore = decoded.load();
            GuiHeartbeat heartbeat;
            log.recording = true;
            const auto begin = Clock::now();
            runEventLoopFor(kLiveSeconds * 1000);
            log.recording = false;
            const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
            const sim::StreamTruth after = device->truth();
            const uint64_t decodedRun = decoded.load() - decodedBefore;
            heartbeat.report(state);
            camera->removeEventsStreamHandleCallback(probe);
            if (recordByHand) {
                const tavrion::DvsCamera::RecordingStatus recording = camera->getRecordingStatus();
                state.counters["rec_dropped_bytes"] = double(recording.droppedBytes);
                state.counters["rec_failed_bytes"] = double(recording.failedBytes);
                record->click();
            }
            const std::vector<double> lat = latencies(log, device->handOvers());
            state.counters["pictures_per_s"] = double(log.pictures.size()) / seconds;
            state.counters["decoded_ev_per_s"] = double(decodedRun) / seconds;
            state.counters["emitted_ev_per_s"] = double(after.emitted.events - before.emitted.events) / seconds;
            state.counters["ring_drops"] = double(after.ringDrops - before.ringDrops);
            state.counters["latency_p50_ms"] = quantile(lat, 0.5);
            state.counters["latency_p99_ms"] = quantile(lat, 0.99);
            state.counters["latency_max_ms"] = lat.empty() ? 0 : *std::max_element(lat.begin(), lat.end());
            state.counters["latency_matched"] = double(lat.size()) / double(std::max<size_t>(1, log.pictures.size()));
            state.SetIterationTime(seconds);
        }
        // After the window: the camera has been stopped and released, nothing is left to decode.
        const sim::StreamTruth end = device->truth();
        state.counters["events_total_emitted"] = double(end.emitted.events);
        config->outputRawFilePath = savedFolder;
        config->publish();
        sim::reset();
    }
}
BENCHMARK(BM_LiveView)
    ->ArgNames({"Mev_s", "replay", "recording"})
    ->Args({20, 1, 0})
    ->Args({50, 1, 0})
    ->Args({20, 1, 1})
    ->Args({20, 0, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Times from Open to the first sign of the live stream, reported as median and maximum (ms).
struct OpenTimes {
    Clock::time_point started;
    std::vector<double> ms;
    void start() { started = Clock::now(); }
    void stop(benchmark::State& state)
    {
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        ms.push_back(1e3 * seconds);
        state.SetIterationTime(seconds);
    }
    void report(benchmark::State& state) const
    {
        state.counters["median_ms"] = quantile(ms, 0.5);
        state.counters["max_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
    }
};

void BM_OpenEventCameraToFirstPicture(benchmark::State& state)
{
    OpenTimes samples;
    for (auto _ : state) {
        addLiveCamera(kSerial, 2'000'000, false);
        MainWidget window;
        window.show();
        int pictures = 0;
        QObject context;
        QObject::connect(window.eventProcessor(), &TrEventProcessor::signalEventImage, &context,
                         [&](const QImage&) { ++pictures; });
        openThroughList(window, kSerial, [&] { samples.start(); });
        if (!spinEventLoop([&] { return pictures > 0; }, 30000)) {
            state.SkipWithError("no live picture");
            break;
        }
        samples.stop(state);
    }
    samples.report(state);
    sim::reset();
}
BENCHMARK(BM_OpenEventCameraToFirstPicture)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

// Opens the default combined camera through the list, as often as the state asks, and times each
// open until `reached` holds for its window.
void openCombinedCameraUntil(benchmark::State& state, const char* missing,
                             const std::function<bool(MainWidget&, int pictures)>& reached)
{
    OpenTimes samples;
    for (auto _ : state) {
        sim::reset();
        sim::setDelayScale(0);
        sim::addDefaultDevices();
        MainWidget window;
        window.show();
        int pictures = 0;
        QObject context;
        QObject::connect(window.fusionProcessor(), &TrFusionCameraDataProcessor::signalFusionImage, &context,
                         [&](const QImage&) { ++pictures; });
        openThroughList(window, "SIMKELVRA-0001", [&] { samples.start(); });
        if (!spinEventLoop([&] { return reached(window, pictures); }, 60000)) {
            state.SkipWithError(missing);
            break;
        }
        samples.stop(state);
    }
    samples.report(state);
    sim::reset();
}

void BM_OpenCombinedCameraToFirstFrame(benchmark::State& state)
{
    openCombinedCameraUntil(state, "no frame",
                            [](MainWidget& window, int) { return window.fusionCallbackCounts().frames > 0; });
}
BENCHMARK(BM_OpenCombinedCameraToFirstFrame)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The stream starts as soon as the open ends: from there to the first fused picture at the image
// view (target <= 300 ms).
void BM_OpenCombinedCameraToFirstFusedPicture(benchmark::State& state)
{
    openCombinedCameraUntil(state, "no fused picture", [](MainWidget&, int pictures) { return pictures > 0; });
}
BENCHMARK(BM_OpenCombinedCameraToFirstFusedPicture)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
