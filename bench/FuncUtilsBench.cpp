/*
 * Times convertEndian over a 1 MiB buffer filled with a byte ramp, converting the same buffer in
 * place on every pass.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "tavrion/FuncUtils.h"

namespace {

// Runs on every buffer of the combined camera's stream.
void BM_ConvertEndian(benchmark::State& state)
{
    std::vector<tavrion::u8> buffer(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        buffer[i] = static_cast<tavrion::u8>(i);
    }
    for (auto _ : state) {
        tavrion::convertEndian(buffer);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    // Bytes per second come from the range argument, 1 << 20 bytes per iteration.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ConvertEndian)->Arg(1 << 20);

} // namespace
