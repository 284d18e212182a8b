/*
 * Times one acquire and release of an event-buffer vector through a static pool of 64, once on a
 * single thread and once on four threads sharing the pool.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "tavrion/TrObjectPool.h"

namespace {

using Events = std::vector<tavrion::Event2D>;

tavrion::TrObjectPool<Events>& sharedPool()
{
    static const auto pool = tavrion::TrObjectPoolFactory::createUniqueTrObjectPool<Events>(64);
    return *pool;
}

// One acquire and its release through the exported event-buffer pool.
void BM_PoolRoundTrip(benchmark::State& state)
{
    auto& pool = sharedPool();
    for (auto _ : state) {
        // The buffer is released when it goes out of scope at the end of each pass.
        auto buffer = pool.acquire();
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PoolRoundTrip);
BENCHMARK(BM_PoolRoundTrip)->Threads(4)->UseRealTime();

} // namespace
