#include <benchmark/benchmark.h>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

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

// Standard output goes to /dev/null while the loop runs, so the table stays readable.
class DiscardedStdout {
public:
    DiscardedStdout()
    {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::close(null);
        }
    }
    ~DiscardedStdout()
    {
        std::fflush(stdout);
        if (saved_ >= 0) {
            ::dup2(saved_, STDOUT_FILENO);
            ::close(saved_);
        }
    }
    DiscardedStdout(const DiscardedStdout&) = delete;
    DiscardedStdout& operator=(const DiscardedStdout&) = delete;

private:
    int saved_ = -1;
};

// Lines per second that reach the console sink at Info.
void BM_LoggerInfoLine(benchmark::State& state)
{
    auto& logger = tavrion::Logger::Instance();
    logger.setLogLevel(tavrion::Info);
    const DiscardedStdout discard;
    for (auto _ : state) {
        logger.log_(tavrion::Info, __FILE__, __LINE__, "camera %s: %d events in %d us", "SN-0001", 131072, 10000);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoggerInfoLine);

} // namespace
