// Start-up as the operator waits for it: from process start to the splash's first paint, and
// from the splash's close to the main window's first paint (the splash's own 2000 ms are left
// out: the probe closes it once painted). Every repetition starts the program afresh in a new
// home, so the font database, the resources and the settings load cold.
#include "StartupProbe.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

void BM_StartupToFirstPaint(benchmark::State& state)
{
    const QString program = QCoreApplication::applicationDirPath() + "/Tavscope";
    if (!QFileInfo(program).isExecutable()) {
        state.SkipWithError("Tavscope is not built beside the benchmarks");
        return;
    }
    double splashSeconds = 0;
    double mainSeconds = 0;
    for (auto _ : state) {
        QTemporaryDir home;
        QProcess child;
        child.setProcessEnvironment(StartupProbe::homeEnvironment(home.path()));
        const int64_t started = StartupProbe::nowNs();
        child.start(program, {StartupProbe::kOption});
        if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            child.kill();
            child.waitForFinished(5000);
            state.SkipWithError("Tavscope did not start and end cleanly");
            return;
        }
        const auto times = StartupProbe::parse(QString::fromUtf8(child.readAllStandardOutput()));
        if (!times) {
            state.SkipWithError("no probe line");
            return;
        }
        splashSeconds = double(times->splashPaintedNs - started) / 1e9;
        mainSeconds = double(times->mainPaintedNs - times->splashClosedNs) / 1e9;
        state.SetIterationTime(splashSeconds + mainSeconds);
    }
    // One child per repetition: the aggregates over the repetitions give median and maximum.
    state.counters["splash_paint_s"] = splashSeconds;
    state.counters["main_paint_s"] = mainSeconds;
}

BENCHMARK(BM_StartupToFirstPaint)
    ->Iterations(1)
    ->Repetitions(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("max",
                        [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true);

} // namespace
