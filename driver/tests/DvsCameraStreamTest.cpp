/*
 * Tests a DvsCamera opened on a simulated device through its public streaming calls: batches cut
 * by time or by event count, the two callback tables, stop and unplug releasing threads blocked in
 * getNextBatch, stops and starts made from the camera's own callback threads, statistics timing,
 * prompt destruction, and tools used while streaming. Each test gets its camera from openedCamera,
 * which also hands back the simulated device so the test can unplug it, poke its registers, or
 * read its clock and truth counters. Blocking calls run inside withinWatchdog or waitFor with
 * explicit time limits. Callbacks and batch modes are set before start.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "CameraTestSupport.h"
#include "Watchdog.h"

using namespace tavrion;
using namespace std::chrono_literals;

namespace {

// Runs getNextBatch under withinWatchdog, with a default limit of ten seconds, and returns its
// result, so a batch that never completes is bounded by that limit.
bool nextBatchWithin(DvsCamera& camera, std::vector<Event2D>& batch, std::chrono::milliseconds limit = 10000ms)
{
    return withinWatchdog(limit, "getNextBatch", [&] { return camera.getNextBatch(batch); });
}

TEST_F(CameraTest, TimeBatchesArriveInOrderAndInsideTheSensor)
{
    std::shared_ptr<sim::SimulatedDevice> device;
    auto camera = openedCamera(device, "CAM-1", 2'000'000);
    std::vector<Event2D> batch;
    EXPECT_FALSE(camera->getNextBatch(batch)); // no mode chosen yet
    // In time mode the span from a batch's first to its last timestamp must stay below 33'333,
    // which the check inside the loop tests.
    camera->setBatchEventsTime(33'333);
    ASSERT_EQ(camera->start(), 0);
    u64 lastTimestamp = 0;
    int nonEmpty = 0;
    // The loop ends after five non-empty batches or 500 calls; empty batches are skipped without
    // counting, so a window with no events does not fail the test.
    for (int i = 0; i < 500 && nonEmpty < 5; ++i) {
        ASSERT_TRUE(nextBatchWithin(*camera, batch));
        if (batch.empty()) {
            continue;
        }
        ++nonEmpty;
        EXPECT_LT(batch.back().timestamp - batch.front().timestamp, 33'333u);
        // Timestamps must not go backwards from one batch to the next. lastTimestamp starts at 0,
        // so the first batch always passes this check.
        EXPECT_GE(batch.front().timestamp, lastTimestamp);
        for (const auto& e : batch) {
            // Every event must lie inside a 1280 x 720 frame.
            EXPECT_LT(e.x, 1280);
            EXPECT_LT(e.y, 720);
        }
        lastTimestamp = batch.back().timestamp;
    }
    EXPECT_GE(nonEmpty, 5);
    EXPECT_EQ(camera->stop(), 0);
}

TEST_F(CameraTest, CountBatchesHoldExactlyTheCount)
{
    std::shared_ptr<sim::SimulatedDevice> device;
    auto camera = openedCamera(device, "CAM-1", 2'000'000);
    camera->setBatchEventsNum(5000);
    ASSERT_EQ(camera->start(), 0);
    std::vector<Event2D> batch;
    // Each of five batches in a row must hold exactly 5000 events, not at least 5000.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(nextBatchWithin(*camera, batch));
        EXPECT_EQ(batch.size(), 5000u);
    }
    camera->stop();
}

// Both callback tables behave alike: empty callbacks refused, ids never reused, every call made.
TEST_F(CameraTest, CallbackTablesRefuseEmptyCallbacksAndKeepTheirIds)
{
    std::shared_ptr<sim::SimulatedDevice> device;
    auto camera = openedCamera(device, "CAM-1", 1'000'000);
    // Sets the simulated TriggerInControl register to 1 before start; the wait at the end expects
    // at least two trigger callbacks.
    device->registerFile()->poke(sim::SimulatedDevice::TriggerInControl, 1);
    std::atomic<u64> events{0};
    std::atomic<u64> triggers{0};
    // Each row holds one callback table's add and remove operations as lambdas, so the loop below
    // runs the same checks on both tables; name labels the failures.
    struct Table {
        const char* name;
        std::function<u32()> addGood;
        std::function<u32()> addThrowing;
        std::function<void()> addEmpty;
        std::function<bool(u32)> remove;
    } tables[] = {
        {"events", [&] { return camera->addEventsStreamHandleCallback([&](Event2D* f, Event2D* l) { events += static_cast<u64>(l - f); }); },
         [&] { return camera->addEventsStreamHandleCallback([](Event2D*, Event2D*) { throw std::runtime_error("x"); }); },
         [&] { camera->addEventsStreamHandleCallback(nullptr); },
         [&](u32 id) { return camera->removeEventsStreamHandleCallback(id); }},
        {"triggers", [&] { return camera->addTriggerInCallback([&](EventTriggerIn) { ++triggers; }); },
         [&] { return camera->addTriggerInCallback([](EventTriggerIn) { throw std::runtime_error("x"); }); },
         [&] { camera->addTriggerInCallback(nullptr); },
         [&](u32 id) { return camera->removeTriggerInCallback(id); }},
    };
    for (auto& t : tables) {
        // Ids traced per table: the throwing callback gets 0 and the first good one gets 1.
        // Because of that, the refused empty callback took no id. The spare gets 2; removing it
        // succeeds once and fails the second time. The next add gets 3 and is removed, which
        // leaves ids 0 and 1 registered.
        EXPECT_EQ(t.addThrowing(), 0u) << t.name;
        EXPECT_THROW(t.addEmpty(), std::invalid_argument) << t.name;
        const u32 id = t.addGood();
        EXPECT_EQ(id, 1u) << t.name;
        const u32 spare = t.addGood();
        EXPECT_TRUE(t.remove(spare)) << t.name;
        EXPECT_FALSE(t.remove(spare)) << t.name;
        EXPECT_EQ(t.addGood(), 3u) << t.name; // removed ids are not reused
        EXPECT_TRUE(t.remove(3)) << t.name;
    }
    // Both the throwing callback and the counting one are still registered in each table when
    // streaming starts.
    ASSERT_EQ(camera->start(), 0);
    // The throwing callbacks are logged; the stream goes on.
    EXPECT_TRUE(waitFor([&] { return events.load() > 50'000 && triggers.load() >= 2; }, 10000ms));
    camera->stop();
}

TEST_F(CameraTest, StopReleasesWaitersHoweverItIsTimed)
{
    struct Case {
        const char* name;
        bool stopBeforeWait; // the stop lands between the call and its wait
        // waiters: threads blocked in getNextBatch when the test itself calls stop.
        int waiters;
        // callAfterStop: a getNextBatch on the already stopped camera must also return true.
        bool callAfterStop;
    } cases[] = {
        {"stop just before the wait", true, 1, false},
        {"two waiters", false, 2, false},
        {"a call after stop", false, 0, true},
    };
    for (const auto& c : cases) {
        // Runs the fixture's SetUp again for each case, because gtest ran it only once for the
        // whole test.
        SetUp();
        std::shared_ptr<sim::SimulatedDevice> device;
        auto camera = openedCamera(device, "CAM-1", 0); // no events: no batch ever completes
        camera->setBatchEventsNum(1000);
        ASSERT_EQ(camera->start(), 0);
        // The batcher is reached through DvsCameraTestAccess to install a hook that runs before a
        // getNextBatch caller waits. The hook counts callers that reach it, and in the first case
        // it calls stop from inside.
        auto& batcher = DvsCameraTestAccess::batcher(*camera);
        std::atomic<int> aboutToWait{0};
        batcher.setBeforeWaitHook([&] {
            if (c.stopBeforeWait) {
                camera->stop();
            }
            ++aboutToWait;
        });
        withinWatchdog(10000ms, c.name, [&] {
            std::vector<std::thread> threads;
            // Thread count is the number of waiters, but at least one when stopBeforeWait is set:
            // case one gives max(1, 1) = 1, case two gives 2, and case three gives max(0, 0) = 0
            // threads.
            for (int i = 0; i < std::max(c.waiters, c.stopBeforeWait ? 1 : 0); ++i) {
                threads.emplace_back([&] {
                    std::vector<Event2D> batch;
                    // Each waiter must return true once the camera stops, even though no batch
                    // ever filled.
                    EXPECT_TRUE(camera->getNextBatch(batch)) << c.name;
                });
            }
            if (!c.stopBeforeWait) {
                // Waits until every waiter has reached the hook, so the stop lands on threads
                // already waiting. With 0 waiters the wait succeeds at once and the stop follows.
                EXPECT_TRUE(waitFor([&] { return aboutToWait.load() == c.waiters; }));
                camera->stop();
            }
            for (auto& t : threads) {
                t.join();
            }
            if (c.callAfterStop) {
                std::vector<Event2D> batch;
                EXPECT_TRUE(camera->getNextBatch(batch));
            }
        });
        // The hook captures camera and aboutToWait by reference, so it is cleared before both go
        // out of scope.
        batcher.setBeforeWaitHook(nullptr);
    }
}

TEST_F(CameraTest, UnplugStopsTheCameraReleasesWaitersAndReplugRestarts)
{
    std::shared_ptr<sim::SimulatedDevice> device;
    auto camera = openedCamera(device, "CAM-1", 2'000'000);
    camera->setBatchEventsTime(10'000);
    ASSERT_EQ(camera->start(), 0);
    std::vector<Event2D> batch;
    // A first batch shows the camera was streaming before the unplug.
    ASSERT_TRUE(nextBatchWithin(*camera, batch));
    withinWatchdog(40000ms, "waiter across an unplug", [&] {
        std::thread waiter([&] {
            std::vector<Event2D> b;
            // The waiter keeps calling getNextBatch while the camera reports connected. The unplug
            // must release whichever call is blocked when the loss is found.
            while (camera->isConnected()) {
                camera->getNextBatch(b);
            }
            EXPECT_TRUE(camera->getNextBatch(b)); // after the self-stop: at once
        });
        device->unplug();
        // A replug comes after the camera has found the loss (a person takes longer than its loop).
        EXPECT_TRUE(waitFor([&] { return !device->isStreaming(); }));
        waiter.join();
    });
    // After the loss is found and the waiter has joined, the camera reports disconnected; the
    // replug alone reconnects it, without a start.
    EXPECT_FALSE(camera->isConnected());
    device->replug();
    EXPECT_TRUE(camera->isConnected());
    // The self-stop stopped the stream although the device was gone: while the camera sits stopped
    // the device sends nothing, and the first batch after the start holds only new events.
    const u64 replugged = device->clock().nowUs();
    // Lets one device-clock second pass, so a stream left open while stopped would show up as
    // isStreaming or as ringDrops.
    EXPECT_TRUE(waitFor([&] { return device->clock().nowUs() > replugged + 1'000'000; }, 10000ms));
    EXPECT_FALSE(device->isStreaming());
    EXPECT_EQ(device->truth().ringDrops, 0u);
    // startedAt is read before start, so every event in the first non-empty batch must be stamped
    // at or after it.
    const u64 startedAt = device->clock().nowUs();
    ASSERT_EQ(camera->start(), 0);
    do {
        ASSERT_TRUE(nextBatchWithin(*camera, batch));
    } while (batch.empty());
    EXPECT_GE(batch.front().timestamp, startedAt) << "events from before the start";
    EXPECT_EQ(device->truth().ringDrops, 0u);
    device->unplug();
    // Unplugs again, then destroys the camera within five seconds.
    withinWatchdog(5000ms, "destroy after unplug", [&] { camera.reset(); });
}

TEST_F(CameraTest, UnplugRacingACallersStopNeverJoinsTwice)
{
    std::shared_ptr<sim::SimulatedDevice> device;
    auto camera = openedCamera(device, "CAM-1", 200'000);
    withinWatchdog(120000ms, "stop against unplug", [&] {
        // In each of 200 rounds the test calls stop on this thread while another thread unplugs,
        // so the caller's stop races the camera's own loss handling. The replug after the join
        // makes the next round's start possible.
        for (int round = 0; round < 200; ++round) {
            ASSERT_EQ(camera->start(), 0) << round;
            std::thread unplugger([&] { device->unplug(); });
            camera->stop();
            unplugger.join();
            device->replug();
        }
        // After the last round a start must still succeed, and the camera must be destroyed inside
        // the watchdog limit.
        EXPECT_EQ(camera->start(), 0);
        camera.reset();
    });
}

// The camera's own threads whose callbacks may stop it.
enum class CallbackThread { Statistics, Acquisition };

// The parameter picks which of the camera's threads calls stop: the statistics callback or an
// events-stream callback.
class StopFromACallback : public CameraTest, public ::testing::WithParamInterface<CallbackThread> {};

// The thread of the callback cannot join itself, yet the stop stops the device's stream; the next
// start, and the destructor, join what the stop left.
TEST_P(StopFromACallback, StopsTheDeviceAndLeavesItsThreadToTheNextStartAndTheDestructor)
{
    std::shared_ptr<sim::SimulatedDevice> device;
    auto camera = openedCamera(device, "CAM-1", 100'000);
    // exchange(false) lets only the first callback through, even if more arrive before the stop
    // takes effect. result keeps 1 as a sentinel until the stop returns.
    std::atomic<bool> armed{true};
    std::atomic<int> result{1};
    const auto stopOnce = [&] {
        if (armed.exchange(false)) {
            result = camera->stop();
        }
    };
    if (GetParam() == CallbackThread::Statistics) {
        camera->setStatisticInfoCallback([&](TrStatisticInfo) { stopOnce(); });
    } else {
        camera->addEventsStreamHandleCallback([&](Event2D*, Event2D*) { stopOnce(); });
    }
    std::atomic<u64> ranges{0};
    // A separate counting callback shows whether events flow again after the restart.
    camera->addEventsStreamHandleCallback([&](Event2D*, Event2D*) { ++ranges; });
    // Waits for the stop's return value, which must be 0, and for the device to stop streaming. It
    // then resets result to 1 for the second round.
    const auto stoppedFromTheCallback = [&] {
        EXPECT_TRUE(waitFor([&] { return result.load() != 1; }, 10000ms));
        EXPECT_EQ(result.load(), 0);
        EXPECT_TRUE(waitFor([&] { return !device->isStreaming(); }, 10000ms)) << "the device streams on";
        result = 1;
    };
    ASSERT_EQ(camera->start(), 0);
    stoppedFromTheCallback();

    withinWatchdog(20000ms, "start after a stop from the callback", [&] {
        // seen is read before start, so only ranges delivered after the restart count.
        const u64 seen = ranges.load();
        EXPECT_EQ(camera->start(), 0);
        EXPECT_TRUE(waitFor([&] { return ranges.load() > seen; }, 10000ms)) << "no events after the start";
    });
    // Rearms the callback so it stops the camera again and the destructor finds a stop left by a
    // callback.
    armed = true;
    stoppedFromTheCallback();
    withinWatchdog(20000ms, "destroying after a stop from the callback", [&] { camera.reset(); });
}

INSTANTIATE_TEST_SUITE_P(OwnThreads, StopFromACallback,
                         ::testing::Values(CallbackThread::Statistics, CallbackThread::Acquisition),
                         [](const auto& info) {
                             return info.param == CallbackThread::Statistics ? "Statistics" : "Acquisition";
                         });

// The acquisition thread that stopped its camera cannot start a thread in its own place.
TEST_F(CameraTest, AStartFromTheAcquisitionThreadAfterItsStopIsRefused)
{
    std::shared_ptr<sim::SimulatedDevice> device;
    auto camera = openedCamera(device, "CAM-1", 100'000);
    std::atomic<bool> armed{true};
    std::atomic<int> stopped{1};
    std::atomic<int> started{1};
    // Inside the callback the stop must return 0 and the start that follows it -1. The test waits
    // for started to leave its sentinel value of 1.
    camera->addEventsStreamHandleCallback([&](Event2D*, Event2D*) {
        if (armed.exchange(false)) {
            stopped = camera->stop();
            started = camera->start();
        }
    });
    ASSERT_EQ(camera->start(), 0);
    ASSERT_TRUE(waitFor([&] { return started.load() != 1; }, 10000ms));
    EXPECT_EQ(stopped.load(), 0);
    EXPECT_EQ(started.load(), -1);
    withinWatchdog(20000ms, "start and destroy", [&] {
        // Once the callback has returned, a start from the test thread succeeds again.
        EXPECT_EQ(camera->start(), 0);
        camera.reset();
    });
}

// The statistics callback's last report comes while a stop holds the control lock and joins the
// statistics thread: a start from it is refused instead of waiting for that lock.
class StartFromTheStatisticsCallback : public CameraTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StartFromTheStatisticsCallback, DuringAStopIsRefusedAndTheStopEnds)
{
    const bool unplug = GetParam();
    std::shared_ptr<sim::SimulatedDevice> device;
    auto camera = openedCamera(device, "CAM-1", 100'000);
    // armed starts false, so reports arriving during the first start do not call start; it is set
    // only after start has returned.
    std::atomic<bool> armed{false};
    std::atomic<int> calls{0};
    std::atomic<int> last{1};
    camera->setStatisticInfoCallback([&](TrStatisticInfo) {
        if (armed.load()) {
            last = camera->start();
            ++calls;
        }
    });
    ASSERT_EQ(camera->start(), 0);
    armed = true;
    withinWatchdog(60000ms, unplug ? "a lost camera's stop" : "the caller's stop", [&] {
        // On unplug the camera stops itself, so the test waits for a refused start from the
        // callback instead of calling stop. On the caller's path, stop must still return 0.
        if (unplug) {
            device->unplug();
            EXPECT_TRUE(waitFor([&] { return calls.load() > 0 && last.load() == -1; }, 20000ms));
        } else {
            EXPECT_EQ(camera->stop(), 0);
        }
        camera.reset();
    });
    // Both paths: at least one start attempt was made from the callback, the last one returned -1,
    // and the device is no longer streaming.
    EXPECT_GE(calls.load(), 1);
    EXPECT_EQ(last.load(), -1);
    EXPECT_FALSE(device->isStreaming());
}

INSTANTIATE_TEST_SUITE_P(Stops, StartFromTheStatisticsCallback, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Unplug" : "CallersStop"; });

TEST_F(CameraTest, StatisticsComeOncePerSecondAndStopDoesNotWaitForTheSecond)
{
    std::shared_ptr<sim::SimulatedDevice> device;
    auto camera = openedCamera(device, "CAM-1", 1'000'000);
    std::mutex mutex;
    std::vector<TrStatisticInfo> reports;
    camera->setStatisticInfoCallback([&](TrStatisticInfo info) {
        std::lock_guard<std::mutex> lock(mutex);
        reports.push_back(info);
    });
    ASSERT_EQ(camera->start(), 0);
    ASSERT_TRUE(waitFor(
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return reports.size() >= 2;
        },
        10000ms));
    // The stop is timed against 900 ms, which is shorter than the one-second report period, so it
    // cannot be waiting out that period.
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(camera->stop(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 900ms);
    std::lock_guard<std::mutex> lock(mutex);
    // A stop that meets the loop waiting gets one more report; one that meets it still delivering
    // the second ends it without (the reporter's own tests cover the final report).
    ASSERT_GE(reports.size(), 2u);
    // The second report must show a nonzero event rate and bandwidth while events flow.
    EXPECT_GT(reports[1].eventRate, 0u);
    EXPECT_GT(reports[1].bandwidth, 0u);
}

TEST_F(CameraTest, DestroyingRunningCamerasOnASilentStreamIsPrompt)
{
    // Runs 100 rounds with a silent device and 1000-long time batches; each running camera must be
    // destroyed within five seconds.
    for (int round = 0; round < 100; ++round) {
        SetUp();
        std::shared_ptr<sim::SimulatedDevice> device;
        auto camera = openedCamera(device, "CAM-1", 100'000);
        device->setSilent(true);
        camera->setBatchEventsTime(1000);
        ASSERT_EQ(camera->start(), 0);
        withinWatchdog(5000ms, "destroy", [&] { camera.reset(); });
    }
}

TEST_F(CameraTest, ToolsAreSafeToUseWhileTheCameraStreams)
{
    std::shared_ptr<sim::SimulatedDevice> device;
    auto camera = openedCamera(device, "CAM-1", 2'000'000);
    camera->setBatchEventsNum(10'000);
    ASSERT_EQ(camera->start(), 0);
    auto biases = camera->getTool(ToolType::Biases);
    auto trigger = camera->getTool(ToolType::TriggerIn);
    std::atomic<bool> done{false};
    // The reader keeps getNextBatch busy while this thread sets and reads biases and toggles the
    // trigger enable 300 times. i % 100 keeps bias values between 0 and 99.
    std::thread reader([&] {
        std::vector<Event2D> batch;
        while (!done.load()) {
            camera->getNextBatch(batch);
        }
    });
    withinWatchdog(30000ms, "tools while streaming", [&] {
        for (int i = 0; i < 300; ++i) {
            biases->setParam("bias_diff_on", i % 100);
            int value = 0;
            biases->getParam("bias_diff_on", value);
            trigger->setParam("enable", i % 2 == 0);
        }
    });
    // done is set before stop, so once the stop releases any blocked getNextBatch, the reader's
    // loop sees done and ends.
    done = true;
    camera->stop();
    reader.join();
}

} // namespace
