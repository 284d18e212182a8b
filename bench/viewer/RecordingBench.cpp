// Trigger-started recordings in the main window: a simulated camera replaying 20 M events/s, the
// trigger armed with 3 s before and 2 s after the edge, 10 edges one after another, each once the
// last recording was saved and the camera's cache had refilled. Each recording is read back by
// event time: it should start between edge - before and a second after that (the cache keeps whole
// one-second files) and end between edge + after and a second after that (the timed worker's stop
// and the last file). Reported: the smallest and largest margin on each side (s) and the longest
// delay from the edge to the start of the timed recording (ms).
#include "../../viewer/tests/support/CameraTriggerAccess.h"
#include "AppConfig.h"
#include "CamerasListAnswer.h"
#include "LiveCamera.h"
#include "MainWidget.h"
#include "SpinEventLoop.h"
#include "TrFileRecorder.h"

#include <tavrion/DvsFileReader.h>

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <thread>


namespace {

using Clock = std::chrono::steady_clock;
const char* const kSerial = "TRIGGER-BENCH";
constexpr uint32_t kBeforeSeconds = 3;
constexpr uint32_t kAfterSeconds = 2;
constexpr int kEdges = 10;

// Start and end time of a recording as the reader gives them; false when it does not read back.
bool eventSpan(const QString& path, uint64_t& first, uint64_t& last)
{
    auto reader = tavrion::DvsFileReader::createFileReader(path.toStdString());
    tavrion::u64 count = 0;
    tavrion::u64 begin = 0;
    tavrion::u64 end = 0;
    if (!reader || !reader->loadFile() || !reader->getMaxEvents(count) || count == 0 ||
        !reader->getStartTimeStamp(begin) || !reader->getEndTimeStamp(end)) {
        return false;
    }
    first = begin;
    last = end;
    return true;
}

struct Margins {
    double startMin = std::numeric_limits<double>::max();
    double startMax = std::numeric_limits<double>::lowest();
    double endMin = std::numeric_limits<double>::max();
    double endMax = std::numeric_limits<double>::lowest();
    double delayMaxMs = 0;
};

void BM_TriggerRecordingMargins(benchmark::State& state)
{
    for (auto _ : state) {
        addLiveCamera(kSerial, 20'000'000, true);
        QTemporaryDir folder;
        AppConfig* config = AppConfig::instance();
        const AppConfigValues saved = static_cast<const AppConfigValues&>(*config);
        config->outputRawFilePath = folder.path();
        config->triggerInRecEnable = true;
        config->triggerInEdgeType = QStringLiteral("Rising Edge");
        config->beforeTriggerInSaveTime = kBeforeSeconds;
        config->afterTriggerInSaveTime = kAfterSeconds;
        config->publish();
        Margins m;
        {
            MainWidget window;
            window.show();
            answerCamerasList(QString::fromLatin1(kSerial));
            window.deviceMenu()->actions().at(0)->trigger();
            if (!spinEventLoop([&] { return window.isStreaming(); }, 30000)) {
                state.SkipWithError("the camera did not stream");
                break;
            }
            const auto camera = window.eventCamera();
            std::atomic<uint64_t> streamTime{0};
            const uint32_t probe = camera->addEventsStreamHandleCallback([&](tavrion::Event2D* b, tavrion::Event2D* e) {
                if (e > b) {
                    streamTime.store((e - 1)->timestamp, std::memory_order_relaxed);
                }
            });
            TrFileRecorder* recorder = window.fileRecorder();
            bool failed = false;
            for (int i = 0; i < kEdges && !failed; ++i) {
                // The cache starts again after each save: it holds `before` seconds only after that long.
                QEventLoop wait;
                QTimer::singleShot(static_cast<int>(kBeforeSeconds * 1000 + 300), &wait, &QEventLoop::quit);
                wait.exec();
                const QStringList earlier = QDir(folder.path()).entryList({"*.raw"}, QDir::Files);
                const uint64_t edge = streamTime.load();
                const auto fired = Clock::now();
                std::thread([&] { tavrion::DvsCameraTestAccess::trigger(*camera, tavrion::EventTriggerIn(0, 1, edge)); }).join();
                if (!spinEventLoop([&] { return recorder->isRecording(); }, 10000)) {
                    failed = true;
                    break;
                }
                m.delayMaxMs = std::max(m.delayMaxMs, std::chrono::duration<double, std::milli>(Clock::now() - fired).count());
                if (!spinEventLoop([&] { return !recorder->isRecording(); }, 60000)) {
                    failed = true;
                    break;
                }
                QStringList files = QDir(folder.path()).entryList({"*.raw"}, QDir::Files);
                for (const QString& old : earlier) {
                    files.removeAll(old);
                }
                uint64_t first = 0;
                uint64_t last = 0;
                if (files.size() != 1 || !eventSpan(folder.filePath(files[0]), first, last)) {
                    failed = true;
                    break;
                }
                const double start = (double(first) - (double(edge) - kBeforeSeconds * 1e6)) / 1e6;
                const double end = (double(last) - (double(edge) + kAfterSeconds * 1e6)) / 1e6;
                m.startMin = std::min(m.startMin, start);
                m.startMax = std::max(m.startMax, start);
                m.endMin = std::min(m.endMin, end);
                m.endMax = std::max(m.endMax, end);
            }
            camera->removeEventsStreamHandleCallback(probe);
            if (failed) {
                state.SkipWithError("a timed recording did not start, end or read back");
            }
        }
        static_cast<AppConfigValues&>(*config) = saved;
        config->publish();
        state.counters["start_margin_min_s"] = m.startMin;
        state.counters["start_margin_max_s"] = m.startMax;
        state.counters["end_margin_min_s"] = m.endMin;
        state.counters["end_margin_max_s"] = m.endMax;
        state.counters["edge_to_start_max_ms"] = m.delayMaxMs;
        state.counters["edges"] = kEdges;
    }
}

} // namespace

BENCHMARK(BM_TriggerRecordingMargins)->Iterations(1)->Unit(benchmark::kSecond);
