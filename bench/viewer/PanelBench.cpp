// The DVS panel's costs on a simulated IMX636 camera: one row change (the tool's setter through the
// simulated device, then the synced rewrite of the current file holding the camera's full export,
// waited for), the same change as the GUI thread pays it (the rewrite left to the panel's writer
// thread), the rewrite alone, a refresh that changes nothing, a Load that changes every row, and a
// slider dragged through 100 values in the main window while its live view runs at 20 million
// events/s (the GUI heartbeat's longest gap, target <= 50 ms).
#include "AppConfig.h"
#include "CamerasListAnswer.h"
#include "DesktopHooks.h"
#include "GuiHeartbeat.h"
#include "LiveCamera.h"
#include "MainWidget.h"
#include "SettingBaseWithLineEdit.h"
#include "SettingItemBox.h"
#include "SidebarDvsSettingUI.h"
#include "SpinEventLoop.h"
#include "TrLineEditBase.h"
#include "UpdateJsonValue.h"

#include "tavrion/DvsCameraManager.h"
#include "tavrion/Simulation.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

using tavrion::ToolType;
namespace sim = tavrion::sim;

namespace {

struct PanelOnCamera {
    PanelOnCamera()
    {
        tavrion::sim::reset();
        tavrion::sim::setDelayScale(0);
        tavrion::sim::addDefaultDevices();
        manager.getCameraDescs();
        camera = manager.openCamera("SIMK4-0001");
        if (!camera) {
            return;
        }
        config = AppConfig::instance();
        saved = config->dvsCameraCurrentConfigPath;
        current = dir.filePath("current.json");
        config->dvsCameraCurrentConfigPath = current;
        camera->exportCameraConfigParams(current.toStdString());
        panel = std::make_unique<SidebarDvsSettingUI>();
        panel->setCamera(camera);
        panel->setBiasesToolUI(camera->getTool(ToolType::Biases));
        panel->setTriggerInToolUI(camera->getTool(ToolType::TriggerIn));
        panel->setAntiFlickerToolUI(camera->getTool(ToolType::AntiFlicker));
        panel->setEventRateControlToolUI(camera->getTool(ToolType::EventRateControl));
        panel->setEventTrailFilterToolUI(camera->getTool(ToolType::EventTrailFilter));
        panel->setROIToolUI(camera->getTool(ToolType::ROI));
    }
    ~PanelOnCamera()
    {
        panel.reset();
        camera.reset();
        if (config != nullptr) {
            config->dvsCameraCurrentConfigPath = saved;
        }
        tavrion::sim::reset();
    }
    QLineEdit* field(ToolType type, const std::string& name) const
    {
        for (auto* row : panel->box(type)->findChildren<SettingBaseWithLineEdit*>()) {
            if (row->key() == name) {
                return row->findChild<TrLineEditBase*>("le_tr_line_edit");
            }
        }
        return nullptr;
    }

    tavrion::DvsCameraManager manager;
    std::shared_ptr<tavrion::DvsCamera> camera;
    QTemporaryDir dir;
    AppConfig* config = nullptr;
    QString saved;
    QString current;
    std::unique_ptr<SidebarDvsSettingUI> panel;
};

void writerCounters(benchmark::State& state, const ParamFileWriter& writer)
{
    const ParamFileWriter::Figures figures = writer.figures();
    state.counters["file_updates"] = figures.updates;
    state.counters["file_writes"] = figures.writes;
    state.counters["writer_longest_write_ms"] = figures.longestWriteMs;
    state.counters["writer_deepest_queue"] = figures.deepestQueue;
}

// Changes of the event-rate row; `waitForFile`: each until its value is in the file.
void rowChanges(benchmark::State& state, bool waitForFile)
{
    PanelOnCamera p;
    QLineEdit* rate = p.camera ? p.field(ToolType::EventRateControl, "max_event_rate") : nullptr;
    if (rate == nullptr) {
        state.SkipWithError("no simulated camera or no event-rate row");
        return;
    }
    ParamFileWriter& writer = p.panel->paramFileWriter();
    int value = 100;
    for (auto _ : state) {
        value = value == 100 ? 101 : 100;
        rate->setText(QString::number(value));
        if (waitForFile) {
            writer.flush();
        }
    }
    writer.flush();
    state.SetItemsProcessed(state.iterations()); // changes per second
    writerCounters(state, writer);
}

// A change until its value is in the file: the tool, then the writer's rewrite waited for.
void BM_PanelRowChange(benchmark::State& state)
{
    rowChanges(state, true);
}
BENCHMARK(BM_PanelRowChange)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same changes as the GUI thread pays them: the rewrites go on behind on the writer's thread,
// which writes what queued up meanwhile together.
void BM_PanelRowChangeGuiThreadOnly(benchmark::State& state)
{
    rowChanges(state, false);
}
BENCHMARK(BM_PanelRowChangeGuiThreadOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PanelRowChangeFileRewriteOnly(benchmark::State& state)
{
    PanelOnCamera p;
    if (!p.camera) {
        state.SkipWithError("no simulated camera");
        return;
    }
    int value = 100;
    for (auto _ : state) {
        value = value == 100 ? 101 : 100;
        benchmark::DoNotOptimize(updateJsonValue(p.current, "EventRateControl", "max_event_rate", QVariant(value)));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PanelRowChangeFileRewriteOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tool's part of a row change: the setter through the simulated device alone.
void BM_PanelRowChangeToolOnly(benchmark::State& state)
{
    PanelOnCamera p;
    if (!p.camera) {
        state.SkipWithError("no simulated camera");
        return;
    }
    auto tool = p.camera->getTool(ToolType::EventRateControl);
    int value = 100;
    for (auto _ : state) {
        value = value == 100 ? 101 : 100;
        benchmark::DoNotOptimize(tool->setParam("max_event_rate", value));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PanelRowChangeToolOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PanelRefreshUnchanged(benchmark::State& state)
{
    PanelOnCamera p;
    if (!p.camera) {
        state.SkipWithError("no simulated camera");
        return;
    }
    for (auto _ : state) {
        p.panel->slotRefreshConfig();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PanelRefreshUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two files that differ in every number and switch the camera takes; each Load flips between them.
void BM_PanelLoadChangingEveryRow(benchmark::State& state)
{
    PanelOnCamera p;
    if (!p.camera) {
        state.SkipWithError("no simulated camera");
        return;
    }
    const QString first = p.dir.filePath("first.json");
    const QString second = p.dir.filePath("second.json");
    p.camera->exportCameraConfigParams(first.toStdString());
    for (const auto& info : p.camera->getAllToolsInfo()) {
        auto tool = p.camera->getTool(info.type);
        for (const auto& [name, basic] : tool->getAllParamInfo()) {
            if (basic.type == tavrion::ToolParameterType::Int) {
                tavrion::IntParameterInfo range;
                int v = 0;
                if (tool->getParamInfo(name, range) && tool->getParam(name, v)) {
                    tool->setParam(name, v < range.max ? v + 1 : v - 1);
                }
            } else if (basic.type == tavrion::ToolParameterType::Bool) {
                bool on = false;
                if (tool->getParam(name, on)) {
                    tool->setParam(name, !on);
                }
            }
        }
    }
    p.camera->exportCameraConfigParams(second.toStdString());
    const DesktopHooks savedHooks = DesktopHooks::current();
    bool flip = false;
    DesktopHooks::current().openFileName = [&](QWidget*, const QString&, const QString&, const QString&) {
        flip = !flip;
        return flip ? first : second;
    };
    for (auto _ : state) {
        p.panel->slotLoadConfig(); // the load, then a refresh that changes every row
    }
    DesktopHooks::current() = savedHooks;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PanelLoadChangingEveryRow)->Unit(benchmark::kMillisecond)->UseRealTime();

// The GUI thread's own event loop for `ms`.
void runEventLoopFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    spinEventLoop([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

// The operator drags the slider strip of "bias_diff_on" through 100 values while the live view of
// a replayed 20 million events/s stream runs: each value is a setter through the simulated device
// on the GUI thread and a synced rewrite of the current file (the shipped full file) on the panel's
// writer thread. The drag goes as fast as the GUI thread takes it, one turn of the event loop per
// value. The writer's figures count from the window's start; writer_drain_ms is how long after
// the drag's last value the file held it.
void BM_PanelSliderDragWhileLive(benchmark::State& state)
{
    constexpr int kValues = 100;
    const char* const serial = "PANEL-LIVE";
    for (auto _ : state) {
        const auto device = addLiveCamera(serial, 20'000'000, true);
        AppConfig* config = AppConfig::instance();
        QTemporaryDir dir;
        // The operator's file and the registry come back however the run ends (after the window).
        struct Restore {
            AppConfig* config;
            QString path;
            ~Restore()
            {
                config->dvsCameraCurrentConfigPath = path;
                sim::reset();
            }
        } restore{config, config->dvsCameraCurrentConfigPath};
        const QString current = dir.filePath("dvs_default_config.json");
        if (!QFile::copy(config->dvsDefaultConfigPath, current)) {
            state.SkipWithError("no shipped parameter file beside the program");
            break;
        }
        QFile::setPermissions(current, QFile::ReadOwner | QFile::WriteOwner);
        config->dvsCameraCurrentConfigPath = current;
        {
            MainWidget window;
            window.resize(1600, 1000);
            window.show();
            answerCamerasList(serial);
            window.deviceMenu()->actions().at(0)->trigger();
            if (!spinEventLoop([&] { return window.isStreaming(); }, 30000)) {
                state.SkipWithError("the camera did not stream");
                break;
            }
            // The DVS panel shown, its Biases box open.
            if (!window.dvsSettingPanel()->isVisible()) {
                window.findChild<QPushButton*>("pb_fold_dvs_setting")->click();
            }
            SettingItemBox* biases = window.dvsSettingPanel()->box(ToolType::Biases);
            SettingBaseWithLineEdit* row = nullptr;
            if (biases != nullptr) {
                biases->setFold(false);
                for (auto* r : biases->findChildren<SettingBaseWithLineEdit*>()) {
                    row = r->key() == "bias_diff_on" ? r : row;
                }
            }
            auto* slider = row != nullptr ? row->findChild<QSlider*>("horizontalSlider") : nullptr;
            if (slider == nullptr) {
                state.SkipWithError("no bias_diff_on row");
                break;
            }
            runEventLoopFor(1000); // settle
            {
                // The live view alone, for comparison.
                GuiHeartbeat idle;
                runEventLoopFor(1000);
                idle.report(state);
                for (const char* name : {"gap_max_ms", "gap_p99_ms"}) {
                    state.counters[std::string("live_only_") + name] = state.counters[name];
                    state.counters.erase(name);
                }
            }
            const sim::StreamTruth before = device->truth();
            GuiHeartbeat heartbeat;
            runEventLoopFor(100);
            slider->setSliderDown(true);
            // Where the time goes: the change itself (the tool, the rewrite queued) against the rest
            // of the turn.
            double longestChangeMs = 0;
            double longestTurnMs = 0;
            const auto begin = std::chrono::steady_clock::now();
            for (int i = 1; i <= kValues; ++i) {
                const auto t0 = std::chrono::steady_clock::now();
                slider->setSliderPosition(100 + i);
                const auto t1 = std::chrono::steady_clock::now();
                QCoreApplication::processEvents();
                const auto t2 = std::chrono::steady_clock::now();
                longestChangeMs = std::max(longestChangeMs, std::chrono::duration<double, std::milli>(t1 - t0).count());
                longestTurnMs = std::max(longestTurnMs, std::chrono::duration<double, std::milli>(t2 - t1).count());
            }
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            const auto dragEnd = std::chrono::steady_clock::now();
            slider->setSliderDown(false);
            // The benchmark's own wait for the file, which the program never does: not watched.
            heartbeat.pause();
            window.dvsSettingPanel()->paramFileWriter().flush();
            state.counters["writer_drain_ms"] =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - dragEnd).count();
            heartbeat.resume();
            runEventLoopFor(100);
            heartbeat.report(state);
            writerCounters(state, window.dvsSettingPanel()->paramFileWriter());
            const sim::StreamTruth after = device->truth();
            state.counters["changes_per_s"] = double(kValues) / seconds;
            state.counters["ring_drops"] = double(after.ringDrops - before.ringDrops);
            state.counters["change_max_ms"] = longestChangeMs;
            state.counters["rest_of_turn_max_ms"] = longestTurnMs;
            // The drag's last value reached the camera and the file.
            int held = -1;
            window.eventCamera()->getTool(ToolType::Biases)->getParam("bias_diff_on", held);
            state.counters["camera_last_value"] = double(held);
            QFile written(current);
            const QJsonObject file =
                written.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(written.readAll()).object() : QJsonObject();
            state.counters["file_last_value"] = file["Biases"].toObject()["bias_diff_on"].toDouble(-1);
            state.SetIterationTime(seconds);
        }
    }
}
BENCHMARK(BM_PanelSliderDragWhileLive)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
