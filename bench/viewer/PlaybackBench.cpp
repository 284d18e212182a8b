// The event view as the operator sees it, each picture shown in an offscreen image view while a
// 5 ms heartbeat timer watches the GUI thread:
// - live headroom: a feeding thread counts 50 M events/s while the GUI asks for 60 pictures a
//   second (>= 59 shown, no heartbeat gap over 50 ms);
// - playback of a generated 10 M events/s recording at 30 fps (>= 29.5 pictures/s, gaps <= 50 ms);
// - seek and step: from setPlayPos, nextFrame or preFrame to the picture shown (p99 <= 50 ms);
// - opening: from loadFile to the first picture, with the side file (<= 0.5 s) and without (<= 2 s).
// The recording (40 s, about 1 GB) is written once per run into the benchmarks' temporary folder,
// which goes when the program ends.
#include "GeneratedRecording.h"
#include "GuiHeartbeat.h"
#include "LatencySamples.h"
#include "ShowImageForm.h"
#include "SpinEventLoop.h"
#include "TrEventProcessor.h"

#include <tavrion/RawFileReader.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

namespace {

const EventCounters::Colours kGray{QColor(255, 255, 255), QColor(0, 0, 0), QColor(112, 112, 112)};
constexpr uint64_t kRecordingStart = 1000;
constexpr uint64_t kRecordingLength = 40'000'000;

// 40 s at 10 M events/s: about 1 GB.
const std::string& generatedRecording()
{
    static const std::string path =
        GeneratedRecording{"playback-10M.raw", kRecordingStart, kRecordingLength / 1'000'000, 10'000'000}.write();
    return path;
}

// A processor whose pictures go to an offscreen image view, counted.
struct ShownPlayer {
    std::atomic<int> shown{0};
    ShownPlayer()
    {
        processor.setColourSource([] { return kGray; });
        view.resize(1280, 720);
        view.show();
        QObject::connect(&processor, &TrEventProcessor::signalEventImage, &view, [this](const QImage& image) {
            view.slotShowImage(image);
            ++shown;
        });
        // A loaded recording asks to be played, as the play button passes on in the window.
        QObject::connect(&processor, &TrEventProcessor::signalPlayStatus, &view, [this](bool playing) {
            if (playing && !processor.isPlaying()) {
                processor.slotPlaybackCtrl(true);
            }
        });
    }
    bool open(const std::string& path)
    {
        processor.loadFile(QString::fromStdString(path));
        return spinEventLoop([&] { return !processor.isLoading() && shown > 0; }, 30000);
    }
    TrEventProcessor processor;
    ShowImageForm view;
};

void BM_LiveRenderingHeadroom(benchmark::State& state)
{
    std::mt19937 random(5);
    std::vector<tavrion::Event2D> batch;
    for (int i = 0; i < 131072; ++i) {
        batch.emplace_back(tavrion::u16(random() % 1280), tavrion::u16(random() % 720), tavrion::u8(i & 1), uint64_t(i));
    }
    for (auto _ : state) {
        ShownPlayer player;
        GuiHeartbeat heartbeat;
        std::atomic<bool> feeding{true};
        std::thread feeder([&] {
            // 50 M events/s in batches, paced by the clock.
            const auto begin = std::chrono::steady_clock::now();
            uint64_t fed = 0;
            while (feeding.load()) {
                const double due = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() * 50e6;
                if (double(fed) < due) {
                    player.processor.addEvents(batch.data(), batch.data() + batch.size());
                    fed += batch.size();
                } else {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            }
        });
        QTimer ask;
        ask.setTimerType(Qt::PreciseTimer);
        ask.setInterval(1000 / 60);
        QObject::connect(&ask, &QTimer::timeout, &player.processor, [&] { player.processor.updateImage(); });
        ask.start();
        QElapsedTimer clock;
        clock.start();
        spinEventLoop([&] { return clock.elapsed() >= 3000; }, 4000);
        const double seconds = double(clock.elapsed()) / 1000.0;
        feeding.store(false);
        feeder.join();
        state.counters["pictures_per_s"] = double(player.shown.load()) / seconds;
        heartbeat.report(state);
    }
}
BENCHMARK(BM_LiveRenderingHeadroom)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PlaybackEndToEnd(benchmark::State& state)
{
    const std::string& path = generatedRecording();
    if (path.empty()) {
        state.SkipWithError("no recording");
        return;
    }
    for (auto _ : state) {
        ShownPlayer player;
        player.processor.setFps(30);
        if (!player.open(path)) {
            state.SkipWithError("open failed");
            return;
        }
        GuiHeartbeat heartbeat;
        const int before = player.shown.load();
        QElapsedTimer clock;
        clock.start();
        spinEventLoop([&] { return clock.elapsed() >= 5000; }, 6000);
        const double seconds = double(clock.elapsed()) / 1000.0;
        state.counters["pictures_per_s"] = double(player.shown.load() - before) / seconds;
        heartbeat.report(state);
    }
}
BENCHMARK(BM_PlaybackEndToEnd)->Iterations(1)->Unit(benchmark::kMillisecond);

// 0: setPlayPos at random points; 1: nextFrame; 2: preFrame.
void BM_SeekAndStep(benchmark::State& state)
{
    const std::string& path = generatedRecording();
    ShownPlayer player;
    if (path.empty() || !player.open(path)) {
        state.SkipWithError("open failed");
        return;
    }
    player.processor.slotPlaybackCtrl(false);
    spinEventLoop([&] { return !player.processor.isPlaying(); }, 5000);
    std::mt19937_64 random(3);
    std::uniform_int_distribution<uint64_t> point(kRecordingStart, kRecordingStart + kRecordingLength - 1'000'000);
    player.processor.setPlayPos(kRecordingLength / 2);
    LatencySamples samples;
    for (auto _ : state) {
        const int before = player.shown.load();
        samples.start();
        switch (state.range(0)) {
        case 0:
            player.processor.setPlayPos(point(random));
            break;
        case 1:
            player.processor.nextFrame();
            break;
        default:
            player.processor.preFrame();
            break;
        }
        spinEventLoop([&] { return player.shown.load() > before; }, 5000);
        samples.stop(state);
    }
    samples.report(state);
    state.counters["recording_GB"] = double(std::filesystem::file_size(path)) / 1e9;
    static const char* const labels[] = {"setPlayPos", "nextFrame", "preFrame"};
    state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(BM_SeekAndStep)->Arg(0)->Arg(1)->Arg(2)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

// 0: with the side file; 1: the first open, which builds it.
void BM_OpenToFirstPicture(benchmark::State& state)
{
    const std::string& path = generatedRecording();
    if (path.empty()) {
        state.SkipWithError("no recording");
        return;
    }
    LatencySamples samples;
    for (auto _ : state) {
        if (state.range(0) == 1) {
            std::filesystem::remove(tavrion::RawFileReader::sideFilePath(path));
        } else {
            tavrion::RawFileReader warm(path);
            warm.loadFile();
        }
        ShownPlayer player;
        samples.start();
        const bool opened = player.open(path);
        samples.stop(state);
        if (!opened) {
            state.SkipWithError("open failed");
            return;
        }
    }
    samples.report(state);
    state.SetLabel(state.range(0) ? "first open" : "with side file");
}
BENCHMARK(BM_OpenToFirstPicture)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
