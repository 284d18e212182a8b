#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Eventually.h"
#include "SimulationFixture.h"
#include "tavrion/CtrlFrame.h"
#include "tavrion/EVT3Decoder.h"
#include "tavrion/FusionFrameStamp.h"
#include "tavrion/JsonUtils.h"
#include "tavrion/RegisterController.h"
#include "tavrion/RegisterTables.h"
#include "tavrion/SimulatedFusionDevice.h"
#include "tavrion/SimulatedRegisterFile.h"
#include "tavrion/UsbInterface.h"

using namespace tavrion;
using namespace std::chrono_literals;
using sim::SimulatedFusionDevice;

namespace {

using test::eventually;

std::vector<u8> word(u32 value)
{
    return {static_cast<u8>(value), static_cast<u8>(value >> 8), static_cast<u8>(value >> 16),
            static_cast<u8>(value >> 24)};
}

void switchEvents(UsbInterface& usb, u32 on)
{
    for (u32 command : {SimulatedFusionDevice::EventSwitchFirst, SimulatedFusionDevice::EventSwitchSecond}) {
        CtrlFrame frame(command);
        frame.push_back32(0);
        frame.push_back32(on);
        usb.transferFrame(frame);
    }
}

class FusionDeviceTest : public SimulationTest {
protected:
    void SetUp() override
    {
        SimulationTest::SetUp();
        sim::DeviceIdentity id;
        id.serial = "KLV-0001";
        device = sim::addFusionCamera(id);
        device->setFrameRate(10);
        sim::SceneSettings scene;
        scene.eventRate = 200'000;
        device->setFusionScene(scene);
        auto found = UsbInterface::findUsbFusionCamera(0x2207, 0x0006);
        ASSERT_EQ(found.size(), 1u);
        interface = std::dynamic_pointer_cast<UsbInterface>(UsbInterface::createUsbFusionInterface(found[0]));
        ASSERT_TRUE(interface);
    }

    void TearDown() override
    {
        stopAll();
        SimulationTest::TearDown();
    }

    // What the camera's init and start(2) do to the device, without the driver.
    void startAll(u32 exposureUs = 10000)
    {
        auto file = device->registerFile();
        file->poke(sim::SimulatedDevice::TimeBaseControl, 1);
        file->poke(sim::SimulatedDevice::ReadoutControl, 0);
        file->poke(sim::SimulatedDevice::TriggerInControl, 1);
        file->pokeControl(SimulatedFusionDevice::ShutterBlock, word(exposureUs));
        switchEvents(*interface, 1);
        events->start();
        device->attachStream(0x52, events);
        frames->start();
        file->pokeControl(SimulatedFusionDevice::ApsControlBlock, word(1));
        device->attachStream(0x53, frames);
    }

    void stopAll()
    {
        if (!device) {
            return;
        }
        device->detachStream(0x53, frames);
        device->detachStream(0x52, events);
        frames->stop();
        events->stop();
    }

    // Unswaps and decodes every event buffer that arrived so far.
    void drainEvents()
    {
        while (auto buffer = events->pop()) {
            std::vector<u8> bytes = **buffer;
            ASSERT_EQ(bytes.size() % 2, 0u);
            for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
                std::swap(bytes[i], bytes[i + 1]);
            }
            decoder.decode(bytes);
        }
    }

    void drainFrames()
    {
        while (auto buffer = frames->pop()) {
            received.push_back(*buffer);
        }
    }

    std::shared_ptr<SimulatedFusionDevice> device;
    std::shared_ptr<UsbInterface> interface;
    std::shared_ptr<BufferRing> events = std::make_shared<BufferRing>(256, 131072);
    std::shared_ptr<BufferRing> frames = std::make_shared<BufferRing>(8, SimulatedFusionDevice::FrameBytes);
    EVT3Decoder decoder;
    std::vector<EventTriggerIn> triggers;
    u64 eventCount = 0;
    std::vector<std::shared_ptr<std::vector<u8>>> received;

    void listen()
    {
        decoder.oneByteMode = 1;
        decoder.setTriggerInCallback([this](EventTriggerIn t) { triggers.push_back(t); });
        decoder.setEventsStreamHandleCallback([this](Event2D* f, Event2D* l) { eventCount += static_cast<u64>(l - f); });
    }

    // Streams until `n` frames are recorded by the device and their edges decoded.
    void streamFrames(size_t n)
    {
        ASSERT_TRUE(eventually([&] {
            drainEvents();
            drainFrames();
            return device->frames().size() >= n && countRising() >= n + 1;
        }));
    }

    size_t countRising() const
    {
        return static_cast<size_t>(std::count_if(triggers.begin(), triggers.end(), [](auto& t) { return t.polarity == 1; }));
    }
};

TEST_F(FusionDeviceTest, DiscoveryDescribesTheCombinedCamera)
{
    auto found = UsbInterface::findUsbFusionCamera(0x2207, 0x0006);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].product, "Kelvra");
    EXPECT_EQ(found[0].manufacturer, "Tavrion");
    EXPECT_EQ(found[0].serial, "KLV-0001");
    EXPECT_EQ(found[0].firmwareVersion, "Kelvra_V1.7.2");
    EXPECT_TRUE(UsbInterface::findUsbDvsCamera(0x2207, 0x0006).empty());
    EXPECT_FALSE(UsbInterface::createUsbInterface(found[0])); // not an event camera

    // The serial is the register's: a new one is what discovery and the factory see.
    RegisterController aps(interface, apsCtrlRegisterMap, apsCtrlRegisterMapSize, apsCtrlRegisterPrefix);
    std::vector<u8> serial(64, 0);
    std::memcpy(serial.data(), "KLV-0099", 8);
    ASSERT_EQ(aps.writeRegisterDataWithControlTransfer("usb_serialnumber", serial.data(), 64), 0);
    found = UsbInterface::findUsbFusionCamera(0x2207, 0x0006);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].serial, "KLV-0099");
    EXPECT_TRUE(UsbInterface::createUsbFusionInterface(found[0]));
    device->setCreateFails(true);
    EXPECT_FALSE(UsbInterface::createUsbFusionInterface(found[0]));
}

TEST_F(FusionDeviceTest, DefaultSetHoldsOneCombinedCamera)
{
    sim::reset();
    sim::addDefaultDevices();
    auto found = UsbInterface::findUsbFusionCamera(0x2207, 0x0006);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].product, "Kelvra");
    // It carries a calibration, as a camera from the factory does: its recordings get their ".json".
    auto usb = UsbInterface::createUsbFusionInterface(found[0]);
    ASSERT_TRUE(usb);
    std::vector<u8> bytes;
    ASSERT_TRUE(usb->readCalibrationData(bytes));
    CalibratorParameters calibration;
    ASSERT_TRUE(jsonDataToParam(bytes, calibration));
    EXPECT_EQ(calibration.camera_serial, found[0].serial);
    EXPECT_EQ(calibration.dvsCols * 3, calibration.apsCols);
    EXPECT_EQ(calibration.dvsRows * 3, calibration.apsRows);
    EXPECT_EQ(calibration.affine_matrix.size(), 2u);
    device.reset();
}

TEST_F(FusionDeviceTest, FirmwareRegisterIsConfigurableUpToAllSixtyFourBytes)
{
    RegisterController aps(interface, apsCtrlRegisterMap, apsCtrlRegisterMapSize, apsCtrlRegisterPrefix);
    std::vector<u8> block(64, 0xEE);
    ASSERT_EQ(aps.readRegisterWithControlTransfer("firmware_version", block.data(), 64), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block.data())), "Kelvra_V1.7.2");
    device->setFirmwareVersion(std::string(64, 'F'));
    ASSERT_EQ(aps.readRegisterWithControlTransfer("firmware_version", block.data(), 64), 0);
    EXPECT_EQ(block, std::vector<u8>(64, 'F'));

    device->registerFile()->injectFailure(SimulatedRegisterFile::FailControl);
    EXPECT_THROW(aps.readRegisterWithControlTransfer("firmware_version", block.data(), 64), std::runtime_error);
    device->registerFile()->clearFailure();

    // The exposure read alone can be refused.
    device->setExposureReadFails(true);
    EXPECT_NE(aps.readRegisterWithControlTransfer("aps_shutter", block.data(), 4), 0);
    EXPECT_EQ(aps.readRegisterWithControlTransfer("firmware_version", block.data(), 64), 0);
}

TEST_F(FusionDeviceTest, ControlFramesAreRecordedAndSwitchTheEventOutput)
{
    switchEvents(*interface, 1);
    EXPECT_TRUE(device->eventOutputSwitchedOn());
    switchEvents(*interface, 0);
    EXPECT_FALSE(device->eventOutputSwitchedOn());
    CtrlFrame unknown(0x40019999);
    EXPECT_THROW(interface->transferFrame(unknown), std::runtime_error);
    const std::vector<SimulatedFusionDevice::ControlFrameRecord> expected = {
        {0x40010010, {0, 1}}, {0x40010200, {0, 1}}, {0x40010010, {0, 0}}, {0x40010200, {0, 0}}, {0x40019999, {}}};
    EXPECT_EQ(device->controlFrames(), expected);

    device->setTransferFrameThrows(true);
    EXPECT_THROW(switchEvents(*interface, 1), std::runtime_error);
    device->setTransferFrameThrows(false);
    device->unplug();
    EXPECT_THROW(switchEvents(*interface, 1), std::runtime_error);
}

TEST_F(FusionDeviceTest, EventsFlowOnlyWithBothSwitchesAndTheSensorGate)
{
    listen();
    startAll();
    ASSERT_TRUE(eventually([&] {
        drainEvents();
        return eventCount > 1000;
    }));
    CtrlFrame off(SimulatedFusionDevice::EventSwitchSecond);
    off.push_back32(0);
    off.push_back32(0);
    interface->transferFrame(off);
    EXPECT_FALSE(device->eventOutputSwitchedOn());
    EXPECT_FALSE(device->sensorStreams()); // the producer emits nothing from its next stretch on
    switchEvents(*interface, 1);
    EXPECT_TRUE(device->sensorStreams());
    device->registerFile()->poke(sim::SimulatedDevice::ReadoutControl, 1);
    EXPECT_FALSE(device->sensorStreams());
}

TEST_F(FusionDeviceTest, EdgesAndFramesFollowOneSchedule)
{
    listen();
    startAll(10000);
    streamFrames(4);
    stopAll();
    drainEvents();
    drainFrames();

    // A priming rising edge first, no sync edge before it, then per frame 1, 0, 2.
    ASSERT_GE(triggers.size(), 1u + 3 * 3);
    EXPECT_EQ(triggers[0].polarity, 1);
    const auto truth = device->frames();
    for (size_t k = 0; k < 3; ++k) {
        const auto& rising = triggers[1 + 3 * k];
        EXPECT_EQ(rising.polarity, 1);
        EXPECT_EQ(triggers[2 + 3 * k].polarity, 0);
        EXPECT_EQ(triggers[3 + 3 * k].polarity, 2);
        EXPECT_EQ(rising.timestamp, truth[k].edgeUs) << k;
        EXPECT_GT(truth[k].deliveryUs, truth[k].edgeUs);
        EXPECT_LE(truth[k].deliveryUs, truth[k].edgeUs + device->framePeriodUs());
    }
    // One frame period apart, the exposure ending each rising edge.
    EXPECT_EQ(truth[1].edgeUs - truth[0].edgeUs, 100'000u);
    // The priming edge comes 2 ms before the first exposure (later when the event side lagged).
    EXPECT_LT(triggers[0].timestamp, truth[0].edgeUs);
    EXPECT_LE(truth[0].edgeUs - triggers[0].timestamp, 4000u - 2000u + 10000u);

    ASSERT_GE(received.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        ASSERT_EQ(received[k]->size(), 12'441'600u);
        auto stamp = sim::readFusionFrameStampNv12(received[k]->data(), 3840, 2160);
        ASSERT_TRUE(stamp);
        EXPECT_EQ(stamp->counter, truth[k].counter);
        EXPECT_EQ(stamp->edgeUs, truth[k].edgeUs);
    }
    EXPECT_EQ(truth[1].counter, truth[0].counter + 1);
}

TEST_F(FusionDeviceTest, TriggerInputGatesTheEdges)
{
    listen();
    startAll();
    device->registerFile()->poke(sim::SimulatedDevice::TriggerInControl, 0);
    ASSERT_TRUE(eventually([&] {
        drainEvents();
        drainFrames();
        return device->frames().size() >= 3;
    }));
    EXPECT_LE(triggers.size(), 4u); // at most the edges of the stretch before the switch
}

TEST_F(FusionDeviceTest, FaultSwitchesShapeTheFrames)
{
    listen();
    device->setNextFrameSize(1000);
    device->dropFrames(1);
    startAll();
    ASSERT_TRUE(eventually([&] {
        drainEvents();
        drainFrames();
        return received.size() >= 3;
    }));
    const auto truth = device->frames();
    EXPECT_FALSE(truth[0].taken);     // dropped
    EXPECT_EQ(truth[1].bytes, 1000u); // wrong size
    EXPECT_EQ(received[0]->size(), 1000u);
    EXPECT_EQ(received[1]->size(), SimulatedFusionDevice::FrameBytes);
}

TEST_F(FusionDeviceTest, DroppedAndSwitchedOffEdges)
{
    listen();
    device->dropRisingEdges(1);
    startAll();
    streamFrames(3); // 3 frames but only the priming and 2 rising edges... plus the next frame's
    const auto truth = device->frames();
    std::vector<u64> rising;
    for (const auto& t : triggers) {
        if (t.polarity == 1) {
            rising.push_back(t.timestamp);
        }
    }
    ASSERT_GE(rising.size(), 3u);
    EXPECT_EQ(rising[1], truth[1].edgeUs); // frame 0's rising edge is missing
    device->setEdgesOff(true);
    const size_t before = triggers.size();
    const size_t framesBefore = device->frames().size();
    ASSERT_TRUE(eventually([&] {
        drainEvents();
        return device->frames().size() >= framesBefore + 2;
    }));
    EXPECT_LE(triggers.size(), before + 3); // at most the rest of one stretch
}

TEST_F(FusionDeviceTest, NoFramesWhileApsControlIsOffOrUnplugged)
{
    startAll();
    device->setFramesOff(true);
    ASSERT_TRUE(eventually([&] { return device->frames().size() >= 2; }));
    EXPECT_EQ(device->framesTaken(), 0u);
    device->setFramesOff(false);
    device->registerFile()->pokeControl(SimulatedFusionDevice::ApsControlBlock, word(0));
    const size_t scheduled = device->frames().size();
    std::this_thread::sleep_for(150ms); // longer than a frame period at 10 frames/s
    EXPECT_EQ(device->frames().size(), scheduled);
}

TEST_F(FusionDeviceTest, CalibrationStore)
{
    std::vector<u8> data;
    EXPECT_FALSE(interface->readCalibrationData(data));
    device->setCalibrationData({'{', '}'});
    ASSERT_TRUE(interface->readCalibrationData(data));
    EXPECT_EQ(data, (std::vector<u8>{'{', '}'}));

    const auto path = std::filesystem::temp_directory_path() / "tavrion-fusion-calibration.json";
    std::ofstream(path, std::ios::binary) << "{\"1\": 2}";
    ASSERT_TRUE(interface->writeCalibrationFile(path.string()));
    ASSERT_TRUE(interface->readCalibrationData(data));
    EXPECT_EQ(std::string(data.begin(), data.end()), "{\"1\": 2}");
    std::filesystem::remove(path);
    EXPECT_FALSE(interface->writeCalibrationFile(path.string()));
    device->unplug();
    EXPECT_FALSE(interface->readCalibrationData(data));
}

TEST(FusionFrameStamp, SurvivesAConversionToBgr)
{
    const int w = 3840;
    const int h = 64;
    std::vector<u8> nv12(static_cast<size_t>(w) * h * 3 / 2, 128);
    const sim::FusionFrameStamp stamp{0xDEADBEEF, 0x123456789ABCull};
    ASSERT_TRUE(sim::writeFusionFrameStamp(nv12.data(), w, h, stamp));
    EXPECT_EQ(sim::readFusionFrameStampNv12(nv12.data(), w, h), stamp);
    // BT.601 limited range, neutral chroma: every channel is (Y - 16) * 255 / 219, with some noise.
    std::vector<u8> bgr(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
        const int v = std::clamp((nv12[i] - 16) * 255 / 219 + static_cast<int>(i % 7) - 3, 0, 255);
        bgr[3 * i] = bgr[3 * i + 1] = bgr[3 * i + 2] = static_cast<u8>(v);
    }
    EXPECT_EQ(sim::readFusionFrameStampBgr(bgr.data(), w, h), stamp);
    std::vector<u8> grey(bgr.size(), 128);
    EXPECT_FALSE(sim::readFusionFrameStampBgr(grey.data(), w, h));
    EXPECT_FALSE(sim::writeFusionFrameStamp(nv12.data(), 640, 480, stamp));
}

} // namespace
