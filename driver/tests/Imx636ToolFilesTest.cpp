/*
 * Tests saving the settings of an IMX636 event camera's seven tools to a JSON file and loading
 * them back onto a simulated register device. A fresh export must match a fixed text. A load of an
 * export must change no register. A failed device read must leave the value out of the file. Key
 * order in a file must not matter, and tools missing from the camera are skipped. The last test
 * runs sets, gets and exports of one camera on three threads at once.
 */
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FileText.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "ToolMapCamera.h"
#include "ToolTestDevice.h"
#include "tavrion/CameraConfigParams.h"
#include "tavrion/Imx415ApsCtrl.h"
#include "tavrion/Imx636AntiFlicker.h"
#include "tavrion/Imx636Biases.h"
#include "tavrion/Imx636EventRateControl.h"
#include "tavrion/Imx636EventTrailFilter.h"
#include "tavrion/Imx636ROI.h"
#include "tavrion/Imx636Sync.h"
#include "tavrion/Imx636TriggerIn.h"
#include "tavrion/RegisterTables.h"

namespace tavrion {
namespace {

using testing::LogCapture;
using testing::TempDir;
using testing::ToolTestDevice;
using testing::readFile;
using testing::writeFile;

// The same unit string goes to every export and load.
constexpr const char* kUnit = "src/camera/DvsCamera";

// The seven tools of an IMX636 event camera on one simulated device, created in the cameras' order.
class Imx636Camera : public testing::ToolMapCamera {
public:
    // Every tool shares one simulated device's controller, so a value set through one tool shows
    // up in the registers read back below.
    Imx636Camera() : device(ToolTestDevice::Imx636)
    {
        add(std::make_shared<Imx636Biases>(device.controller));
        add(std::make_shared<Imx636TriggerIn>(device.controller));
        add(std::make_shared<Imx636AntiFlicker>(device.controller));
        add(std::make_shared<Imx636EventRateControl>(device.controller));
        add(std::make_shared<Imx636EventTrailFilter>(device.controller));
        add(std::make_shared<Imx636ROI>(device.controller));
        add(std::make_shared<Imx636Sync>(device.controller));
    }

    bool exportTo(const std::string& path) { return exportCameraConfigParams(cameraToolAccess(*this), path, kUnit); }
    bool load(const std::string& path) { return loadCameraConfigParams(cameraToolAccess(*this), path, kUnit); }

    // Every register the sensor table names, as the device holds it.
    std::map<u32, u32> registers() const
    {
        std::map<u32, u32> values;
        for (u32 i = 0; i < imx636RegisterMapSize; ++i) {
            // Only table entries of kind 0 are read, using value1 as the register address. The
            // trigger-in control register is added on its own below.
            if (imx636RegisterMap[i].kind == 0) {
                values[imx636RegisterMap[i].value1] = device.file->peek(imx636RegisterMap[i].value1);
            }
        }
        values[kCameraTriggerInControl] = device.file->peek(kCameraTriggerInControl);
        return values;
    }

    ToolTestDevice device;
};

// Tools appear in name order, with keys sorted inside each tool, four-space indent and no newline
// at the end.
TEST(Imx636ToolFiles, AFreshDeviceExportsEveryToolInNameOrder)
{
    TempDir dir;
    Imx636Camera camera;
    const auto path = dir.file("imx636.json");
    ASSERT_TRUE(camera.exportTo(path));

    const std::string expected = R"({
    "AntiFlicker": {
        "afk_enable": true,
        "duty_cycle": 50.0,
        "filter_mode": "drop_flicker",
        "max_cutoff_period": 156,
        "min_cutoff_period": 15
    },
    "Biases": {
        "bias_diff": 77,
        "bias_diff_off": 0,
        "bias_diff_on": 0,
        "bias_fo": 0,
        "bias_hpf": 0,
        "bias_refr": 20
    },
    "EventRateControl": {
        "enable": false,
        "max_event_rate": 128
    },
    "EventTrailFilter": {
        "enable": false,
        "threshold": 10000,
        "type": "stc"
    },
    "ROI": {
        "enable": false,
        "mode": "roi",
        "x": 0,
        "x_width": 1280,
        "y": 0,
        "y_height": 720
    },
    "Sync": {
        "mode": "standalone"
    },
    "TriggerIn": {
        "enable": false
    }
})";
    EXPECT_EQ(readFile(path), expected);
}

TEST(Imx636ToolFiles, AnExportLoadsBackWithTrueAndChangesNothing)
{
    TempDir dir;
    Imx636Camera camera;
    ASSERT_TRUE(camera.tools[ToolType::Biases]->setParam("bias_diff_on", 90));
    ASSERT_TRUE(camera.tools[ToolType::AntiFlicker]->setParam("duty_cycle", 12.5F));
    ASSERT_TRUE(camera.tools[ToolType::EventTrailFilter]->setParam("type", "trail"));
    ASSERT_TRUE(camera.tools[ToolType::ROI]->setParam("x", 1000));
    ASSERT_TRUE(camera.tools[ToolType::Sync]->setParam("mode", "slave"));
    const auto path = dir.file("imx636.json");
    ASSERT_TRUE(camera.exportTo(path));
    const auto registers = camera.registers();

    LogCapture log;
    EXPECT_TRUE(camera.load(path));
    EXPECT_EQ(camera.registers(), registers);
    // A load calls a set for each of the 24 values in the file: 5 AntiFlicker, 6 Biases, 2
    // EventRateControl, 3 EventTrailFilter, 6 ROI, 1 Sync and 1 TriggerIn.
    EXPECT_EQ(log.linesWith("] Set ").size(), 24U);
    EXPECT_TRUE(log.linesWith("[error]").empty());

    // Into a fresh camera, the file rebuilds the same values.
    Imx636Camera other;
    // Loading into a fresh camera and exporting again must give byte-identical text, so no value
    // depends on the earlier state.
    EXPECT_TRUE(other.load(path));
    const auto again = dir.file("again.json");
    ASSERT_TRUE(other.exportTo(again));
    EXPECT_EQ(readFile(again), readFile(path));
}

TEST(Imx636ToolFiles, AFailedDeviceReadIsLeftOutNotWrittenAsZero)
{
    TempDir dir;
    Imx636Camera camera;
    const auto path = dir.file("imx636.json");
    // From here on every device read fails, so any value that needs a read cannot be exported.
    camera.device.file->injectFailure(SimulatedRegisterFile::FailReads);

    LogCapture log;
    EXPECT_FALSE(camera.exportTo(path));
    const auto text = readFile(path);
    // The bias values come from the device, so none appear. The export reports false yet still
    // writes the file.
    EXPECT_EQ(text.find("bias_"), std::string::npos);
    // Values kept in the tools are still written.
    EXPECT_NE(text.find("\"x_width\": 1280"), std::string::npos);
    EXPECT_NE(text.find("\"type\": \"stc\""), std::string::npos);
    // Exactly one log line names the failed read of Biases.bias_diff.
    EXPECT_EQ(log.linesWith("Failed to read Biases.bias_diff,").size(), 1U);
}

// The same ROI window written with its keys in three orders must leave the same registers.
TEST(Imx636ToolFiles, ARoiFileAppliesTheSameWindowInAnyKeyOrder)
{
    const std::vector<std::string> files = {
        R"({"ROI": {"enable": true, "x": 640, "x_width": 1280, "y": 10, "y_height": 20}})",
        R"({"ROI": {"y_height": 20, "x_width": 1280, "y": 10, "x": 640, "enable": true}})",
        R"({"ROI": {"x_width": 1280, "enable": true, "y_height": 20, "x": 640, "y": 10}})",
    };
    std::map<u32, u32> first;
    for (const auto& text : files) {
        TempDir dir;
        Imx636Camera camera;
        writeFile(dir.file("roi.json"), text);
        ASSERT_TRUE(camera.load(dir.file("roi.json"))) << text;
        const auto registers = camera.registers();
        if (first.empty()) {
            first = registers;
            // The first file's register state is also pinned at three effective ROI fields.
            EXPECT_EQ(camera.device.field("roi/td_roi_x19", "effective"), 0xFFFFFFFFU);
            EXPECT_EQ(camera.device.field("roi/td_roi_x20", "effective"), 0U);
            EXPECT_EQ(camera.device.field("roi/td_roi_x39", "effective"), 0U);
        }
        EXPECT_EQ(registers, first) << text;
    }
}

TEST(Imx636ToolFiles, ACombinedCameraLoadsAnEventCameraFileWithoutItsSync)
{
    TempDir dir;
    Imx636Camera eventCamera;
    const auto path = dir.file("dvs.json");
    ASSERT_TRUE(eventCamera.exportTo(path));

    Imx636Camera combined;
    // Removing Sync and TriggerIn leaves a camera without them. Loading the event camera's file
    // must still succeed and log one skip line for each missing tool.
    combined.tools.erase(ToolType::Sync);
    combined.tools.erase(ToolType::TriggerIn);
    LogCapture log;
    EXPECT_TRUE(combined.load(path));
    EXPECT_EQ(log.linesWith("Tool not found: Sync, skipping...").size(), 1U);
    EXPECT_EQ(log.linesWith("Tool not found: TriggerIn, skipping...").size(), 1U);
}

// A panel sets values on the GUI thread while the combined camera reads the exposure on its
// acquisition thread and an export runs: no data race, no torn value, every call answers.
TEST(ToolStress, ConcurrentSetsGetsAndExportsOfOneCamera)
{
    TempDir dir;
    Imx636Camera camera;
    ToolTestDevice frame(ToolTestDevice::Imx415);
    auto aps = std::make_shared<Imx415ApsCtrl>(frame.controller);
    // The frame tool runs on its own simulated IMX415 device but sits in the same tool map, so
    // exports include it too.
    camera.tools[ToolType::ApsCtrl] = aps;
    auto erc = std::dynamic_pointer_cast<Imx636EventRateControl>(camera.tools[ToolType::EventRateControl]);
    auto afk = camera.tools[ToolType::AntiFlicker];
    auto etf = camera.tools[ToolType::EventTrailFilter];

    IntParameterInfo exposureInfo;
    ASSERT_TRUE(aps->getParamInfo("exposure_time", exposureInfo));

    constexpr int kRounds = 300;
    std::atomic<bool> failed{false};
    std::atomic<int> exports{0};
    std::thread setter([&] {
        for (int i = 0; i < kRounds; ++i) {
            // The values alternate between two valid choices and stop the setter's chain at the
            // first failure. The rate i % 40 stays below 40, so it fits both the 40 and the 320
            // limit.
            const bool ok = afk->setParam("filter_mode", i % 2 == 0 ? "keep_flicker" : "drop_flicker") &&
                            etf->setParam("type", i % 2 == 0 ? "trail" : "stc") &&
                            exposureInfo.setter(1000 + i) && erc->setParam("max_event_rate", i % 40);
            erc->setMaxLimitEventRate(i % 2 == 0 ? 40 : 320);
            failed = failed || !ok;
        }
    });
    std::thread getter([&] {
        for (int i = 0; i < kRounds; ++i) {
            std::string mode;
            std::string type;
            int exposure = 0;
            const bool ok = afk->getParam("filter_mode", mode) && etf->getParam("type", type) &&
                            aps->getParam("exposure_time", exposure);
            // Any answer other than one of the two set values, or an exposure below 1 (set values
            // start at 1000), counts as a torn read.
            failed = failed || !ok || (mode != "keep_flicker" && mode != "drop_flicker") ||
                     (type != "stc" && type != "trail") || exposure < 1;
        }
    });
    // Twenty exports alternate between two files while the other threads run, and all of them must
    // succeed.
    std::thread exporter([&] {
        for (int i = 0; i < 20; ++i) {
            const auto path = dir.file("stress" + std::to_string(i % 2) + ".json");
            if (exportCameraConfigParams(cameraToolAccess(camera), path, kUnit)) {
                ++exports;
            }
        }
    });
    setter.join();
    getter.join();
    exporter.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(exports, 20);
}

} // namespace
} // namespace tavrion
