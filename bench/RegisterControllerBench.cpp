/*
 * Times the register controller on a simulated IMX636 register file. One benchmark replays the
 * stop sequence and both init sequences; the other does a single named field write, with or
 * without the map prefix. Imx636Device builds the simulated file from the IMX636 map, sets its
 * delay scale to 0, and has the controller drive it through a SimulatedRegisterInterface.
 */
#include <benchmark/benchmark.h>

#include <memory>

#include "tavrion/RegisterController.h"
#include "tavrion/RegisterOperationSequences.h"
#include "tavrion/RegisterTables.h"
#include "tavrion/SimulatedRegisterFile.h"

namespace {

using namespace tavrion;

struct Imx636Device {
    Imx636Device()
    {
        file->setDelayScale(0);
    }

    // file is declared before regs, so it already exists when regs' initializer takes it.
    std::shared_ptr<SimulatedRegisterFile> file =
        std::make_shared<SimulatedRegisterFile>(imx636RegisterMap, imx636RegisterMapSize);
    RegisterController regs{std::make_shared<SimulatedRegisterInterface>(file), imx636RegisterMap,
                            imx636RegisterMapSize, imx636RegisterPrefix};
};

// The IMX636 start-up: stop, init A and init B (115 records), delays at scale 0. Items = records.
void BM_RegisterController_Imx636StartupScripts(benchmark::State& state)
{
    Imx636Device device;
    // The records are counted once outside the loop, so items = iterations × records.
    const std::size_t records = imx636StopSequence.size() + imx636InitSequenceA.size() + imx636InitSequenceB.size();
    for (auto _ : state) {
        device.regs.applyRegisterOperationSequence(imx636StopSequence);
        device.regs.applyRegisterOperationSequence(imx636InitSequenceA);
        device.regs.applyRegisterOperationSequence(imx636InitSequenceB);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records));
}
BENCHMARK(BM_RegisterController_Imx636StartupScripts);

// One named field write (read-modify-write under the device lock). Items = writes.
void BM_RegisterController_FieldWrite(benchmark::State& state)
{
    Imx636Device device;
    // Argument 1 uses the full name with the map prefix, argument 0 the short one, so the two runs
    // differ only in name lookup.
    const std::string reg = state.range(0) ? "ORV/IMX636/ro/time_base_ctrl" : "ro/time_base_ctrl";
    const std::string field = "time_base_mode";
    u32 value = 0;
    for (auto _ : state) {
        device.regs.writeRegisterField(reg, field, value);
        // Toggling between 0 and 1 makes every write change the field's value.
        value ^= 1;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) ? "with prefix" : "without prefix");
}
BENCHMARK(BM_RegisterController_FieldWrite)->Arg(0)->Arg(1);

} // namespace
