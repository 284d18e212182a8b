#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "CalibrationDocument.h"
#include "Eventually.h"
#include "Evt3FormatModel.h"
#include "SimulationFixture.h"
#include "TempDir.h"
#include "tavrion/CtrlFrame.h"
#include "tavrion/EVT3Decoder.h"
#include "tavrion/FusionFrameStamp.h"
#include "tavrion/FusionFramePainter.h"
#include "tavrion/JsonUtils.h"
#include "tavrion/RegisterController.h"
#include "tavrion/RegisterTables.h"
#include "tavrion/SimulatedFusionDevice.h"
#include "tavrion/SimulatedRegisterFile.h"
#include "tavrion/SyntheticEventGenerator.h"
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
            eventBytes.insert(eventBytes.end(), bytes.begin(), bytes.end());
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
    std::vector<u8> eventBytes; // unswapped, as drained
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

// In standard word order, as its recordings hold it.
TEST_F(FusionDeviceTest, TheEventStreamReadsAsTheFormatSays)
{
    listen();
    startAll();
    ASSERT_TRUE(eventually([&] {
        drainEvents();
        drainFrames();
        return eventCount > 100'000 && countRising() >= 3;
    }, 30s));
    stopAll();
    drainEvents();
    EXPECT_TRUE(test::readsAsTheFormatSays(eventBytes, 1));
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

// The frames show the scene's bar: event columns trailing..leading (all 720 event rows) at the
// frame's edge time, through the event-to-frame matrix of the calibration the device holds.
using Matrix = sim::EventToFrameMatrix;

// Only a guard against a hang: a loaded machine running the sanitizer suite is slow.
constexpr std::chrono::seconds kGuard{120};

constexpr Matrix kScale3{3, 0, 0, 0, 3, 0};
constexpr Matrix kTranslated{3, 0, 45, 0, 3, -30};
// 2 degrees about the event origin, scale 3, moved onto the frame.
const Matrix kRotated{3 * std::cos(0.0349), -3 * std::sin(0.0349), 60, 3 * std::sin(0.0349), 3 * std::cos(0.0349), -40};

// A calibration document as the base library writes it, with `values` as the event-to-frame entry.
std::vector<u8> calibrationWith(const std::vector<double>& values)
{
    const tavrion::testing::TempDir dir;
    return tavrion::testing::calibrationDocument(tavrion::testing::calibrationSet("KLV-0001", values), dir.path());
}

// Frame pixel (column, row) of the event point (x, y).
std::pair<int, int> toFrame(const Matrix& m, double x, double y)
{
    return {static_cast<int>(std::floor(m[0] * x + m[1] * y + m[2])),
            static_cast<int>(std::floor(m[3] * x + m[4] * y + m[5]))};
}

bool isWrapped(SyntheticBar bar)
{
    return bar.trailing > bar.leading;
}

// Checks one luma row: a pixel whose centre maps clearly into the bar is bright, one clearly
// outside it has the base picture's value (128, 200 in the band). Returns the bright runs.
int expectBarRow(const u8* luma, int row, const Matrix& m, SyntheticBar bar)
{
    const u8 base = row >= 1080 && row < 1144 ? 200 : 128;
    const double det = m[0] * m[4] - m[1] * m[3];
    const double trailing = bar.trailing;
    const double leading = bar.leading + 1.0;
    int mismatches = 0;
    int firstMismatch = -1;
    int runs = 0;
    for (int x = 0; x < 3840; ++x) {
        const u8 value = luma[static_cast<size_t>(row) * 3840 + static_cast<size_t>(x)];
        runs += value == 235 && (x == 0 || luma[static_cast<size_t>(row) * 3840 + static_cast<size_t>(x) - 1] != 235);
        if (row < sim::StampBlockPixels && x < sim::StampMinimumWidth) {
            continue; // the stamp's blocks
        }
        const double u = x + 0.5 - m[2];
        const double v = row + 0.5 - m[5];
        const double ex = (m[4] * u - m[1] * v) / det;
        const double ey = (m[0] * v - m[3] * u) / det;
        // How far inside the bar the centre lies, in event pixels (negative: outside).
        const double inColumns = isWrapped(bar)
                                     ? std::max(std::min(ex - trailing, 1280 - ex), std::min(ex, leading - ex))
                                     : std::min(ex - trailing, leading - ex);
        const double inside = row < sim::StampBlockPixels ? -1.0 : std::min({ey, 720 - ey, inColumns});
        if (std::abs(inside) < 0.05) {
            continue;
        }
        if (value != (inside > 0 ? 235 : base)) {
            ++mismatches;
            firstMismatch = firstMismatch < 0 ? x : firstMismatch;
        }
    }
    EXPECT_EQ(mismatches, 0) << "row " << row << ", first at column " << firstMismatch;
    return runs;
}

struct CheckedFrame {
    sim::FusionFrameStamp stamp;
    SyntheticBar bar;
    int runs = 0; // bright runs in a row across the event grid
};

// The frame's stamp and its bar on a few rows (the last stamp row, the first row after it, one
// above, in and below the band).
std::optional<CheckedFrame> checkFrame(const std::vector<u8>& nv12, const Matrix& m)
{
    const auto stamp = sim::readFusionFrameStampNv12(nv12.data(), 3840, 2160);
    EXPECT_TRUE(stamp);
    if (!stamp || nv12.size() != SimulatedFusionDevice::FrameBytes) {
        return std::nullopt;
    }
    CheckedFrame frame{*stamp, syntheticBarAt(stamp->edgeUs, 1280)};
    for (int row : {31, 32, 700, 1100, 2159}) {
        const int runs = expectBarRow(nv12.data(), row, m, frame.bar);
        frame.runs = row == 700 ? runs : frame.runs;
    }
    // Grey-scale: the chroma under the bar stays neutral.
    const auto [x, y] = toFrame(m, frame.bar.leading + 0.5, 300.5);
    if (x >= 0 && x < 3840 && y >= 0 && y < 2160) {
        EXPECT_EQ(nv12[3840u * 2160u + static_cast<size_t>(y / 2) * 3840 + static_cast<size_t>(x & ~1)], 128);
    }
    return frame;
}

class FusionBarTest : public FusionDeviceTest {
protected:
    // Checks against `m` every frame painted after now, dropping each as it comes so that the device
    // reuses its pictures, until `done` is satisfied with the frames checked; those frames.
    std::vector<CheckedFrame> checkFramesUntil(const Matrix& m,
                                               const std::function<bool(const std::vector<CheckedFrame>&)>& done)
    {
        const auto truth = device->frames();
        // The frame after the newest recorded one may have been painted before the change.
        const u64 from = truth.empty() ? 0 : truth.back().counter + 2;
        std::vector<CheckedFrame> checked;
        EXPECT_TRUE(eventually(
            [&] {
                while (events->pop()) {
                }
                while (auto buffer = frames->pop()) {
                    const auto stamp = sim::readFusionFrameStampNv12((*buffer)->data(), 3840, 2160);
                    if (stamp && stamp->counter >= from) {
                        if (auto frame = checkFrame(**buffer, m)) {
                            checked.push_back(*frame);
                        }
                    }
                }
                return ::testing::Test::HasFailure() || done(checked);
            },
            kGuard));
        return checked;
    }
};

TEST_F(FusionBarTest, FramesShowTheBarThroughTheStoredCalibration)
{
    const auto translated = calibrationWith(std::vector<double>(kTranslated.begin(), kTranslated.end()));
    struct Step {
        const char* what;
        std::optional<std::vector<u8>> store; // nothing: cleared
        bool throughFile;
        Matrix shown;
    } const steps[] = {
        {"nothing stored", std::nullopt, false, kScale3},
        {"a translation, written as a file", translated, true, kTranslated},
        {"a small rotation", calibrationWith(std::vector<double>(kRotated.begin(), kRotated.end())), false, kRotated},
        {"bytes that are no JSON", std::vector<u8>{'n', 'o', 't', ' ', 'j', 's', 'o', 'n'}, false, kScale3},
        {"the translation again", translated, false, kTranslated},
        {"an entry of five values", calibrationWith({3, 0, 45, 0, 3}), false, kScale3},
    };
    startAll();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.store) {
            device->clearCalibrationData();
        } else if (step.throughFile) {
            const tavrion::testing::TempDir dir;
            const auto path = dir.file("upload.json");
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(step.store->data()),
                       static_cast<std::streamsize>(step.store->size()));
            ASSERT_TRUE(interface->writeCalibrationFile(path));
        } else {
            device->setCalibrationData(*step.store);
        }
        checkFramesUntil(step.shown, [](const std::vector<CheckedFrame>& checked) { return checked.size() >= 2; });
        ASSERT_FALSE(HasFailure());
    }
}

TEST_F(FusionBarTest, AWrappedBarIsTwoRunsOfEachRow)
{
    device->setFrameRate(20); // the bar moves 125 columns a frame: it wraps within 11 frames
    startAll();
    auto wrapped = [](const std::vector<CheckedFrame>& frames) {
        return std::count_if(frames.begin(), frames.end(), [](auto& f) { return isWrapped(f.bar); });
    };
    const auto checked = checkFramesUntil(kScale3, [&](const std::vector<CheckedFrame>& frames) {
        return wrapped(frames) >= 1 && frames.size() > static_cast<size_t>(wrapped(frames));
    });
    for (const auto& frame : checked) {
        EXPECT_EQ(frame.runs, isWrapped(frame.bar) ? 2 : 1) << frame.bar.trailing << ".." << frame.bar.leading;
    }
}

// The bar's edge runs of one polarity among the events of one 400 us: a run is one burst of the
// scene, events at one time (up to 1 million events/s no two bursts share a time), where noise is
// a single event; a run always has its first pixel, on the edge's column.
struct EdgeRuns {
    int runs = 0;
    int firstColumn = 1280;
};

EdgeRuns edgeRuns(const std::vector<Event2D>& events, u8 polarity)
{
    EdgeRuns found;
    for (auto burst = events.begin(); burst != events.end();) {
        const auto end =
            std::find_if(burst, events.end(), [&](const Event2D& e) { return e.timestamp != burst->timestamp; });
        if (end - burst >= 3 && burst->polarity == polarity) {
            ++found.runs;
            for (auto e = burst; e != end; ++e) {
                found.firstColumn = std::min<int>(found.firstColumn, e->x);
            }
        }
        burst = end;
    }
    return found;
}

// The events' bar and the frame's: in the 400 us of a frame's edge time, the ON runs start at the
// column the frame shows as the bar's leading edge and the OFF runs at its trailing edge.
TEST_F(FusionBarTest, EventsOfTheEdgeTimeLieOnTheFramesBarEdges)
{
    sim::SceneSettings scene;
    scene.eventRate = 1'000'000; // each 400 us holds about ten runs of each edge
    device->setFusionScene(scene);
    device->setCalibrationData(calibrationWith(std::vector<double>(kRotated.begin(), kRotated.end())));
    std::vector<Event2D> decoded;
    listen();
    decoder.setEventsStreamHandleCallback([&](Event2D* f, Event2D* l) { decoded.insert(decoded.end(), f, l); });
    startAll();

    // Judges one frame once the events have passed its edge; false when the device skipped that
    // time (a busy host makes it drop stretches of events).
    auto judge = [&](const std::vector<u8>& nv12, u64 edge) {
        std::vector<Event2D> slot;
        std::copy_if(decoded.begin(), decoded.end(), std::back_inserter(slot),
                     [&](const Event2D& e) { return e.timestamp / 400 == edge / 400; });
        const EdgeRuns on = edgeRuns(slot, 1);
        const EdgeRuns off = edgeRuns(slot, 0);
        if (on.runs < 3 || off.runs < 3) {
            return false;
        }
        const auto frame = checkFrame(nv12, kRotated);
        if (!frame) {
            ADD_FAILURE() << "a frame of another size";
            return true;
        }
        EXPECT_TRUE(std::any_of(triggers.begin(), triggers.end(),
                                [&](const EventTriggerIn& t) { return t.polarity == 1 && t.timestamp == edge; }))
            << "no rising edge at the stamp's time " << edge;
        struct Edge {
            EdgeRuns runs;
            u16 barColumn; // the frame's
            int outside;   // the neighbour the bar does not cover
        } const edges[] = {{on, frame->bar.leading, +1}, {off, frame->bar.trailing, -1}};
        for (const auto& expected : edges) {
            const int column = expected.runs.firstColumn;
            EXPECT_EQ(column, expected.barColumn) << "outside on the " << expected.outside << " side, at " << edge;
            for (double y : {40.5, 360.5, 700.5}) {
                const auto [inX, inY] = toFrame(kRotated, column + 0.5, y);
                const auto [outX, outY] = toFrame(kRotated, column + expected.outside + 0.5, y);
                const bool onFrame = std::min({inX, outX, inY - 32, outY - 32}) >= 0 && std::max(inX, outX) < 3840 &&
                                     std::max(inY, outY) < 2160;
                if (!onFrame) {
                    continue;
                }
                EXPECT_EQ(nv12[static_cast<size_t>(inY) * 3840 + static_cast<size_t>(inX)], 235) << column << ", " << y;
                const u8 out = nv12[static_cast<size_t>(outY) * 3840 + static_cast<size_t>(outX)];
                EXPECT_TRUE(out == 128 || out == 200) << column + expected.outside << ", " << y << ": " << int(out);
            }
        }
        return true;
    };
    std::deque<std::shared_ptr<std::vector<u8>>> held;
    int judged = 0;
    ASSERT_TRUE(eventually(
        [&] {
            drainEvents();
            while (auto buffer = frames->pop()) {
                if (held.size() < 3) {
                    held.push_back(*buffer);
                }
            }
            while (!held.empty() && !decoded.empty()) {
                const auto stamp = sim::readFusionFrameStampNv12(held.front()->data(), 3840, 2160);
                if (!stamp) {
                    ADD_FAILURE() << "a frame without its stamp";
                    return true;
                }
                if (decoded.back().timestamp <= stamp->edgeUs + 1000) {
                    break;
                }
                judged += judge(*held.front(), stamp->edgeUs);
                held.pop_front();
                // What comes next lies after this edge.
                const auto next = std::lower_bound(decoded.begin(), decoded.end(), stamp->edgeUs,
                                                   [](const Event2D& e, u64 t) { return e.timestamp < t; });
                decoded.erase(decoded.begin(), next);
            }
            return judged >= 3 || HasFailure();
        },
        kGuard));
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
