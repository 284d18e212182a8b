#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "CameraTestSupport.h"
#include "Watchdog.h"

using namespace tavrion;
using namespace std::chrono_literals;

namespace {

// Events seen by a callback after `from`, once the output follows the new settings.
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

// Lets the settings reach the stream: what was in flight when they changed is skipped.
void settle(DvsCamera& camera, Seen& seen)
{
    camera.setBatchEventsTime(20'000);
    std::vector<Event2D> batch;
    for (int i = 0; i < 3; ++i) {
        withinWatchdog(10000ms, "batch", [&] { return camera.getNextBatch(batch); });
    }
    seen.on = true;
}

TEST_F(CameraTest, TheRegionOfInterestKeepsOnlyTheWindow)
{
    std::shared_ptr<sim::SimulatedDevice> device;
    auto camera = openedCamera(device, "CAM-1", 1'000'000);
    Seen seen;
    camera->addEventsStreamHandleCallback([&](Event2D* f, Event2D* l) { seen.add(f, l); });
    auto roi = camera->getTool(ToolType::ROI);
    ASSERT_TRUE(roi->setParam("x", 100));
    ASSERT_TRUE(roi->setParam("y", 50));
    ASSERT_TRUE(roi->setParam("x_width", 200));
    ASSERT_TRUE(roi->setParam("y_height", 100));
    ASSERT_TRUE(roi->setParam("enable", true));
    ASSERT_EQ(camera->start(), 0);
    settle(*camera, seen);
    ASSERT_TRUE(waitFor([&] { return seen.size() > 2000; }, 10000ms));
    camera->stop();
    std::lock_guard<std::mutex> lock(seen.mutex);
    for (const auto& e : seen.events) {
        ASSERT_TRUE(e.x >= 100 && e.x < 300 && e.y >= 50 && e.y < 150) << e.x << "," << e.y;
    }
}

TEST_F(CameraTest, TheRateLimitAndTheThresholdsThinTheStream)
{
    std::shared_ptr<sim::SimulatedDevice> device;
    auto camera = openedCamera(device, "CAM-1", 2'000'000);
    Seen seen;
    camera->addEventsStreamHandleCallback([&](Event2D* f, Event2D* l) { seen.add(f, l); });
    ASSERT_EQ(camera->start(), 0);
    auto biases = camera->getTool(ToolType::Biases);
    ASSERT_TRUE(biases->setParam("bias_diff_on", 255)); // the highest ON threshold: no ON events
    auto erc = camera->getTool(ToolType::EventRateControl);
    ASSERT_TRUE(erc->setParam("max_event_rate", 1));
    ASSERT_TRUE(erc->setParam("enable", true));
    settle(*camera, seen);
    ASSERT_TRUE(waitFor([&] { return seen.size() > 50'000; }, 10000ms));
    camera->stop();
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

} // namespace
