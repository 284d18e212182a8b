/*
 * Gives camera tests a fixture and a way into a camera's private parts. DvsCameraTestAccess
 * forwards to members that tests may not reach directly: the init call, the event batcher, the
 * sensor, the register controller, the file info, the raw stream format and the camera thread's
 * id. CameraTest clears the simulation registry before and after each test, and turns scripted
 * delays off. Its helpers build a fixed device identity and a matching CameraDescription.
 * openedCamera then registers a simulated USB camera with a scene, constructs a camera from that
 * description and inits it.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "Watchdog.h"
#include "tavrion/DvsCameraPrivate.h"
#include "tavrion/DvsEventCamera.h"
#include "tavrion/SimulatedRegisterFile.h"
#include "tavrion/Simulation.h"

namespace tavrion {

// Reaches the parts of a camera that only the manager (or a test) may touch.
struct DvsCameraTestAccess {
    static int init(DvsCamera& camera) { return camera.init(); }
    static EventBatcher& batcher(DvsCameraPrivate& camera) { return camera.batcher; }
    // The pointer stays owned by the camera and is valid only while the camera keeps its sensor.
    static Sensor* sensor(DvsCameraPrivate& camera) { return camera.sensor.get(); }
    // Dereferences the controller, so call this only on a camera whose controller exists, for
    // example one that has been inited.
    static const RegisterController& registers(DvsCameraPrivate& camera) { return *camera.registerController; }
    static const DvsFileInfo& fileInfo(DvsCameraPrivate& camera) { return camera.fileInfo; }
    static RawEventStreamFormat format(DvsCameraPrivate& camera) { return camera.getRawEventStreamFormat(); }
    // The camera thread has left its loop (read after a stop: it takes nothing more).
    static bool cameraLoopEnded(DvsCameraPrivate& camera) { return camera.cameraThreadId_.load() == std::thread::id(); }
};

} // namespace tavrion

// Each camera test starts with an empty registry and script delays scaled off.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tavrion::sim::reset();
        tavrion::sim::setDelayScale(0);
    }
    // Resetting again at teardown keeps devices added by this test out of any later test,
    // including tests that do not use this fixture.
    void TearDown() override { tavrion::sim::reset(); }

    // Every field is fixed except serial, vendor id and product id, so two cameras made here
    // differ only in what the caller passes.
    static tavrion::sim::DeviceIdentity identity(const std::string& serial, tavrion::u16 vid = 0x04B4,
                                                 tavrion::u16 pid = 0x00F5)
    {
        tavrion::sim::DeviceIdentity id;
        id.serial = serial;
        id.product = "K4";
        id.manufacturer = "Orvane";
        id.vendorId = vid;
        id.productId = pid;
        id.cameraIp = "192.168.1.10";
        id.localIp = "192.168.1.2";
        id.subnetMask = "255.255.255.0";
        id.gateway = "192.168.1.1";
        return id;
    }

    // Copies each identity field so the description finds the simulated device it was built from;
    // the interface defaults to USB.
    static tavrion::CameraDescription describe(const tavrion::sim::DeviceIdentity& id,
                                               tavrion::INTERFACE_TYPE type = tavrion::USB)
    {
        tavrion::CameraDescription desc;
        desc.serial = id.serial;
        desc.product = id.product;
        desc.manufacturer = id.manufacturer;
        desc.vendorId = id.vendorId;
        desc.productId = id.productId;
        desc.interfaceType = type;
        desc.cameraIp = id.cameraIp;
        desc.localIp = id.localIp;
        desc.subnetMask = id.subnetMask;
        desc.gateway = id.gateway;
        return desc;
    }

    // A simulated USB camera and an inited camera object on it.
    template <class Camera = tavrion::DvsEventCamera>
    std::shared_ptr<Camera> openedCamera(std::shared_ptr<tavrion::sim::SimulatedDevice>& device,
                                         const std::string& serial = "CAM-1", tavrion::u64 rate = 1'000'000,
                                         tavrion::u16 vid = 0x04B4, tavrion::u16 pid = 0x00F5)
    {
        auto id = identity(serial, vid, pid);
        // The device is handed back through the reference so the test can drive its scene and
        // streaming.
        device = tavrion::sim::addUsbCamera(id);
        tavrion::sim::SceneSettings scene;
        scene.eventRate = rate;
        // A trigger every 20'000 µs is 50 triggers per second.
        scene.triggerPeriodUs = 20'000;
        device->setScene(scene);
        auto camera = std::make_shared<Camera>(describe(id));
        // EXPECT rather than ASSERT, because gtest's ASSERT only works in functions returning
        // void; the camera is returned even if init failed.
        EXPECT_EQ(tavrion::DvsCameraTestAccess::init(*camera), 0);
        return camera;
    }
};
