/*
 * Measures the camera parameter tools against simulated register files. It times getToolInfo for
 * each Imx636, Genx320 and Imx415 tool, and one setParam call for an int, a bool and two enum
 * parameters. Each tool gets its own RegisterController over a SimulatedRegisterInterface, built
 * from the sensor's register table, row count and prefix. The Imx636 and Genx320 files are built
 * from their tables with delays scaled to zero. The Imx415 file starts empty and loads the APS
 * control reset values instead.
 */
#include <functional>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "tavrion/Genx320AntiFlicker.h"
#include "tavrion/Genx320Biases.h"
#include "tavrion/Genx320EventRateControl.h"
#include "tavrion/Genx320EventTrailFilter.h"
#include "tavrion/Genx320ROI.h"
#include "tavrion/Genx320Sync.h"
#include "tavrion/Genx320TriggerIn.h"
#include "tavrion/Imx415ApsCtrl.h"
#include "tavrion/Imx636AntiFlicker.h"
#include "tavrion/Imx636Biases.h"
#include "tavrion/Imx636EventRateControl.h"
#include "tavrion/Imx636EventTrailFilter.h"
#include "tavrion/Imx636ROI.h"
#include "tavrion/Imx636Sync.h"
#include "tavrion/Imx636TriggerIn.h"
#include "tavrion/Interface.h"
#include "tavrion/RegisterTables.h"
#include "tavrion/SimulatedRegisterFile.h"

namespace tavrion {
namespace {

// Each call makes a fresh file, so tools never share register state across benchmarks.
std::shared_ptr<RegisterController> simulatedController(const RegisterInfo* table, u32 rows, const char* prefix)
{
    auto file = std::make_shared<SimulatedRegisterFile>(table, rows);
    file->setDelayScale(0);
    return std::make_shared<RegisterController>(std::make_shared<SimulatedRegisterInterface>(file), table, rows,
                                                prefix);
}

std::shared_ptr<RegisterController> imx636()
{
    return simulatedController(imx636RegisterMap, imx636RegisterMapSize, imx636RegisterPrefix);
}

std::shared_ptr<RegisterController> genx320()
{
    return simulatedController(genx320RegisterMap, genx320RegisterMapSize, genx320RegisterPrefix);
}

// Unlike the other two, this builds the file empty, loads reset values from the APS control table,
// and leaves its delay scale unchanged.
std::shared_ptr<RegisterController> imx415()
{
    auto file = std::make_shared<SimulatedRegisterFile>();
    file->loadControlResetValues(apsCtrlRegisterMap, apsCtrlRegisterMapSize);
    return std::make_shared<RegisterController>(std::make_shared<SimulatedRegisterInterface>(file),
                                                apsCtrlRegisterMap, apsCtrlRegisterMapSize, apsCtrlRegisterPrefix);
}

// make runs once, outside the timed loop, so only getToolInfo is measured. BENCHMARK_CAPTURE
// registers one instance per tool below.
void BM_ToolInfo(benchmark::State& state, const std::function<std::shared_ptr<CameraTool>()>& make)
{
    const auto tool = make();
    for (auto _ : state) {
        benchmark::DoNotOptimize(tool->getToolInfo());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(BM_ToolInfo, Imx636Biases, [] { return std::make_shared<Imx636Biases>(imx636()); });
BENCHMARK_CAPTURE(BM_ToolInfo, Genx320Biases, [] { return std::make_shared<Genx320Biases>(genx320()); });
BENCHMARK_CAPTURE(BM_ToolInfo, Imx636TriggerIn, [] { return std::make_shared<Imx636TriggerIn>(imx636()); });
BENCHMARK_CAPTURE(BM_ToolInfo, Genx320TriggerIn, [] { return std::make_shared<Genx320TriggerIn>(genx320()); });
BENCHMARK_CAPTURE(BM_ToolInfo, Imx636Sync, [] { return std::make_shared<Imx636Sync>(imx636()); });
BENCHMARK_CAPTURE(BM_ToolInfo, Genx320Sync, [] { return std::make_shared<Genx320Sync>(genx320()); });
BENCHMARK_CAPTURE(BM_ToolInfo, Imx636AntiFlicker, [] { return std::make_shared<Imx636AntiFlicker>(imx636()); });
BENCHMARK_CAPTURE(BM_ToolInfo, Genx320AntiFlicker, [] { return std::make_shared<Genx320AntiFlicker>(genx320()); });
BENCHMARK_CAPTURE(BM_ToolInfo, Imx636EventTrailFilter, [] { return std::make_shared<Imx636EventTrailFilter>(imx636()); });
BENCHMARK_CAPTURE(BM_ToolInfo, Genx320EventTrailFilter, [] { return std::make_shared<Genx320EventTrailFilter>(genx320()); });
BENCHMARK_CAPTURE(BM_ToolInfo, Imx636EventRateControl, [] { return std::make_shared<Imx636EventRateControl>(imx636()); });
BENCHMARK_CAPTURE(BM_ToolInfo, Genx320EventRateControl, [] { return std::make_shared<Genx320EventRateControl>(genx320()); });
BENCHMARK_CAPTURE(BM_ToolInfo, Imx636ROI, [] { return std::make_shared<Imx636ROI>(imx636()); });
BENCHMARK_CAPTURE(BM_ToolInfo, Genx320ROI, [] { return std::make_shared<Genx320ROI>(genx320()); });
BENCHMARK_CAPTURE(BM_ToolInfo, Imx415ApsCtrl, [] { return std::make_shared<Imx415ApsCtrl>(imx415()); });

// One parameter set through the tool and the controller into the simulated device.
void BM_ToolSetInt(benchmark::State& state)
{
    Imx636Biases tool(imx636());
    int value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tool.setParam("bias_diff_on", value));
        // Cycles through 0 to 255, so consecutive sets never repeat a value; & 0xFF wraps 256 back
        // to 0.
        value = (value + 1) & 0xFF;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ToolSetInt);

void BM_ToolSetBool(benchmark::State& state)
{
    Imx636EventRateControl tool(imx636());
    bool value = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tool.setParam("enable", value));
        // Alternates, so consecutive sets never repeat a value.
        value = !value;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ToolSetBool);

void BM_ToolSetEnum(benchmark::State& state)
{
    Imx636AntiFlicker tool(imx636());
    // The option strings are built before the loop, so no string is constructed in the timed part.
    const std::string options[2] = {"drop_flicker", "keep_flicker"};
    unsigned i = 0;
    for (auto _ : state) {
        // i++ & 1 alternates between the two option names.
        benchmark::DoNotOptimize(tool.setParam("filter_mode", options[i++ & 1U]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ToolSetEnum);

void BM_ToolSetSyncMode(benchmark::State& state)
{
    Imx636Sync tool(imx636());
    const std::string options[3] = {"standalone", "master", "slave"};
    unsigned i = 0;
    for (auto _ : state) {
        // Cycles through the three modes in order.
        benchmark::DoNotOptimize(tool.setParam("mode", options[i++ % 3]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ToolSetSyncMode);

} // namespace
} // namespace tavrion
