// The viewer's benchmarks: offscreen, on two CPUs, with the application object built first.
#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include <sched.h>

namespace {

// Pins the process to the first two CPUs it may use; returns them as text for the context.
std::string pinToTwoCpus()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) {
        return "unpinned";
    }
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    std::string text;
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            text += (taken ? "," : "") + std::to_string(cpu);
            ++taken;
        }
    }
    if (sched_setaffinity(0, sizeof(chosen), &chosen) != 0) {
        return "unpinned";
    }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string cpus = pinToTwoCpus();
    benchmark::AddCustomContext("cpus", cpus);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
