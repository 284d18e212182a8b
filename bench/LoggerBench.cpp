#include <benchmark/benchmark.h>

#include "tavrion/Logger.h"

namespace {

// A message below the level must cost no more than a comparison.
void BM_LoggerDroppedCall(benchmark::State& state)
{
    auto& logger = tavrion::Logger::Instance();
    logger.setLogLevel(tavrion::Info);
    for (auto _ : state) {
        logger.log_(tavrion::Debug, __FILE__, __LINE__, "dropped %d", 42);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoggerDroppedCall);

} // namespace
