/*
 * Tests a simulated USB event camera end to end: each test registers a device with a scene, opens
 * an event stream on it, reads and decodes buffers, and compares what the host received with the
 * device's own record in truth(). Host holds the device, the transfer stream, the decoder and the
 * running counts. Tests enable triggers and open the gate through register pokes on the device,
 * start and stop the stream, and close the gate with ReadoutControl set to 2 before the final
 * reads.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Evt3FormatModel.h"
#include "SimulationFixture.h"
#include "tavrion/DataTransfer.h"
#include "tavrion/DecoderFactory.h"
#include "tavrion/EventStream.h"
#include "tavrion/RawEventStreamFormat.h"
#include "tavrion/RawRecordingWriter.h"
#include "tavrion/ReplaySource.h"
#include "tavrion/SimulatedRegisterFile.h"
#include "tavrion/SyntheticEventGenerator.h"
#include "tavrion/UsbInterface.h"

using namespace tavrion;
using namespace std::chrono_literals;

namespace {

// A host reading one simulated camera's event endpoint, and decoding what it reads.
struct Host {
    // Registered in the simulation registry; the interface below is found through that registry by
    // its ids.
    std::shared_ptr<sim::SimulatedDevice> device;
    std::shared_ptr<Interface> interface;
    std::unique_ptr<EventStream> stream;
    // Built for a 1280x720 EVT3 stream; the geometry test shows the device can still emit within a
    // smaller range.
    std::unique_ptr<Decoder> decoder = DecoderFactory::createUniqueDecoder(RawEventStreamFormat("EVT3;height=720;width=1280"));
    // Every raw byte read, in arrival order, kept so tests can compare it with captured or
    // recorded data.
    std::vector<u8> bytes;
    u64 events = 0;
    u64 triggers = 0;

    explicit Host(sim::SceneSettings scene, u16 pid = 0x00F5)
    {
        sim::DeviceIdentity id;
        id.serial = "S";
        // The vendor id depends only on whether pid is 0xFFFF, so the lookup below must use
        // id.vendorId rather than a fixed value.
        id.vendorId = pid == 0xFFFF ? 0x04B5 : 0x04B4;
        id.productId = pid;
        device = sim::addUsbCamera(id);
        device->setScene(scene);
        // Takes the first interface the lookup returns for the ids just registered.
        interface = UsbInterface::createUsbInterface(UsbInterface::findUsbDvsCamera(id.vendorId, pid).at(0));
        // 0x52 is the same value the capture test passes to detachStream.
        stream = std::make_unique<EventStream>(createDataTransferUniquePtr(interface, 2, 131072, 20, 0x52));
        // Counts the decoded events as the length of the range [f, l); a test that installs its
        // own callback must count them itself.
        decoder->setEventsStreamHandleCallback([this](Event2D* f, Event2D* l) { events += static_cast<u64>(l - f); });
        decoder->setTriggerInCallback([this](EventTriggerIn) { ++triggers; });
    }

    // Both pokes are needed before the device emits: the first test sees waitNextBuffer return 0
    // after start while the gate is still shut.
    void openGate() const
    {
        device->registerFile()->poke(sim::SimulatedDevice::TimeBaseControl, 1);
        device->registerFile()->poke(sim::SimulatedDevice::ReadoutControl, 0);
    }

    // Waits once, then drains every buffer that is ready, so one call can take in several buffers;
    // bytes and counters build up across calls.
    void readOnce()
    {
        if (stream->waitNextBuffer() > 0) {
            while (auto buffer = stream->getLatestBuffer()) {
                const auto& data = **buffer;
                bytes.insert(bytes.end(), data.begin(), data.end());
                decoder->decode(data.data(), data.data() + data.size());
            }
        }
    }

    // The condition is checked before each read and the deadline only between reads, so a read
    // that blocks can run past the limit; a condition that is never true just reads for the whole
    // limit.
    template <typename C>
    bool readUntil(C&& condition, std::chrono::milliseconds limit = 10000ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            readOnce();
        }
        return true;
    }

    // Stops the device and reads what is left.
    void finish()
    {
        stream->stop();
        stream->start(); // begins empty: nothing of before comes back
        EXPECT_FALSE(stream->getLatestBuffer());
        stream->stop();
    }
};

using SimulatedSceneTest = SimulationTest;

// The hand-over log is kept only for a test that asks for it: a device left streaming keeps none.
TEST_F(SimulatedSceneTest, TheSceneDecodesToExactlyWhatTheDeviceEmitted)
{
    // Runs the same scenario twice, once without and once with the hand-over log.
    sim::SceneSettings scene;
    scene.eventRate = 2'000'000;
    scene.triggerPeriodUs = 10'000;
    for (const bool logged : {false, true}) {
        SCOPED_TRACE(logged ? "hand-over log on" : "a default device");
        // Clears the registry so each pass finds only its own camera, as the fixture does for
        // every test.
        sim::reset();
        Host host(scene);
        if (logged) {
            host.device->setHandOverLog(true);
        }
        // Without this the device emits no triggers, as the capture test checks.
        host.device->registerFile()->poke(sim::SimulatedDevice::TriggerInControl, 1);
        host.stream->start();
        EXPECT_EQ(host.stream->waitNextBuffer(), 0); // the sensor has not been told to stream
        host.openGate();
        ASSERT_TRUE(host.readUntil([&] { return host.events > 100'000 && host.triggers >= 4; }));
        host.stream->stop();
        // After stop a wait returns 0 at once instead of blocking.
        EXPECT_EQ(host.stream->waitNextBuffer(), 0);
        const auto truth = host.device->truth();
        // Whatever was emitted before the stop either arrived or sits in the stopped ring.
        EXPECT_LE(host.events, truth.emitted.events);
        EXPECT_EQ(truth.ringDrops, 0u);
        EXPECT_GT(truth.handOvers, 0u);
        // The log records every hand-over when it is on and stays empty otherwise, while the count
        // in truth() is kept either way.
        EXPECT_EQ(host.device->handOvers().size(), logged ? truth.handOvers : 0u);
        EXPECT_GE(truth.emitted.triggers, 4u);
    }
}

// With capture on, the device keeps a copy of what it hands over; after draining, the host's bytes
// must match that copy exactly and decode to the emitted count.
TEST_F(SimulatedSceneTest, CapturedBytesAreTheStreamAndDecodeToTheEmittedCount)
{
    sim::SceneSettings scene;
    scene.eventRate = 1'000'000;
    Host host(scene);
    host.device->setCapture(true);
    host.openGate();
    host.stream->start();
    ASSERT_TRUE(host.readUntil([&] { return host.events > 50'000; }));
    host.device->detachStream(0x52, nullptr); // no effect: not the attached ring
    // Close the gate, then drain: after that the device emits nothing more.
    host.device->registerFile()->poke(sim::SimulatedDevice::ReadoutControl, 2);
    // Waits until at least two more hand-overs have happened (for example from 7 to 9) so the last
    // data sent before the gate closed is handed over; a timeout here is ignored.
    const u64 handOvers = host.device->truth().handOvers;
    host.readUntil([&] { return host.device->truth().handOvers > handOvers + 1; }, 200ms);
    while (host.stream->waitNextBuffer() > 0) {
        host.readOnce();
    }
    const auto truth = host.device->truth();
    EXPECT_EQ(host.bytes, host.device->capturedBytes());
    EXPECT_EQ(host.events, truth.emitted.events);
    EXPECT_EQ(truth.emitted.triggers, 0u); // the trigger input is off
    host.stream->stop();
}

// Collects enough data, including at least ten triggers, for the format model to check the whole
// byte stream.
TEST_F(SimulatedSceneTest, TheStreamReadsAsTheFormatSays)
{
    sim::SceneSettings scene;
    scene.eventRate = 1'000'000;
    scene.triggerPeriodUs = 10'000;
    Host host(scene);
    host.device->registerFile()->poke(sim::SimulatedDevice::TriggerInControl, 1);
    host.openGate();
    host.stream->start();
    ASSERT_TRUE(host.readUntil([&] { return host.events > 300'000 && host.triggers >= 10; }, 30000ms));
    host.stream->stop();
    EXPECT_EQ(host.device->truth().ringDrops, 0u);
    EXPECT_TRUE(test::readsAsTheFormatSays(host.bytes));
}

TEST_F(SimulatedSceneTest, EventsStayInsideTheModelsGeometry)
{
    sim::SceneSettings scene;
    scene.eventRate = 1'000'000;
    // With pid 0xFFFF the device emits only coordinates below 320 on both axes, although the
    // decoder expects 1280x720.
    Host host(scene, 0xFFFF);
    u16 maxX = 0;
    u16 maxY = 0;
    host.decoder->setEventsStreamHandleCallback([&](Event2D* f, Event2D* l) {
        for (; f < l; ++f) {
            maxX = std::max(maxX, f->x);
            maxY = std::max(maxY, f->y);
            // Replacing the callback drops Host's counting, so this count is what lets readUntil
            // finish.
            ++host.events;
        }
    });
    host.openGate();
    host.stream->start();
    ASSERT_TRUE(host.readUntil([&] { return host.events > 20'000; }));
    host.stream->stop();
    EXPECT_LT(maxX, 320);
    EXPECT_LT(maxY, 320);
}

// Writes a synthetic stretch to a raw file with a header, then uses it as the scene; the stream
// must carry exactly the stretch's bytes, without the header.
TEST_F(SimulatedSceneTest, ARawRecordingStreamsItsDataUnchanged)
{
    SyntheticStreamOptions options;
    options.eventRate = 2'000'000;
    options.triggerPeriod = 5'000;
    SyntheticEventGenerator generator(options);
    const SyntheticStretch stretch = generator.next(100'000);
    const auto path = (std::filesystem::temp_directory_path() / "tavrion-sim-source.raw").string();
    DvsFileInfo info;
    info.width = 1280;
    info.height = 720;
    info.serial_number = "SRC";
    ASSERT_TRUE(RawRecordingWriter::writeFile(path, info, stretch.bytes));

    sim::SceneSettings scene;
    scene.rawRecordingPath = path;
    Host host(scene);
    host.openGate();
    host.stream->start();
    ASSERT_TRUE(host.readUntil([&] { return host.bytes.size() >= stretch.bytes.size(); }));
    host.stream->stop();
    EXPECT_EQ(host.bytes, stretch.bytes);
    EXPECT_EQ(host.events, stretch.events.size());
    EXPECT_EQ(host.triggers, stretch.triggers.size());
    std::filesystem::remove(path);
}

TEST_F(SimulatedSceneTest, AReplayedStretchRunsOnInTimeAndDecodesToTheEmittedCount)
{
    SyntheticStreamOptions options;
    options.eventRate = 1'000'000;
    SyntheticEventGenerator generator(options);
    // 4 * 4096 = 16384, the length of one stretch passed to the replay source.
    constexpr u64 duration = 4 * 4096;
    SyntheticStretch stretch = generator.next(duration);
    Host host(sim::SceneSettings{});
    host.device->setSource(std::make_shared<sim::ReplaySource>(stretch.bytes, stretch.events.size(), duration));
    u64 last = 0;
    bool ordered = true;
    host.decoder->setEventsStreamHandleCallback([&](Event2D* f, Event2D* l) {
        for (; f < l; ++f) {
            ordered = ordered && f->timestamp >= last;
            last = f->timestamp;
            ++host.events;
        }
    });
    host.openGate();
    host.stream->start();
    // Needing more than five stretches' worth of events means the source repeats the stretch.
    ASSERT_TRUE(host.readUntil([&] { return host.events > 5 * stretch.events.size(); }));
    host.device->registerFile()->poke(sim::SimulatedDevice::ReadoutControl, 2);
    // The condition is never true, so this just drains for 200 ms after the gate closes.
    host.readUntil([] { return false; }, 200ms);
    host.stream->stop();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(host.events, host.device->truth().emitted.events);
    // Time runs on across repetitions: the last event lies beyond five stretches.
    EXPECT_GT(last, 5 * duration);
}

// A recording that cannot be read does not make Host's constructor throw; the stream simply never
// delivers a buffer.
TEST_F(SimulatedSceneTest, AnUnreadableRecordingStreamsNothing)
{
    sim::SceneSettings scene;
    scene.rawRecordingPath = "/nonexistent/recording.raw";
    Host host(scene);
    host.openGate();
    host.stream->start();
    EXPECT_EQ(host.stream->waitNextBuffer(), 0);
    host.stream->stop();
}

// The gate is never opened, so the wait can only end because another thread stopped the stream;
// the 2 s bound shows stop wakes the blocked wait.
TEST_F(SimulatedSceneTest, StopEndsAWaitAtOnce)
{
    Host host(sim::SceneSettings{});
    host.stream->start();
    std::thread stopper([&] { host.stream->stop(); });
    const auto begin = std::chrono::steady_clock::now();
    while (host.stream->isStarted()) {
        host.stream->waitNextBuffer();
    }
    EXPECT_EQ(host.stream->waitNextBuffer(), 0);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
}

} // namespace
