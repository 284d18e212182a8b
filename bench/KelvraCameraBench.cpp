#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "tavrion/FusionFrameStamp.h"
#include "tavrion/KelvraCamera.h"
#include "tavrion/Simulation.h"
#include "tavrion/UsbInterface.h"

namespace tavrion {

// The benchmarks open the camera as the manager would.
struct KelvraCameraTestAccess {
    static int init(KelvraCamera& camera) { return camera.init(); }
    static FusionVideoRecorder& video(KelvraCamera& camera) { return camera.videoRecorder_; }
};

} // namespace tavrion

using namespace tavrion;

namespace {

struct Rig {
    std::shared_ptr<sim::SimulatedFusionDevice> device;
    std::shared_ptr<KelvraCamera> camera;

    explicit Rig(u64 eventRate)
    {
        sim::reset();
        sim::setDelayScale(0);
        sim::DeviceIdentity id;
        id.serial = "KLV-BENCH";
        device = sim::addFusionCamera(id);
        device->setFrameRate(30);
        sim::SceneSettings scene;
        scene.eventRate = eventRate;
        device->setFusionScene(scene);
        camera = std::make_shared<KelvraCamera>(UsbInterface::findUsbFusionCamera(0x2207, 0x0006).at(0));
    }
    ~Rig()
    {
        camera.reset();
        sim::reset();
    }
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

// 4K frames at 30 frames/s into one frame callback: the time from the device's delivery to the
// callback (which includes the frame loop's copy, the pairing and the colour conversion).
void BM_KelvraFrameLatency(benchmark::State& state)
{
    Rig rig(1'000'000);
    if (KelvraCameraTestAccess::init(*rig.camera) != 0) {
        state.SkipWithError("init failed");
        return;
    }
    std::mutex mutex;
    std::vector<double> latenciesMs;
    std::atomic<u64> frames{0};
    auto device = rig.device;
    rig.camera->addApsFrameCallback([&](ApsFrame frame) {
        const u64 now = device->clock().nowUs();
        auto stamp = sim::readFusionFrameStampBgr(frame.data(), frame.width(), frame.height());
        if (!stamp) {
            return;
        }
        for (const auto& record : device->frames()) {
            if (record.counter == stamp->counter) {
                std::lock_guard lock(mutex);
                latenciesMs.push_back(static_cast<double>(now - record.deliveryUs) / 1000.0);
            }
        }
        ++frames;
    });
    rig.camera->start(STREAM_FUSION);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const u64 target = frames.load() + 30;
        while (frames.load() < target) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rig.camera->stop(STREAM_FUSION);
    std::lock_guard lock(mutex);
    state.SetItemsProcessed(static_cast<int64_t>(frames.load()));
    state.counters["frames_per_s"] = static_cast<double>(frames.load()) / seconds;
    state.counters["p50_ms"] = percentile(latenciesMs, 0.5);
    state.counters["p99_ms"] = percentile(latenciesMs, 0.99);
    const auto counters = rig.camera->getPairingCounters();
    state.counters["dropped"] = static_cast<double>(counters.framesOverflowed + counters.framesLostEdge +
                                                    counters.windowsLostFrame + rig.device->truth().ringDrops);
}
BENCHMARK(BM_KelvraFrameLatency)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// Events at 5 million/s and 4K video at 30 frames/s recorded as one set, for `range(0)` seconds.
void BM_KelvraRecording(benchmark::State& state)
{
    Rig rig(5'000'000);
    if (KelvraCameraTestAccess::init(*rig.camera) != 0) {
        state.SkipWithError("init failed");
        return;
    }
    const auto dir = std::filesystem::temp_directory_path() / "tavrion-kelvra-bench";
    std::filesystem::create_directories(dir);
    rig.camera->start(STREAM_FUSION);
    u64 encoded = 0;
    double encodeSeconds = 0;
    for (auto _ : state) {
        auto& video = KelvraCameraTestAccess::video(*rig.camera);
        const u64 before = video.framesEncoded();
        const auto t0 = std::chrono::steady_clock::now();
        rig.camera->startRecording(dir.string(), "bench", STREAM_FUSION);
        std::this_thread::sleep_for(std::chrono::seconds(state.range(0)));
        rig.camera->stopRecording(STREAM_FUSION);
        video.waitIdle(std::chrono::seconds(120));
        encodeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        encoded += video.framesEncoded() - before;
    }
    rig.camera->stop(STREAM_FUSION);
    const auto counters = rig.camera->getPairingCounters();
    state.SetItemsProcessed(static_cast<int64_t>(encoded));
    state.counters["encoded_frames_per_s"] = static_cast<double>(encoded) / encodeSeconds;
    state.counters["deepest_video_queue"] = static_cast<double>(KelvraCameraTestAccess::video(*rig.camera).deepestQueue());
    state.counters["longest_event_stall_us"] =
        static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(rig.camera->getLongestQueueWait()).count());
    state.counters["dropped"] = static_cast<double>(counters.framesOverflowed + counters.windowsOverflowed +
                                                    rig.device->truth().ringDrops);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_KelvraRecording)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
