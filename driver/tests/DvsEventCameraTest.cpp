/*
 * Tests how DvsEventCamera sets itself up against simulated USB and Ethernet devices. It covers
 * the per-model ids, texts, geometry, sensor, tools and register map chosen at init; a second init
 * that changes nothing; recovery from failed inits; refusal to start or record before init; the
 * sensor streaming gate opened by start and shut by stop; and firmware update. Init is reached
 * through DvsCameraTestAccess, which also exposes the camera's format, file info, registers and
 * sensor. Each device is registered with sim::addUsbCamera or sim::addEthCamera before the camera
 * is built from describe(id).
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "CameraTestSupport.h"
#include "tavrion/EthInterface.h"
#include "tavrion/Genx320Sensor.h"
#include "tavrion/Imx6x6Sensor.h"
#include "tavrion/OrvaneK4.h"
#include "tavrion/OrvaneK5.h"
#include "tavrion/RegisterController.h"
#include "tavrion/RegisterTables.h"
#include "tavrion/SimulatedRegisterFile.h"
#include "tavrion/TavrionVarnel.h"
#include "tavrion/Zelk320Camera.h"

using namespace tavrion;

namespace {

// One row per model. vid and pid are expected literals and vidConst and pidConst are the class
// constants, so the two are compared.
struct ModelCase {
    const char* name;
    u16 vid, pid;
    u16 vidConst, pidConst;
    std::string manufacturer, product;
    u16 width, height;
    const char* format;
    const char* biasesName;
    bool genx320; // the GenX320 sensor, its register table and its tools
};

TEST_F(CameraTest, ModelTableGivesIdsTextsAndGeometry)
{
    const ModelCase cases[] = {
        {"K4", 0x04B4, 0x00F5, OrvaneK4::vendorId, OrvaneK4::productId, OrvaneK4::getManufacturer(),
         OrvaneK4::getProductName(), 1280, 720, "EVT3;height=720;width=1280", "Biases", false},
        {"K5", 0x04B4, 0x00C4, OrvaneK5::vendorId, OrvaneK5::productId, OrvaneK5::getManufacturer(),
         OrvaneK5::getProductName(), 1280, 720, "EVT3;height=720;width=1280", "Biases", false},
        {"Varnel", 0x04B5, 0x0001, TavrionVarnel::vendorId, TavrionVarnel::productId,
         TavrionVarnel::getManufacturer(), TavrionVarnel::getProductName(), 1280, 720, "EVT3;height=720;width=1280",
         "Biases", false},
        {"320", 0x04B5, 0xFFFF, Zelk320Camera::vendorId, Zelk320Camera::productId, Zelk320Camera::getManufacturer(),
         Zelk320Camera::getProductName(), 320, 320, "EVT3;height=320;width=320", "Biases", true},
    };
    const RegisterMap imx636(imx636RegisterMap, imx636RegisterMapSize);
    const RegisterMap genx320(genx320RegisterMap, genx320RegisterMapSize);
    const std::pair<std::string, std::string> texts[] = {
        {"Orvane", "K4"}, {"Orvane", "K5"}, {"Tavrion", "Varnel"}, {"Tavrion Team.", "Tavrion.320camera"}};
    // i walks texts in step with cases; both hold four rows.
    int i = 0;
    for (const auto& c : cases) {
        SetUp();
        EXPECT_EQ(c.vidConst, c.vid) << c.name;
        EXPECT_EQ(c.pidConst, c.pid) << c.name;
        EXPECT_EQ(c.manufacturer, texts[i].first) << c.name;
        EXPECT_EQ(c.product, texts[i].second) << c.name;
        ++i;
        auto id = identity(std::string("S-") + c.name, c.vid, c.pid);
        sim::addUsbCamera(id);
        DvsEventCamera camera(describe(id));
        EXPECT_FALSE(camera.isConnected()) << c.name;
        // Before init getWidth returns 1280 for every model, including the 320-wide one; the
        // model's geometry appears only after init.
        EXPECT_EQ(camera.getWidth(), 1280) << c.name;
        ASSERT_EQ(DvsCameraTestAccess::init(camera), 0) << c.name;
        EXPECT_TRUE(camera.isConnected()) << c.name;
        EXPECT_EQ(camera.getWidth(), c.width) << c.name;
        EXPECT_EQ(camera.getHeight(), c.height) << c.name;
        EXPECT_EQ(DvsCameraTestAccess::format(camera).width(), c.width) << c.name;
        EXPECT_EQ(DvsCameraTestAccess::fileInfo(camera).width, c.width) << c.name;
        EXPECT_EQ(DvsCameraTestAccess::fileInfo(camera).height, c.height) << c.name;
        // Seven tools, listed in ascending type order although created 0, 1, 3, 5, 4, 6, 2.
        auto infos = camera.getAllToolsInfo();
        ASSERT_EQ(infos.size(), 7u) << c.name;
        for (size_t t = 0; t < infos.size(); ++t) {
            // Each tool's type value equals its position in the list.
            EXPECT_EQ(static_cast<size_t>(infos[t].type), t) << c.name;
            // The tools of the camera's own sensor.
            EXPECT_NE(infos[t].description.find(c.genx320 ? "GenX320" : "IMX636"), std::string::npos)
                << c.name << ": " << infos[t].description;
        }
        const auto& registers = DvsCameraTestAccess::registers(camera);
        // The register prefix and map size follow the sensor: GenX320 rows get the genx320 map,
        // the others the imx636 map.
        EXPECT_EQ(registers.getPrefix(), c.genx320 ? "ORV/GENX320/" : "ORV/IMX636/") << c.name;
        EXPECT_EQ(registers.getRegisterMap().size(), (c.genx320 ? genx320 : imx636).size()) << c.name;
        Sensor* sensor = DvsCameraTestAccess::sensor(camera);
        EXPECT_EQ(dynamic_cast<Genx320Sensor*>(sensor) != nullptr, c.genx320) << c.name;
        EXPECT_EQ(dynamic_cast<Imx6x6Sensor*>(sensor) != nullptr, !c.genx320) << c.name;
        EXPECT_EQ(camera.getTool(ToolType::Biases)->getToolInfo().name, c.biasesName) << c.name;
        EXPECT_EQ(camera.getTool(ToolType::ApsCtrl), nullptr) << c.name;
        EXPECT_THROW(camera.getToolInfo(ToolType::ApsCtrl), std::runtime_error) << c.name;
        // Tool lookup by name is case-sensitive: "ROI" is found and "roi" is not.
        EXPECT_NE(camera.getTool(std::string("ROI")), nullptr) << c.name;
        EXPECT_EQ(camera.getTool(std::string("roi")), nullptr) << c.name;
    }
}

TEST_F(CameraTest, ASecondInitTouchesNothing)
{
    std::shared_ptr<sim::SimulatedDevice> device;
    auto camera = openedCamera(device);
    // Reads the value at 0x9008 before the second init. An unchanged value, together with one
    // created interface, shows the second init returned 0 without touching the device.
    const auto writes = device->registerFile()->peek(0x9008);
    EXPECT_EQ(DvsCameraTestAccess::init(*camera), 0);
    EXPECT_EQ(device->interfacesCreated(), 1u);
    EXPECT_EQ(device->registerFile()->peek(0x9008), writes);
}

TEST_F(CameraTest, ANeverInitedCameraRefusesToStartOrRecord)
{
    auto id = identity("S");
    sim::addUsbCamera(id);
    DvsEventCamera camera(describe(id));
    EXPECT_THROW(camera.start(), std::runtime_error);
    EXPECT_THROW(camera.startRecording("/tmp/x.raw"), std::runtime_error);
    // Unlike start and startRecording, stop on a never-inited camera returns 0 instead of
    // throwing.
    EXPECT_EQ(camera.stop(), 0);
    EXPECT_FALSE(camera.updateCameraFirmware("/tmp/x.bin", 0));
    try {
        camera.start();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Camera is not inited");
    }
}

TEST_F(CameraTest, FailedInitsLeaveTheCameraAsBeforeAndCanBeRetried)
{
    auto id = identity("S");
    auto device = sim::addUsbCamera(id);
    DvsEventCamera camera(describe(id));

    // Three failures in turn: interface creation failing makes init return -1, while device init
    // failing and injected register-write failures make it throw. After each one the camera stays
    // disconnected and refuses start.
    device->setCreateFails(true);
    EXPECT_EQ(DvsCameraTestAccess::init(camera), -1);
    EXPECT_FALSE(camera.isConnected());
    device->setCreateFails(false);

    device->setInitFails(true);
    EXPECT_THROW(DvsCameraTestAccess::init(camera), std::runtime_error);
    EXPECT_FALSE(camera.isConnected());
    EXPECT_TRUE(camera.getAllToolsInfo().empty());
    EXPECT_THROW(camera.start(), std::runtime_error);
    device->setInitFails(false);

    device->registerFile()->injectFailure(SimulatedRegisterFile::FailWrites, 3);
    EXPECT_THROW(DvsCameraTestAccess::init(camera), std::runtime_error);
    EXPECT_FALSE(camera.isConnected());
    EXPECT_THROW(camera.start(), std::runtime_error);
    device->registerFile()->clearFailure();

    // With every failure cleared, the same object inits fully with seven tools, so no failed
    // attempt left state that blocks a retry.
    EXPECT_EQ(DvsCameraTestAccess::init(camera), 0);
    EXPECT_TRUE(camera.isConnected());
    EXPECT_EQ(camera.getAllToolsInfo().size(), 7u);

    CameraDescription other = describe(id);
    // An interfaceType cast from 5 makes init return -1 rather than throw.
    other.interfaceType = static_cast<INTERFACE_TYPE>(5);
    DvsEventCamera unknownKind(other);
    EXPECT_EQ(DvsCameraTestAccess::init(unknownKind), -1);
}

TEST_F(CameraTest, StartingRunsTheSensorScriptsThatOpenTheStreamingGate)
{
    std::shared_ptr<sim::SimulatedDevice> device;
    auto camera = openedCamera(device);
    EXPECT_FALSE(device->sensorStreams()); // init leaves the gate shut
    ASSERT_EQ(camera->start(), 0);
    EXPECT_TRUE(device->sensorStreams());
    // A second start and a second stop both return 0.
    EXPECT_EQ(camera->start(), 0);
    ASSERT_EQ(camera->stop(), 0);
    EXPECT_FALSE(device->sensorStreams());
    EXPECT_EQ(camera->stop(), 0);
}

TEST_F(CameraTest, AnEthernetCameraSwitchesItsStreamOnAtEveryStart)
{
    auto id = identity("E", 0x04B5, 0x0001);
    auto device = sim::addEthCamera(id);
    TavrionVarnel camera(describe(id, ETHERNET));
    ASSERT_EQ(DvsCameraTestAccess::init(camera), 0);
    EXPECT_FALSE(device->eventStreamOn());
    ASSERT_EQ(camera.start(), 0);
    EXPECT_TRUE(device->eventStreamOn());
    EXPECT_TRUE(device->sensorStreams());
    camera.stop();
    // The device stream is switched off by hand while the camera is stopped, so the next start
    // must switch it on again, not only the first.
    device->setEventStream(false);
    ASSERT_EQ(camera.start(), 0);
    EXPECT_TRUE(device->eventStreamOn());
    camera.stop();
}

TEST_F(CameraTest, FirmwareUpdateIsForEthernetCamerasOnly)
{
    std::shared_ptr<sim::SimulatedDevice> usbDevice;
    auto usb = openedCamera(usbDevice);
    const std::string path = ::testing::TempDir() + "/tavrion-fw.bin";
    { std::ofstream(path) << "fw"; }
    // The USB camera refuses the update even though the file exists. The Ethernet camera accepts
    // it and refuses a path that does not exist.
    EXPECT_FALSE(usb->updateCameraFirmware(path, 1));

    auto id = identity("E", 0x04B5, 0x0001);
    auto device = sim::addEthCamera(id);
    TavrionVarnel eth(describe(id, ETHERNET));
    ASSERT_EQ(DvsCameraTestAccess::init(eth), 0);
    EXPECT_TRUE(eth.updateCameraFirmware(path, 1));
    EXPECT_FALSE(eth.updateCameraFirmware(path + ".missing", 1));
    std::remove(path.c_str());
}

} // namespace
