// The DVS panel's costs on a simulated IMX636 camera: one row change (the tool's setter through the
// simulated device, then the synced rewrite of the current file holding the camera's full export),
// the rewrite alone, a refresh that changes nothing, and a Load that changes every row.
#include "AppConfig.h"
#include "DesktopHooks.h"
#include "SettingBaseWithLineEdit.h"
#include "SettingItemBox.h"
#include "SidebarDvsSettingUI.h"
#include "TrLineEditBase.h"
#include "UpdateJsonValue.h"

#include "tavrion/DvsCameraManager.h"
#include "tavrion/Simulation.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using tavrion::ToolType;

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

void BM_PanelRowChange(benchmark::State& state)
{
    PanelOnCamera p;
    QLineEdit* rate = p.camera ? p.field(ToolType::EventRateControl, "max_event_rate") : nullptr;
    if (rate == nullptr) {
        state.SkipWithError("no simulated camera or no event-rate row");
        return;
    }
    int value = 100;
    for (auto _ : state) {
        value = value == 100 ? 101 : 100;
        rate->setText(QString::number(value));
    }
    state.SetItemsProcessed(state.iterations()); // changes per second
}
BENCHMARK(BM_PanelRowChange)->Unit(benchmark::kMillisecond)->UseRealTime();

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

} // namespace
