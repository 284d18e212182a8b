#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "CameraTestSupport.h"
#include "KelvraCameraSupport.h"
#include "Watchdog.h"

using namespace tavrion;
using namespace std::chrono_literals;

namespace {

// Events seen by a callback after `from`, once the output follows the new settings. Made before
// the camera, which outlives its stop: the combined camera's event stop leaves its thread
// delivering what was in flight until the camera is gone.
struct Seen {
    std::mutex mutex;
    std::vector<Event2D> events;
    std::atomic<bool> on{false};

    void add(Event2D* first, Event2D* last)
    {
        if (!on.load()) {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex);
        events.insert(events.end(), first, last);
    }
    size_t size()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events.size();
    }
};

// The event side of a camera, whichever kind: an event camera, or the combined camera's event sensor.
struct ShapedCamera {
    std::shared_ptr<void> owner;
    std::function<std::shared_ptr<CameraTool>(ToolType)> tool;
    std::function<void(std::function<void(Event2D*, Event2D*)>)> addEvents;
    std::function<int()> start;
    std::function<int()> stop;
    std::function<void(u64)> setBatchEventsTime;
    std::function<bool(std::vector<Event2D>&)> nextBatch;

    // Lets the settings reach the stream: what was in flight when they changed is skipped.
    void settle(Seen& seen)
    {
        setBatchEventsTime(20'000);
        std::vector<Event2D> batch;
        for (int i = 0; i < 3; ++i) {
            withinWatchdog(10000ms, "batch", [&] { return nextBatch(batch); });
        }
        seen.on = true;
    }
};

class ShapingTest : public CameraTest, public ::testing::WithParamInterface<bool> {
protected:
    // An event camera, or with the parameter a combined camera, whose scene runs at `rate`.
    ShapedCamera camera(u64 rate)
    {
        ShapedCamera shaped;
        if (!GetParam()) {
            std::shared_ptr<sim::SimulatedDevice> device;
            auto c = openedCamera(device, "CAM-1", rate);
            shaped.owner = c;
            shaped.tool = [c](ToolType t) { return c->getTool(t); };
            shaped.addEvents = [c](auto fn) { c->addEventsStreamHandleCallback(std::move(fn)); };
            shaped.start = [c] { return c->start(); };
            shaped.stop = [c] { return c->stop(); };
            shaped.setBatchEventsTime = [c](u64 t) { c->setBatchEventsTime(t); };
            shaped.nextBatch = [c](std::vector<Event2D>& b) { return c->getNextBatch(b); };
            return shaped;
        }
        sim::DeviceIdentity id;
        id.serial = "KLV-SHAPE";
        auto device = sim::addFusionCamera(id);
        device->setFrameRate(5);
        sim::SceneSettings scene;
        scene.eventRate = rate;
        device->setFusionScene(scene);
        auto found = UsbInterface::findUsbFusionCamera(0x2207, 0x0006);
        EXPECT_EQ(found.size(), 1u);
        auto c = std::make_shared<KelvraCamera>(found.at(0));
        EXPECT_EQ(KelvraCameraTestAccess::init(*c), 0);
        shaped.owner = c;
        shaped.tool = [c](ToolType t) { return c->getTool(t); };
        shaped.addEvents = [c](auto fn) { c->addEventsStreamHandleCallback(std::move(fn)); };
        shaped.start = [c] { return c->start(STREAM_EVENTS); };
        shaped.stop = [c] { return c->stop(STREAM_EVENTS); };
        shaped.setBatchEventsTime = [c](u64 t) { c->setBatchEventsTime(t); };
        shaped.nextBatch = [c](std::vector<Event2D>& b) { return c->getNextBatch(b); };
        return shaped;
    }
};

TEST_P(ShapingTest, TheRegionOfInterestKeepsOnlyTheWindow)
{
    Seen seen;
    auto camera = this->camera(1'000'000);
    camera.addEvents([&](Event2D* f, Event2D* l) { seen.add(f, l); });
    auto roi = camera.tool(ToolType::ROI);
    ASSERT_TRUE(roi->setParam("x", 100));
    ASSERT_TRUE(roi->setParam("y", 50));
    ASSERT_TRUE(roi->setParam("x_width", 200));
    ASSERT_TRUE(roi->setParam("y_height", 100));
    ASSERT_TRUE(roi->setParam("enable", true));
    ASSERT_EQ(camera.start(), 0);
    camera.settle(seen);
    ASSERT_TRUE(waitFor([&] { return seen.size() > 2000; }, 10000ms));
    camera.stop();
    std::lock_guard<std::mutex> lock(seen.mutex);
    for (const auto& e : seen.events) {
        ASSERT_TRUE(e.x >= 100 && e.x < 300 && e.y >= 50 && e.y < 150) << e.x << "," << e.y;
    }
}

TEST_P(ShapingTest, TheRateLimitAndTheThresholdsThinTheStream)
{
    Seen seen;
    auto camera = this->camera(2'000'000);
    camera.addEvents([&](Event2D* f, Event2D* l) { seen.add(f, l); });
    ASSERT_EQ(camera.start(), 0);
    auto biases = camera.tool(ToolType::Biases);
    ASSERT_TRUE(biases->setParam("bias_diff_on", 255)); // the highest ON threshold: no ON events
    auto erc = camera.tool(ToolType::EventRateControl);
    ASSERT_TRUE(erc->setParam("max_event_rate", 1));
    ASSERT_TRUE(erc->setParam("enable", true));
    camera.settle(seen);
    ASSERT_TRUE(waitFor([&] { return seen.size() > 50'000; }, 10000ms));
    camera.stop();
    std::lock_guard<std::mutex> lock(seen.mutex);
    u64 on = 0;
    for (const auto& e : seen.events) {
        on += e.polarity;
    }
    EXPECT_EQ(on, 0u);
    const u64 span = seen.events.back().timestamp - seen.events.front().timestamp;
    // At most 1 Mev/s of the 2 Mev/s scene (a little slack for the first stretch).
    EXPECT_LE(static_cast<double>(seen.events.size()), 1.1e6 * static_cast<double>(span) / 1e6 + 2000);
}

INSTANTIATE_TEST_SUITE_P(Cameras, ShapingTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Combined" : "Event"; });

// The trigger input follows each model's own TriggerIn tool, whatever register it binds.
TEST_F(CameraTest, TheTriggerInToolGatesTheEdgesOfEveryModel)
{
    const struct {
        const char* name;
        u16 vid, pid;
    } models[] = {{"K4", 0x04B4, 0x00F5}, {"320", 0x04B5, 0xFFFF}};
    for (const auto& m : models) {
        SCOPED_TRACE(m.name);
        SetUp();
        std::shared_ptr<sim::SimulatedDevice> device;
        auto camera = openedCamera(device, std::string("TRG-") + m.name, 500'000, m.vid, m.pid);
        std::atomic<u64> triggers{0};
        std::atomic<u64> events{0};
        camera->addTriggerInCallback([&](EventTriggerIn) { ++triggers; });
        camera->addEventsStreamHandleCallback([&](Event2D* f, Event2D* l) { events += static_cast<u64>(l - f); });
        auto trigger = camera->getTool(ToolType::TriggerIn);
        ASSERT_TRUE(trigger);
        ASSERT_TRUE(trigger->setParam("enable", false));
        ASSERT_EQ(camera->start(), 0);
        // Off: the scene's edges (one every 10 ms) never come out.
        const u64 from = device->truth().emitted.lastTimestamp;
        ASSERT_TRUE(waitFor([&] { return device->truth().emitted.lastTimestamp > from + 200'000; }, 20000ms));
        EXPECT_TRUE(waitFor([&] { return events.load() > 50'000; }, 20000ms)) << "the camera streams";
        EXPECT_EQ(triggers.load(), 0u);
        EXPECT_EQ(device->truth().emitted.triggers, 0u);
        // On: they do.
        ASSERT_TRUE(trigger->setParam("enable", true));
        EXPECT_TRUE(waitFor([&] { return triggers.load() >= 4; }, 20000ms)) << triggers.load();
        camera->stop();
    }
}

} // namespace
