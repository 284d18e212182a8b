// What the operator waits on in the dialogs, on the simulated devices:
// - discovery: from the Ethernet dialog's construction to its filled list and "Refresh completed!",
//   with the default simulated set and with 32 Ethernet cameras (p99 <= 200 ms), while the GUI
//   heartbeat shows no gap over 50 ms;
// - Config: from the click to its tip on the simulated camera (<= 50 ms);
// - opening: each of the five dialogs from construction to its first shown frame (<= 100 ms).
#include "GuiHeartbeat.h"
#include "LatencySamples.h"
#include "ShowCameraInfoUI.h"
#include "SpinEventLoop.h"
#include "TrCutRawFile.h"
#include "TrEthCameraConfigTool.h"
#include "TrExportVideoUI.h"
#include "TrGeneralSetting.h"

#include "tavrion/Simulation.h"

#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

tavrion::sim::DeviceIdentity ethCamera(int n)
{
    tavrion::sim::DeviceIdentity id;
    id.serial = "BENCH-ETH-" + std::to_string(n);
    id.product = "Varnel";
    id.manufacturer = "Tavrion";
    id.vendorId = 0x04B5;
    id.productId = 0x0001;
    id.firmwareVersion = "2.0.1";
    id.cameraIp = "192.168.1." + std::to_string(10 + n);
    id.localIp = "192.168.1.2";
    id.subnetMask = "255.255.255.0";
    id.gateway = "192.168.1.1";
    return id;
}

// The simulated set of a benchmark, emptied again when it ends. Returns how many Ethernet
// cameras a discovery finds.
struct SimulatedSet {
    explicit SimulatedSet(int ethCameras)
    {
        tavrion::sim::reset();
        if (ethCameras == 0) {
            tavrion::sim::addDefaultDevices();
        }
        for (int n = 0; n < ethCameras; ++n) {
            tavrion::sim::addEthCamera(ethCamera(n));
        }
    }
    ~SimulatedSet() { tavrion::sim::reset(); }
    static int ethernetCount()
    {
        int count = 0;
        for (const auto& device : tavrion::sim::devices()) {
            count += device->kind() == tavrion::sim::DeviceKind::Ethernet ? 1 : 0;
        }
        return count;
    }
};

// Notes when a widget's first frame is out: a paint event reaches the filter before the widget is
// drawn, so a zero timer posted then runs once it has been painted and flushed.
class FirstFrame : public QObject {
public:
    explicit FirstFrame(QWidget* widget) { widget->installEventFilter(this); }
    bool shown() const { return shown_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !posted_) {
            posted_ = true;
            QTimer::singleShot(0, this, [this] { shown_ = true; });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool posted_ = false;
    bool shown_ = false;
};

// One dialog's discovery, from its construction; the reason when no tip came or the list is short.
const char* discover(int expectedRows, std::unique_ptr<TrEthCameraConfigTool>& dialog)
{
    bool tip = false;
    dialog = std::make_unique<TrEthCameraConfigTool>();
    // Disconnected before this frame goes: the dialog may outlive it and tip again.
    const auto connection = QObject::connect(dialog.get(), &TrEthCameraConfigTool::signalShowLeftBottomTips,
                                             dialog.get(), [&tip] { tip = true; });
    dialog->show();
    const bool tipped = spinEventLoop([&] { return tip; }, 30000);
    QObject::disconnect(connection);
    if (!tipped) {
        return "no tip";
    }
    if (dialog->findChild<QListWidget*>("listWidget_cameras")->count() != expectedRows) {
        return "the list lacks cameras";
    }
    return nullptr;
}

// 0: the default simulated set; 32: that many Ethernet cameras.
void BM_EthDialogDiscovery(benchmark::State& state)
{
    const SimulatedSet set(int(state.range(0)));
    const int expected = SimulatedSet::ethernetCount();
    LatencySamples samples;
    GuiHeartbeat heartbeat;
    for (auto _ : state) {
        std::unique_ptr<TrEthCameraConfigTool> dialog;
        heartbeat.resume();
        samples.start();
        const char* fault = discover(expected, dialog);
        samples.stop(state);
        // The close waits for the worker, which the dialog allows; it is not part of the discovery.
        heartbeat.pause();
        if (fault != nullptr) {
            state.SkipWithError(fault);
            return;
        }
    }
    samples.report(state);
    heartbeat.report(state);
    state.counters["cameras"] = expected;
    state.SetLabel(state.range(0) ? std::to_string(state.range(0)) + " Ethernet cameras" : "default set");
}
BENCHMARK(BM_EthDialogDiscovery)->Arg(0)->Arg(32)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

// A new address on the listed camera, alternating so that each Config changes it.
void BM_EthDialogConfig(benchmark::State& state)
{
    const SimulatedSet set(1);
    std::unique_ptr<TrEthCameraConfigTool> dialog;
    if (const char* fault = discover(1, dialog)) {
        state.SkipWithError(fault);
        return;
    }
    auto* ip = dialog->findChild<QLineEdit*>("le_ip");
    auto* config = dialog->findChild<QPushButton*>("pb_config");
    QString tip;
    QObject::connect(dialog.get(), &TrEthCameraConfigTool::signalShowLeftBottomTips, dialog.get(),
                     [&tip](const QString& text) { tip = text; });
    LatencySamples samples;
    int n = 0;
    for (auto _ : state) {
        ip->setText(QStringLiteral("192.168.1.%1").arg(20 + (n++ & 1)));
        tip.clear();
        samples.start();
        config->click();
        spinEventLoop([&] { return !tip.isEmpty(); }, 5000);
        samples.stop(state);
        if (tip != QStringLiteral("Configuration successful!")) {
            state.SkipWithError("Config did not succeed");
            return;
        }
    }
    samples.report(state);
}
BENCHMARK(BM_EthDialogConfig)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

std::unique_ptr<QDialog> makeDialog(int which)
{
    switch (which) {
    case 0: {
        auto dialog = std::make_unique<ShowCameraInfoUI>();
        tavrion::CameraDescription description;
        description.product = "Kelvra";
        description.manufacturer = "Tavrion";
        description.serial = "SIMKV-0001";
        dialog->setCameraInfo(description, "Kelvra_V1.7.2");
        return dialog;
    }
    case 1:
        return std::make_unique<TrGeneralSetting>();
    case 2:
        return std::make_unique<TrExportVideoUI>();
    case 3:
        return std::make_unique<TrCutRawFile>();
    default:
        return std::make_unique<TrEthCameraConfigTool>();
    }
}

// 0 "Camera Info", 1 "General Settings", 2 "Export a video", 3 "Cut Recording", 4 "Eth Camera Config".
void BM_DialogOpenToFirstFrame(benchmark::State& state)
{
    const SimulatedSet set(0);
    LatencySamples samples;
    for (auto _ : state) {
        samples.start();
        std::unique_ptr<QDialog> dialog = makeDialog(int(state.range(0)));
        FirstFrame frame(dialog.get());
        dialog->show();
        const bool shown = spinEventLoop([&] { return frame.shown(); }, 5000);
        samples.stop(state);
        if (!shown) {
            state.SkipWithError("no frame shown");
            return;
        }
        dialog.reset();
    }
    samples.report(state);
    static const char* const labels[] = {"Camera Info", "General Settings", "Export a video", "Cut Recording",
                                         "Eth Camera Config"};
    state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(BM_DialogOpenToFirstFrame)->DenseRange(0, 4)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
