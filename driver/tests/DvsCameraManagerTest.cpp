/*
 * Exercises the camera manager against simulated USB, Ethernet and combined devices: each test
 * registers devices with `sim`, lists them through getCameraDescs() and opens them by serial,
 * checking what is found, how often each kind of discovery is called, which camera class is built
 * and when an opened object is reused. The simulator's call and creation counters are read after
 * the manager has listed, so they count that listing's work. One test lists on a second thread
 * while the main thread opens, to check the two never race a camera out of the manager.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "CameraTestSupport.h"
#include "Watchdog.h"
#include "tavrion/DvsCameraManager.h"
#include "tavrion/EthInterface.h"
#include "tavrion/FusionCamera.h"
#include "tavrion/OrvaneK4.h"
#include "tavrion/TavrionVarnel.h"
#include "tavrion/UsbInterface.h"
#include "tavrion/Zelk320Camera.h"

using namespace tavrion;
using namespace std::chrono_literals;

namespace {

using ManagerTest = CameraTest;

// Keeps the serials in the order the manager listed them, so tests can compare order as well as
// content.
std::vector<std::string> serials(const std::vector<CameraDescription>& descs)
{
    std::vector<std::string> out;
    for (const auto& d : descs) {
        out.push_back(d.serial);
    }
    return out;
}

TEST_F(ManagerTest, WithNoDeviceEachUsbKindIsAskedTwiceTheOthersOnce)
{
    DvsCameraManager manager;
    EXPECT_TRUE(manager.getCameraDescs().empty());
    // With nothing found, each of these four USB kinds gets its first empty answer and one retry,
    // hence two calls apiece.
    for (auto [vid, pid] : {std::pair<u16, u16>{0x04B4, 0x00F5}, {0x04B4, 0x00C4}, {0x04B5, 0x0001}, {0x04B5, 0xFFFF}}) {
        EXPECT_EQ(sim::usbDiscoveryCalls(vid, pid), 2u) << std::hex << pid;
    }
    // This USB kind and Ethernet discovery are asked only once, with no retry after an empty
    // answer.
    EXPECT_EQ(sim::usbDiscoveryCalls(0x2207, 0x0006), 1u);
    EXPECT_EQ(sim::ethDiscoveryCalls(), 1u);
    EXPECT_EQ(manager.openCamera("nothing"), nullptr);
    EXPECT_EQ(manager.openFusionCamera("nothing"), nullptr);
}

TEST_F(ManagerTest, ListsAndOpensTheCombinedCamera)
{
    sim::DeviceIdentity id;
    id.serial = "KLV-M";
    auto device = sim::addFusionCamera(id);
    DvsCameraManager manager;
    const auto descs = manager.getCameraDescs();
    ASSERT_EQ(descs.size(), 1u);
    EXPECT_EQ(descs[0].product, "Kelvra");
    // The combined camera is listed but only openFusionCamera() hands it out.
    EXPECT_EQ(manager.openCamera("KLV-M"), nullptr); // not an event camera
    auto camera = manager.openFusionCamera("KLV-M");
    ASSERT_TRUE(camera);
    EXPECT_TRUE(camera->isConnected());
    EXPECT_EQ(camera->getAllToolsInfo().size(), 6u);
    // A camera whose init fails is handed out all the same, and refuses to stream.
    camera.reset();
    device->unplug();
    manager.getCameraDescs(); // drops the disconnected camera
    device->replug();
    // The failing init is set before the next listing, so the camera rebuilt for the replugged
    // device is the one that fails.
    device->setInitFails(true);
    manager.getCameraDescs();
    camera = manager.openFusionCamera("KLV-M");
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->start(STREAM_FUSION), -1);
}

TEST_F(ManagerTest, AnEmptyFirstAnswerIsAskedAgainOnce)
{
    sim::addUsbCamera(identity("K4-A"));
    // One failed answer makes the first call empty; the retry finds the camera, for two calls in
    // all.
    sim::failNextUsbDiscovery(0x04B4, 0x00F5, 1);
    DvsCameraManager manager;
    EXPECT_EQ(serials(manager.getCameraDescs()), std::vector<std::string>{"K4-A"});
    EXPECT_EQ(sim::usbDiscoveryCalls(0x04B4, 0x00F5), 2u);
    sim::failNextUsbDiscovery(0x04B4, 0x00F5, 2);
    EXPECT_TRUE(manager.getCameraDescs().empty()); // the second answer is taken, empty or not
}

TEST_F(ManagerTest, EventCamerasComeInSerialOrderAndTheFirstKindWins)
{
    sim::addUsbCamera(identity("Z", 0x04B5, 0xFFFF));
    sim::addUsbCamera(identity("B", 0x04B4, 0x00C4));
    sim::addEthCamera(identity("A", 0x04B5, 0x0001));
    sim::addUsbCamera(identity("SAME", 0x04B5, 0xFFFF));
    sim::addUsbCamera(identity("SAME", 0x04B4, 0x00F5));
    DvsCameraManager manager;
    auto descs = manager.getCameraDescs();
    // Serials are sorted, and "SAME", offered by two kinds, is listed once.
    EXPECT_EQ(serials(descs), (std::vector<std::string>{"A", "B", "SAME", "Z"}));
    auto same = manager.openCamera("SAME");
    ASSERT_TRUE(same);
    EXPECT_NE(dynamic_cast<OrvaneK4*>(same.get()), nullptr); // K4 is asked before the 320-pixel camera
    auto eth = manager.openCamera("A");
    ASSERT_TRUE(eth);
    EXPECT_NE(dynamic_cast<TavrionVarnel*>(eth.get()), nullptr);
    EXPECT_EQ(eth->getDescription().interfaceType, ETHERNET);
    auto small = manager.openCamera("Z");
    ASSERT_TRUE(small);
    EXPECT_NE(dynamic_cast<Zelk320Camera*>(small.get()), nullptr);
    EXPECT_EQ(small->getWidth(), 320);
}

TEST_F(ManagerTest, OpenedCamerasAreKeptOthersAreMadeAnew)
{
    auto device = sim::addUsbCamera(identity("K4-A"));
    sim::addUsbCamera(identity("K4-B"));
    DvsCameraManager manager;
    manager.getCameraDescs();
    auto opened = manager.openCamera("K4-A");
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->start(), 0);
    manager.getCameraDescs();
    EXPECT_EQ(manager.openCamera("K4-A"), opened); // the same object, still running
    // Listing again after the open built no second interface for the opened camera.
    EXPECT_EQ(sim::interfacesCreated(), 1u);
    auto listedOnly = manager.openCamera("K4-B");
    ASSERT_TRUE(listedOnly);
    listedOnly.reset();

    device->unplug();
    // Disconnection is seen asynchronously, so the test waits for it before listing.
    ASSERT_TRUE(waitFor([&] { return !opened->isConnected(); }));
    auto descs = manager.getCameraDescs();
    EXPECT_EQ(serials(descs), std::vector<std::string>{"K4-B"}); // dropped, and not found while unplugged
    device->replug();
    // The comma operator lists first, so the replugged device is rediscovered before it is opened.
    auto again = (manager.getCameraDescs(), manager.openCamera("K4-A"));
    ASSERT_TRUE(again);
    EXPECT_NE(again, opened); // a new object for the rediscovered camera
    // Releasing both cameras runs under a watchdog, so a destructor that hangs fails the test
    // instead of blocking it.
    withinWatchdog(5000ms, "release", [&] {
        opened.reset();
        again.reset();
    });
}

TEST_F(ManagerTest, AFailedOpenGivesNothingAndCanBeRetried)
{
    auto device = sim::addUsbCamera(identity("K4-A"));
    DvsCameraManager manager;
    manager.getCameraDescs();
    // Only creation fails here; the camera stays listed, so the next open can succeed without a
    // new listing.
    device->setCreateFails(true);
    EXPECT_EQ(manager.openCamera("K4-A"), nullptr);
    device->setCreateFails(false);
    EXPECT_NE(manager.openCamera("K4-A"), nullptr);
}

TEST_F(ManagerTest, ForceIpPassesThroughAndTheNextDiscoveryShowsIt)
{
    sim::addEthCamera(identity("E", 0x04B5, 0x0001));
    DvsCameraManager manager;
    auto desc = manager.getCameraDescs().at(0);
    EXPECT_EQ(desc.cameraIp, "192.168.1.10");
    EXPECT_FALSE(DvsCameraManager::ethCameraForceIP(desc, 0xC0A801FF, 0xFFFFFF00, 0));
    EXPECT_TRUE(DvsCameraManager::ethCameraForceIP(desc, 0xC0A8010B, 0xFFFFFF00, 0xC0A80101));
    // The manager keeps no copy of the address: only a fresh discovery shows the forced one.
    EXPECT_EQ(manager.getCameraDescs().at(0).cameraIp, "192.168.1.11");
}

TEST_F(ManagerTest, DiscoveryOnOneThreadNeverPrunesACameraBeingOpenedOnAnother)
{
    sim::addUsbCamera(identity("K4-A"));
    DvsCameraManager manager;
    manager.getCameraDescs();
    std::atomic<bool> done{false};
    std::thread lister([&] {
        while (!done.load()) {
            manager.getCameraDescs();
        }
    });
    // An open may still come back empty while the lister runs, so it is tried up to 20 times; any
    // camera it does return must be connected.
    for (int i = 0; i < 20; ++i) {
        auto camera = manager.openCamera("K4-A");
        if (camera) {
            EXPECT_TRUE(camera->isConnected());
            break;
        }
    }
    done = true;
    lister.join();
    // After the lister stops, the camera must still be openable, so concurrent listing never
    // dropped it.
    EXPECT_NE(manager.openCamera("K4-A"), nullptr);
}

} // namespace
