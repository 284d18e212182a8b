/*
 * Tests the simulated camera device: how the USB and Ethernet factories find and create
 * interfaces, what unplug, replug, removal and injected faults do to them, and how the device
 * streams into a BufferRing. Two test sources feed the device's producer: CountingSource emits
 * steady data per microsecond of device time, and StallingSource blocks one produce call until the
 * test releases it, so that the device clock runs ahead. The eventually helper polls a condition
 * until a deadline, and openGate sets the two registers without which the device stays quiet. The
 * streaming tests compare the device's own truth (skips, ring drops, hand-overs, captured bytes)
 * with what the host-side ring saw.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "SimulationFixture.h"
#include "tavrion/EthInterface.h"
#include "tavrion/SimulatedRegisterFile.h"
#include "tavrion/UsbInterface.h"

using namespace tavrion;
using namespace std::chrono_literals;

namespace {

// Returns true as soon as the condition holds and false once more than `limit` has passed; the
// condition is always called at least once, even with a zero limit.
template <typename C>
bool eventually(C&& condition, std::chrono::milliseconds limit = 5000ms)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // A 1 ms sleep between polls keeps the wait from spinning a core while the device thread
        // runs.
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Two bytes per microsecond of device time, one "event" each.
class CountingSource : public sim::StreamSource {
public:
    // Covers (fromUs, toUs]: fromUs is excluded and toUs included. For example, 0 to 3 appends t =
    // 1, 2, 3 as little-endian low 16 bits (01 00 02 00 03 00) plus three truth events. Equal
    // bounds append nothing.
    void produce(u64 fromUs, u64 toUs, const sim::SensorOutputState&, std::vector<u8>& out,
                 sim::EmissionTruth& truth) override
    {
        ++stretches;
        for (u64 t = fromUs + 1; t <= toUs; ++t) {
            out.push_back(static_cast<u8>(t));
            out.push_back(static_cast<u8>(t >> 8));
            truth.addEvent(t);
        }
    }

    // Atomic because produce runs on the device's thread while the test reads the count.
    std::atomic<u64> stretches{0};
};

// Records every stretch it is asked for; the one after stallNext is set waits for release().
class StallingSource : public sim::StreamSource {
public:
    using Stretch = std::pair<u64, u64>;
    // The stretch is recorded before the stall, so stalled() indexes it. The wait releases the
    // mutex, so release() and the accessors can still lock it. Every stretch, stalled or not,
    // emits two zero bytes and one event at toUs.
    void produce(u64 fromUs, u64 toUs, const sim::SensorOutputState&, std::vector<u8>& out,
                 sim::EmissionTruth& truth) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        stretches_.emplace_back(fromUs, toUs);
        if (stallNext_) {
            stallNext_ = false;
            stalled_ = stretches_.size() - 1;
            changed_.notify_all();
            // released_ is never reset, so after one release a later stallNext() records the index
            // without blocking.
            changed_.wait(lock, [this] { return released_; });
        }
        out.push_back(0);
        out.push_back(0);
        truth.addEvent(toUs);
    }
    void stallNext()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stallNext_ = true;
    }
    // The index of the stalled stretch, once it stalls.
    std::optional<size_t> stalled() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return stalled_;
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    std::vector<Stretch> stretches() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return stretches_;
    }

private:
    // Mutable so that the const accessors can lock it.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Stretch> stretches_;
    bool stallNext_ = false;
    bool released_ = false;
    std::optional<size_t> stalled_;
};

// Every identity shares one vendor and product ID, so findUsbDvsCamera(0x04B4, 0x00F5).at(0) picks
// the first device added. The IP fields serve the Ethernet cameras.
sim::DeviceIdentity identity(const std::string& serial)
{
    sim::DeviceIdentity id;
    id.serial = serial;
    id.vendorId = 0x04B4;
    id.productId = 0x00F5;
    id.cameraIp = "192.168.1.10";
    id.localIp = "192.168.1.2";
    id.subnetMask = "255.255.255.0";
    id.gateway = "192.168.1.1";
    return id;
}

// Without these two writes the device emits nothing, as the first streaming test checks before
// calling it.
void openGate(sim::SimulatedDevice& device)
{
    device.registerFile()->poke(sim::SimulatedDevice::TimeBaseControl, 1);
    device.registerFile()->poke(sim::SimulatedDevice::ReadoutControl, 0);
}

using DeviceInterfaceTest = SimulationTest;

TEST_F(DeviceInterfaceTest, FactoriesFindTheNamedDeviceAndCountInterfaces)
{
    auto device = sim::addUsbCamera(identity("A"));
    CameraDescription desc = UsbInterface::findUsbDvsCamera(0x04B4, 0x00F5).at(0);
    auto interface = UsbInterface::createUsbInterface(desc);
    ASSERT_TRUE(interface);
    EXPECT_TRUE(interface->isConnected());
    // The global count and the device's count both include only creations that succeeded. The
    // failed attempts below leave the global count at 1.
    EXPECT_EQ(sim::interfacesCreated(), 1u);
    EXPECT_EQ(device->interfacesCreated(), 1u);

    // No simulated device has this serial, so the factory returns null.
    desc.serial = "other";
    EXPECT_FALSE(UsbInterface::createUsbInterface(desc));
    device->setCreateFails(true);
    EXPECT_FALSE(UsbInterface::createUsbInterface(UsbInterface::findUsbDvsCamera(0x04B4, 0x00F5).at(0)));
    // An Ethernet factory given a USB camera's description fails too.
    EXPECT_FALSE(EthInterface::createEthInterface(desc));
    EXPECT_EQ(sim::interfacesCreated(), 1u);
}

TEST_F(DeviceInterfaceTest, UnplugSilencesRegistersAndReplugRestoresTheSameInterface)
{
    auto device = sim::addUsbCamera(identity("A"));
    auto interface = UsbInterface::createUsbInterface(UsbInterface::findUsbDvsCamera(0x04B4, 0x00F5).at(0));
    // Writing 1 with a full mask before the unplug lets the read after replug show that the
    // register value survived the unplug.
    interface->writeRegister(0x9008, 1, 0xFFFFFFFF, RegisterAccess::Write);
    device->unplug();
    EXPECT_FALSE(interface->isConnected());
    // While unplugged, single reads and writes throw, but the bulk read reports failure by
    // returning false.
    EXPECT_THROW(interface->readRegister(0x9008), std::runtime_error);
    EXPECT_THROW(interface->writeRegister(0x9008, 0, 0xFFFFFFFF, RegisterAccess::Write), std::runtime_error);
    u32 value = 0;
    EXPECT_FALSE(interface->readRegisters(0x9008, &value, 1));
    device->replug();
    EXPECT_TRUE(interface->isConnected());
    EXPECT_EQ(interface->readRegister(0x9008), 1u);
    // Removal disconnects the interface for good, unlike unplug.
    sim::removeDevice(device);
    EXPECT_FALSE(interface->isConnected());
}

TEST_F(DeviceInterfaceTest, InitFaultThrows)
{
    auto device = sim::addUsbCamera(identity("A"));
    auto interface = UsbInterface::createUsbInterface(UsbInterface::findUsbDvsCamera(0x04B4, 0x00F5).at(0));
    u64 context = 0;
    EXPECT_EQ(interface->init(&context), 0);
    device->setInitFails(true);
    EXPECT_THROW(interface->init(&context), std::runtime_error);
}

TEST_F(DeviceInterfaceTest, FirmwareUpdateNeedsAReadableNonEmptyFile)
{
    auto device = sim::addEthCamera(identity("E"));
    auto interface = std::dynamic_pointer_cast<EthInterface>(
        EthInterface::createEthInterface(EthInterface::findEthDvsCamera().at(0)));
    ASSERT_TRUE(interface);
    const auto dir = std::filesystem::temp_directory_path() / "tavrion-firmware-test";
    std::filesystem::create_directories(dir);
    const auto empty = (dir / "empty.bin").string();
    const auto good = (dir / "good.bin").string();
    std::ofstream(empty).close();
    std::ofstream(good) << "firmware";
    // A missing path, an empty file and a directory are all refused. firmwareUpdates then counts
    // only the one update that succeeded, not the one failed by setFirmwareUpdateFails.
    EXPECT_FALSE(interface->updateFirmware((dir / "missing.bin").string(), 1));
    EXPECT_FALSE(interface->updateFirmware(empty, 1));
    EXPECT_FALSE(interface->updateFirmware(dir.string(), 1));
    EXPECT_TRUE(interface->updateFirmware(good, 1));
    device->setFirmwareUpdateFails(true);
    EXPECT_FALSE(interface->updateFirmware(good, 1));
    EXPECT_EQ(device->firmwareUpdates(), 1u);
    std::filesystem::remove_all(dir);
}

using SimulatedStreamTest = SimulationTest;

TEST_F(SimulatedStreamTest, EmitsOnlyWhileTheGateIsOpenAndThePlugIn)
{
    auto device = sim::addUsbCamera(identity("A"));
    auto source = std::make_shared<CountingSource>();
    device->setSource(source);
    // 64 buffers; the size check further down expects no handed-over buffer to exceed 4096 bytes.
    auto ring = std::make_shared<BufferRing>(64, 4096);
    ring->start();
    device->attachStream(sim::SimulatedDevice::EventEndpoint, ring);
    EXPECT_EQ(ring->waitNext(), 0); // a bounded wait: the device stays quiet
    EXPECT_FALSE(ring->pop());

    openGate(*device);
    ASSERT_TRUE(eventually([&] { return ring->waitNext() > 0; }));
    auto buffer = ring->pop();
    ASSERT_TRUE(buffer);
    EXPECT_LE((*buffer)->size(), 4096u);

    device->unplug();
    // A stretch produced before the unplug may still arrive (split into several buffers when the
    // host is slow); no stretch is produced after it.
    const u64 stretches = source->stretches;
    while (ring->waitNext() > 0) {
        while (ring->pop()) {
        }
    }
    // At most the one stretch already being produced at the unplug is added.
    EXPECT_LE(source->stretches.load(), stretches + 1);
    device->detachStream(sim::SimulatedDevice::EventEndpoint, ring);
    EXPECT_FALSE(device->isStreaming());
}

TEST_F(SimulatedStreamTest, EthernetNeedsItsEventStreamSwitch)
{
    auto device = sim::addEthCamera(identity("E"));
    openGate(*device);
    EXPECT_FALSE(device->sensorStreams());
    device->setEventStream(true);
    EXPECT_TRUE(device->sensorStreams());
}

// A producer that fell behind skips ahead, and its truth tells how much streaming time it passed
// over: exactly the time between the stretches it produced.
TEST_F(SimulatedStreamTest, TimeSkippedBehindASlowHostIsRecorded)
{
    auto device = sim::addUsbCamera(identity("A"));
    auto source = std::make_shared<StallingSource>();
    device->setSource(source);
    openGate(*device);
    auto ring = std::make_shared<BufferRing>(64, 4096);
    ring->start();
    device->attachStream(sim::SimulatedDevice::EventEndpoint, ring);
    ASSERT_TRUE(eventually([&] { return !source->stretches().empty(); }));
    source->stallNext();
    ASSERT_TRUE(eventually([&] { return source->stalled().has_value(); }));
    const size_t stalled = *source->stalled();
    const sim::StreamTruth before = device->truth(); // the stalled stretch's skip is not in it yet
    const u64 stalledTo = source->stretches()[stalled].second;
    // With M = MaxStretchUs and a stalled stretch ending at 5000, behind is 5000 + 3M. Waiting
    // until the clock passes it forces the device to skip time once released.
    const u64 behind = stalledTo + 3 * sim::SimulatedDevice::MaxStretchUs;
    ASSERT_TRUE(eventually([&] { return device->clock().nowUs() > behind; }));
    source->release();
    ASSERT_TRUE(eventually([&] { return source->stretches().size() > stalled + 2; }));
    device->detachStream(sim::SimulatedDevice::EventEndpoint, ring);
    const sim::StreamTruth after = device->truth();
    const auto stretches = source->stretches();
    u64 gaps = 0;
    u64 skips = 0;
    // Starts at the stalled stretch because its skip is missing from `before`; max with 1 keeps i
    // - 1 from underflowing when the stall hit stretch 0.
    for (size_t i = std::max<size_t>(stalled, 1); i < stretches.size(); ++i) {
        const u64 gap = stretches[i].first - stretches[i - 1].second;
        gaps += gap;
        // Only a stretch that starts later than the previous one ended counts as a skip.
        skips += gap > 0;
    }
    // After the stall the device resumes within one maximum stretch of its clock, not at the
    // stalled stretch's end.
    EXPECT_GE(stretches[stalled + 1].first, behind - sim::SimulatedDevice::MaxStretchUs);
    EXPECT_EQ(after.skippedUs - before.skippedUs, gaps);
    EXPECT_EQ(after.skips - before.skips, skips);
    // The clock ran 3M past the stalled stretch, so at least 2M must have been skipped.
    EXPECT_GE(after.skippedUs - before.skippedUs, 2 * sim::SimulatedDevice::MaxStretchUs);
    while (ring->pop()) {
    }
}

TEST_F(SimulatedStreamTest, AFullRingCountsDropsAndCaptureHoldsWhatWasTaken)
{
    auto device = sim::addUsbCamera(identity("A"));
    device->setSource(std::make_shared<CountingSource>());
    device->setCapture(true);
    openGate(*device);
    // Two 512-byte buffers that the test never pops until the end, so the ring fills after two
    // hand-overs and each later hand-over is a drop.
    auto ring = std::make_shared<BufferRing>(2, 512);
    ring->start();
    device->attachStream(sim::SimulatedDevice::EventEndpoint, ring);
    ASSERT_TRUE(eventually([&] { return device->truth().ringDrops > 0; }));
    device->detachStream(sim::SimulatedDevice::EventEndpoint, ring);
    const auto truth = device->truth();
    EXPECT_EQ(ring->drops(), truth.ringDrops);
    // Exactly two hand-overs fit before the ring stayed full.
    EXPECT_EQ(truth.handOvers, 2u);
    std::vector<u8> taken;
    while (auto b = ring->pop()) {
        taken.insert(taken.end(), (*b)->begin(), (*b)->end());
    }
    // The capture holds only what the ring accepted, so it equals the concatenated buffers.
    EXPECT_EQ(taken, device->capturedBytes());
    EXPECT_GT(truth.emitted.events, 0u);
}

// Tests decide from the device's count whether a file must be whole: it is the full ring's
// refusals exactly, whatever stops and starts of the host's ring come between a refusal and its
// count. A stopped ring's refusals are the stream's end, not drops.
TEST_F(SimulatedStreamTest, TheDropCountIsTheFullRingsRefusalsAcrossStopsAndStarts)
{
    auto device = sim::addUsbCamera(identity("A"));
    device->setSource(std::make_shared<CountingSource>());
    openGate(*device);
    // A single buffer makes every hand-over a refusal while it is full.
    auto ring = std::make_shared<BufferRing>(1, 512);
    ring->start();
    device->attachStream(sim::SimulatedDevice::EventEndpoint, ring);
    for (int round = 0; round < 200; ++round) {
        // Stopped as soon as a refusal is seen: before the device has gone on past it, as often as not.
        const u64 refused = ring->drops();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Busy-waits for the next refusal; the assertion ends the test if none comes within 30
        // seconds.
        while (ring->drops() == refused) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        }
        // Stopping right after a refusal makes the device often count that refusal after the stop.
        // It must still count it as a drop, while hand-overs that meet the stopped ring are not
        // drops.
        ring->stop();
        std::this_thread::yield(); // the device's next hand-overs meet the stopped ring
        while (ring->pop()) {
            // taken, as a camera takes the rest after its stop: a start would count it as dropped
        }
        ring->start();
    }
    device->detachStream(sim::SimulatedDevice::EventEndpoint, ring);
    // After 200 stop and start cycles, the device's drop count must still equal the ring's.
    EXPECT_EQ(device->truth().ringDrops, ring->drops());
}

} // namespace
