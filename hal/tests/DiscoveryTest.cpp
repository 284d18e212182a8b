/*
 * Drives camera discovery, Ethernet address forcing and the transport back-end seam against the
 * simulated device registry. SimulationTest fixtures give tests a simulated registry; helpers
 * build USB and Ethernet identities, which are added, unplugged, removed or made to fail before
 * UsbInterface and EthInterface are asked what they find. Answers are checked for kind, ids, order
 * and text cleaning, malformed serials and addresses are dropped, and forced addresses are
 * validated before they apply. A fake TransportBackend, once installed, replaces the simulation
 * for discovery, opening and forcing until a null back end is installed again.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <set>
#include <string>

#include "SimulationFixture.h"
#include "tavrion/EthInterface.h"
#include "tavrion/Ipv4Text.h"
#include "tavrion/TransportBackend.h"
#include "tavrion/UsbInterface.h"

using namespace tavrion;

namespace {

// The default ids are the ones the USB event-camera searches below use, so a device built with
// them is found by findUsbDvsCamera(0x04B4, 0x00F5).
sim::DeviceIdentity usbIdentity(const std::string& serial, u16 vid = 0x04B4, u16 pid = 0x00F5)
{
    sim::DeviceIdentity id;
    id.serial = serial;
    id.product = "K4";
    id.manufacturer = "Orvane";
    id.vendorId = vid;
    id.productId = pid;
    return id;
}

sim::DeviceIdentity ethIdentity(const std::string& serial)
{
    // Ethernet identities take other ids and carry a full address set on one /24 network, which
    // the ForceIp tests expect back after a refused change.
    sim::DeviceIdentity id = usbIdentity(serial, 0x04B5, 0x0001);
    id.product = "Varnel";
    id.cameraIp = "192.168.1.10";
    id.localIp = "192.168.1.2";
    id.subnetMask = "255.255.255.0";
    id.gateway = "192.168.1.1";
    return id;
}

using DiscoveryTest = SimulationTest;

TEST_F(DiscoveryTest, EmptyRegistryFindsNothingAndCountsEveryCall)
{
    EXPECT_TRUE(UsbInterface::findUsbDvsCamera(0x04B4, 0x00F5).empty());
    EXPECT_TRUE(UsbInterface::findUsbDvsCamera(0x04B4, 0x00F5).empty());
    EXPECT_TRUE(UsbInterface::findUsbFusionCamera(0x2207, 0x0006).empty());
    EXPECT_TRUE(EthInterface::findEthDvsCamera().empty());
    // The simulation counts discovery calls per vendor and product pair, even with nothing
    // registered: two calls for the same pair give 2, and a pair never asked gives 0.
    EXPECT_EQ(sim::usbDiscoveryCalls(0x04B4, 0x00F5), 2u);
    EXPECT_EQ(sim::usbDiscoveryCalls(0x2207, 0x0006), 1u);
    EXPECT_EQ(sim::usbDiscoveryCalls(0x04B4, 0x00C4), 0u);
    EXPECT_EQ(sim::ethDiscoveryCalls(), 1u);
}

TEST_F(DiscoveryTest, UsbDiscoveryMatchesIdsAndKindInOrderAdded)
{
    sim::addUsbCamera(usbIdentity("B"));
    sim::addUsbCamera(usbIdentity("A"));
    sim::addUsbCamera(usbIdentity("C", 0x04B4, 0x00C4));
    sim::addEthCamera(ethIdentity("E"));
    sim::addDevice(sim::DeviceKind::UsbFusion, usbIdentity("F", 0x2207, 0x0006));

    // Only the two USB event devices with matching ids come back, in the order they were added: C
    // has another product id, E is Ethernet and F is a fusion device.
    auto k4 = UsbInterface::findUsbDvsCamera(0x04B4, 0x00F5);
    ASSERT_EQ(k4.size(), 2u);
    EXPECT_EQ(k4[0].serial, "B");
    EXPECT_EQ(k4[1].serial, "A");
    EXPECT_EQ(k4[0].interfaceType, USB);
    EXPECT_EQ(k4[0].vendorId, 0x04B4);
    EXPECT_EQ(k4[0].productId, 0x00F5);
    EXPECT_TRUE(k4[0].cameraIp.empty());

    // A fusion device is listed only by the fusion search, even when asked for with its own ids.
    EXPECT_TRUE(UsbInterface::findUsbDvsCamera(0x2207, 0x0006).empty());
    auto fusion = UsbInterface::findUsbFusionCamera(0x2207, 0x0006);
    ASSERT_EQ(fusion.size(), 1u);
    EXPECT_EQ(fusion[0].serial, "F");

    auto eth = EthInterface::findEthDvsCamera();
    ASSERT_EQ(eth.size(), 1u);
    EXPECT_EQ(eth[0].serial, "E");
    EXPECT_EQ(eth[0].interfaceType, ETHERNET);
    EXPECT_EQ(eth[0].cameraIp, "192.168.1.10");
    EXPECT_EQ(eth[0].localIp, "192.168.1.2");
    EXPECT_EQ(eth[0].subnetMask, "255.255.255.0");
    EXPECT_EQ(eth[0].gateway, "192.168.1.1");
}

TEST_F(DiscoveryTest, UnpluggedDevicesAreNotReportedUntilReplugged)
{
    auto device = sim::addUsbCamera(usbIdentity("A"));
    // An unplugged device stays registered but is not listed until it is replugged.
    device->unplug();
    EXPECT_TRUE(UsbInterface::findUsbDvsCamera(0x04B4, 0x00F5).empty());
    device->replug();
    EXPECT_EQ(UsbInterface::findUsbDvsCamera(0x04B4, 0x00F5).size(), 1u);
    // Removal succeeds only once, and a removed device stays gone even when replugged.
    EXPECT_TRUE(sim::removeDevice(device));
    EXPECT_FALSE(sim::removeDevice(device));
    device->replug();
    EXPECT_TRUE(UsbInterface::findUsbDvsCamera(0x04B4, 0x00F5).empty());
}

TEST_F(DiscoveryTest, InjectedEmptyAnswersComeFirstThenTheDevices)
{
    sim::addUsbCamera(usbIdentity("A"));
    sim::addEthCamera(ethIdentity("E"));
    // Each injected failure gives one empty answer for its own search, and the next call lists the
    // devices again.
    sim::failNextUsbDiscovery(0x04B4, 0x00F5);
    sim::failNextEthDiscovery();
    EXPECT_TRUE(UsbInterface::findUsbDvsCamera(0x04B4, 0x00F5).empty());
    EXPECT_EQ(UsbInterface::findUsbDvsCamera(0x04B4, 0x00F5).size(), 1u);
    EXPECT_TRUE(EthInterface::findEthDvsCamera().empty());
    EXPECT_EQ(EthInterface::findEthDvsCamera().size(), 1u);
}

TEST_F(DiscoveryTest, InjectedExceptionsAreThrownOnceEachThenTheDevicesListed)
{
    sim::addUsbCamera(usbIdentity("A"));
    sim::addEthCamera(ethIdentity("E"));
    // Two throws are armed, and the next two searches use them up whichever transport they ask;
    // after that, discovery works normally.
    sim::throwInNextDiscovery(2);
    EXPECT_THROW(UsbInterface::findUsbDvsCamera(0x04B4, 0x00F5), std::runtime_error);
    EXPECT_THROW(EthInterface::findEthDvsCamera(), std::runtime_error);
    EXPECT_EQ(UsbInterface::findUsbDvsCamera(0x04B4, 0x00F5).size(), 1u);
    EXPECT_EQ(EthInterface::findEthDvsCamera().size(), 1u);
    // A throw armed here is cleared by reset, so the following search does not throw.
    sim::throwInNextDiscovery();
    sim::reset();
    EXPECT_NO_THROW(EthInterface::findEthDvsCamera());
}

TEST_F(DiscoveryTest, MalformedSerialsAreSkippedAndTheRestListed)
{
    // These are refused in turn: an empty serial, one of 65 characters, a line break, an embedded
    // NUL (the explicit length 4 keeps it in the string) and a DEL character; only ok passes.
    const std::string serials[] = {"", std::string(65, 'x'), "SN\n1", std::string("SN\0X", 4), "SN\x7f", "ok"};
    for (const auto& serial : serials) {
        sim::addUsbCamera(usbIdentity(serial));
    }
    // A serial of exactly 64 characters is still accepted, and a path-like serial is listed
    // unchanged.
    sim::addUsbCamera(usbIdentity(std::string(64, 'y')));
    sim::addUsbCamera(usbIdentity("SN/../x"));
    auto found = UsbInterface::findUsbDvsCamera(0x04B4, 0x00F5);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].serial, "ok");
    EXPECT_EQ(found[1].serial, std::string(64, 'y'));
    EXPECT_EQ(found[2].serial, "SN/../x"); // the recorder sanitises it for file names
}

TEST_F(DiscoveryTest, MalformedAddressTextsSkipTheEthernetAnswer)
{
    // Each text breaks a strict dotted quad: a value over 255, three or five parts, a blank at
    // either end, an empty part, letters, or an overlong part.
    const char* bad[] = {"999.1.1.1", "1.2.3", "", "1.2.3.4.5", " 1.2.3.4", "1.2.3.4 ", "1..2.3", "a.b.c.d", "1.2.3.0004"};
    for (const char* text : bad) {
        auto id = ethIdentity(std::string("bad-") + text);
        // One camera gets the bad text as its gateway and another as its camera address; either
        // way the whole answer is skipped.
        id.gateway = text;
        sim::addEthCamera(id);
        auto id2 = ethIdentity(std::string("bad2-") + text);
        id2.cameraIp = text;
        sim::addEthCamera(id2);
    }
    sim::addEthCamera(ethIdentity("good"));
    auto found = EthInterface::findEthDvsCamera();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].serial, "good");
}

TEST_F(DiscoveryTest, DisplayTextsAreCleanedAndTheCameraListed)
{
    auto id = usbIdentity("A");
    // The literals are split so each hex escape ends where intended. The control byte and the byte
    // that is not valid UTF-8 become '?', while the valid two-byte UTF-8 sequence is kept and the
    // trailing newline turns into '?'.
    id.product = "K\x01" "4";
    id.manufacturer = "Or\xff" "vane";
    id.firmwareVersion = "1.\xc3\xa9\n";
    sim::addUsbCamera(id);
    auto found = UsbInterface::findUsbDvsCamera(0x04B4, 0x00F5);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].product, "K?4");
    EXPECT_EQ(found[0].manufacturer, "Or?vane");
    EXPECT_EQ(found[0].firmwareVersion, "1.\xc3\xa9?");
}

TEST_F(DiscoveryTest, DefaultSetHoldsEachModelAndOneEthernetCamera)
{
    // The default set must hold one device per listed model and one Ethernet camera, with all five
    // serials different.
    sim::addDefaultDevices();
    struct Model {
        u16 vid, pid;
        const char* product;
    } models[] = {{0x04B4, 0x00F5, "K4"}, {0x04B4, 0x00C4, "K5"}, {0x04B5, 0x0001, "Varnel"},
                  {0x04B5, 0xFFFF, "Tavrion.320camera"}};
    std::set<std::string> serials;
    for (const auto& m : models) {
        auto found = UsbInterface::findUsbDvsCamera(m.vid, m.pid);
        ASSERT_EQ(found.size(), 1u) << m.product;
        EXPECT_EQ(found[0].product, m.product);
        serials.insert(found[0].serial);
    }
    auto eth = EthInterface::findEthDvsCamera();
    ASSERT_EQ(eth.size(), 1u);
    EXPECT_EQ(eth[0].cameraIp, "192.168.1.10");
    EXPECT_EQ(eth[0].localIp, "192.168.1.2");
    EXPECT_EQ(eth[0].subnetMask, "255.255.255.0");
    EXPECT_EQ(eth[0].gateway, "192.168.1.1");
    serials.insert(eth[0].serial);
    EXPECT_EQ(serials.size(), 5u);
}

TEST(SimulationEnvironmentTest, OnlyUnsetEmptyAndZeroMeanOff)
{
    // The variable is saved and restored, so the test leaves the process environment as it found
    // it.
    const char* saved = std::getenv("TAVRION_SIMULATION");
    const std::string savedValue = saved ? saved : "";
    struct Case {
        const char* value;
        bool on;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}, {"00", true}};
    // Only unset, empty and exactly "0" mean off, so "00" and any other text turn simulation on.
    for (const auto& c : cases) {
        if (c.value) {
            setenv("TAVRION_SIMULATION", c.value, 1);
        } else {
            unsetenv("TAVRION_SIMULATION");
        }
        EXPECT_EQ(sim::simulationRequested(), c.on) << (c.value ? c.value : "(unset)");
    }
    if (saved) {
        setenv("TAVRION_SIMULATION", savedValue.c_str(), 1);
    } else {
        unsetenv("TAVRION_SIMULATION");
    }
}

TEST(Ipv4TextTest, ParsesOnlyStrictDottedQuads)
{
    EXPECT_EQ(parseDottedIpv4("192.168.1.10"), 0xC0A8010Au);
    EXPECT_EQ(parseDottedIpv4("0.0.0.0"), 0u);
    EXPECT_EQ(parseDottedIpv4("255.255.255.255"), 0xFFFFFFFFu);
    // Failures test false: a missing or extra part, a value over 255, a sign, a trailing
    // character, or another separator.
    for (const char* bad : {"", "1.2.3", "999.1.1.1", "256.0.0.1", "1.2.3.4.", "-1.2.3.4", "1.2.3.4x", "1,2,3,4"}) {
        EXPECT_FALSE(parseDottedIpv4(bad)) << bad;
    }
    EXPECT_EQ(formatDottedIpv4(0xC0A8010A), "192.168.1.10");
}

struct ForceIpCase {
    const char* name;
    u32 ip, mask, gateway;
    bool ok;
};

using ForceIpTest = SimulationTest;

TEST_F(ForceIpTest, RefusesUnusableAddressesAndAppliesValidOnes)
{
    constexpr u32 mask24 = 0xFFFFFF00;
    // Refused are addresses that are zero, all ones, loopback or multicast; masks that are zero,
    // leave no host or only one host bit, or have ones that are not leading; the subnet's network
    // and broadcast addresses; and a gateway outside the subnet or on its broadcast address. A
    // zero gateway counts as none.
    const ForceIpCase cases[] = {
        {"zero", 0, mask24, 0, false},
        {"all ones", 0xFFFFFFFF, mask24, 0, false},
        {"loopback", 0x7F000001, 0xFF000000, 0, false},
        {"multicast", 0xE0000001, mask24, 0, false},
        {"mask not leading ones", 0xC0A80114, 0xFF00FF00, 0, false},
        {"mask zero", 0xC0A80114, 0, 0, false},
        {"mask leaves no host", 0xC0A80114, 0xFFFFFFFF, 0, false},
        {"mask /31", 0xC0A80114, 0xFFFFFFFE, 0, false},
        {"network address", 0xC0A80100, mask24, 0, false},
        {"broadcast address", 0xC0A801FF, mask24, 0, false},
        {"gateway outside", 0xC0A80114, mask24, 0xC0A80201, false},
        {"gateway broadcast", 0xC0A80114, mask24, 0xC0A801FF, false},
        {"valid without gateway", 0xC0A80114, mask24, 0, true},
        {"valid", 0x0A000005, 0xFFFF0000, 0x0A000001, true},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh registry, so an applied change does not carry into the
        // next case's expectations.
        sim::reset();
        auto device = sim::addEthCamera(ethIdentity("E"));
        // at(0) throws if the camera is not listed, so the test fails rather than reading past the
        // end.
        auto desc = EthInterface::findEthDvsCamera().at(0);
        EXPECT_EQ(EthInterface::ethCameraForceIP(desc, c.ip, c.mask, c.gateway), c.ok) << c.name;
        auto after = EthInterface::findEthDvsCamera().at(0);
        if (c.ok) {
            EXPECT_EQ(after.cameraIp, formatDottedIpv4(c.ip)) << c.name;
            EXPECT_EQ(after.subnetMask, formatDottedIpv4(c.mask)) << c.name;
            EXPECT_EQ(after.gateway, formatDottedIpv4(c.gateway)) << c.name;
            // Forcing changes the camera's address, mask and gateway, but not the host side's
            // localIp.
            EXPECT_EQ(after.localIp, "192.168.1.2") << c.name;
        } else {
            // A refused change leaves all three settings as the identity set them.
            EXPECT_EQ(after.cameraIp, "192.168.1.10") << c.name;
            EXPECT_EQ(after.subnetMask, "255.255.255.0") << c.name;
            EXPECT_EQ(after.gateway, "192.168.1.1") << c.name;
        }
    }
}

TEST_F(ForceIpTest, UnknownSerialIsRefused)
{
    sim::addEthCamera(ethIdentity("E"));
    CameraDescription desc;
    desc.serial = "nope";
    desc.interfaceType = ETHERNET;
    // A serial that no registered camera carries is refused, even with valid arguments.
    EXPECT_FALSE(EthInterface::ethCameraForceIP(desc, 0xC0A80114, 0xFFFFFF00, 0));
}


// ---- the transport seam ----

// A back end that is not the simulation: it records what reaches it and answers from its own list.
class FakeBackend : public TransportBackend {
public:
    // Every find call returns this same list whatever the kind and ids, so each search sees the
    // same answers.
    std::vector<DeviceAnswer> answers;
    std::vector<std::string> calls;
    // open hands back this link, which stays null until a test sets one.
    std::shared_ptr<DeviceLink> link;

    std::vector<DeviceAnswer> find(Kind kind, u16 vendorId, u16 productId) override
    {
        calls.push_back("find " + std::to_string(static_cast<int>(kind)) + " " + std::to_string(vendorId) + ":" +
                        std::to_string(productId));
        return answers;
    }
    std::shared_ptr<DeviceLink> open(Kind kind, const CameraDescription& desc) override
    {
        calls.push_back("open " + std::to_string(static_cast<int>(kind)) + " " + desc.serial);
        return link;
    }
    bool forceIp(const CameraDescription& desc, u32 ip, u32 mask, u32 gateway) override
    {
        calls.push_back("forceIp " + desc.serial + " " + formatDottedIpv4(ip) + " " + formatDottedIpv4(mask) + " " +
                        formatDottedIpv4(gateway));
        // This always reports success, so only the interface's own checks can refuse a call.
        return true;
    }
};

class TransportSeamTest : public SimulationTest {
protected:
    void SetUp() override
    {
        SimulationTest::SetUp();
        // Simulated devices that must not be seen while the fake serves.
        sim::addUsbCamera(usbIdentity("SIM-USB"));
        sim::addEthCamera(ethIdentity("SIM-ETH"));
        fake = std::make_shared<FakeBackend>();
        // The fake is installed after the simulated devices were added, so if either of them shows
        // up, discovery went past the back end.
        TransportBackend::install(fake);
    }
    void TearDown() override
    {
        // Installing null returns discovery and opening to the simulation for later tests.
        TransportBackend::install(nullptr);
        SimulationTest::TearDown();
    }
    std::shared_ptr<FakeBackend> fake;
};

TEST_F(TransportSeamTest, DiscoveryAndOpeningGoThroughTheBackEndAndItsAnswersAreChecked)
{
    DeviceAnswer good;
    good.serial = "FAKE-1";
    good.product = "K\x01";
    good.vendorId = 0x04B4;
    good.productId = 0x00F5;
    good.cameraIp = "10.0.0.2";
    good.localIp = "10.0.0.1";
    good.subnetMask = "255.255.255.0";
    good.gateway = "10.0.0.1";
    DeviceAnswer bad = good;
    bad.serial = "";
    // The empty serial is dropped by the same check that applies to simulated serials, and the
    // product's control byte becomes '?'.
    fake->answers = {bad, good};

    const auto usb = UsbInterface::findUsbDvsCamera(0x04B4, 0x00F5);
    ASSERT_EQ(usb.size(), 1u);
    EXPECT_EQ(usb[0].serial, "FAKE-1");
    EXPECT_EQ(usb[0].product, "K?");
    EXPECT_EQ(usb[0].interfaceType, USB);
    ASSERT_EQ(UsbInterface::findUsbFusionCamera(0x2207, 0x0006).size(), 1u);
    const auto eth = EthInterface::findEthDvsCamera();
    ASSERT_EQ(eth.size(), 1u);
    EXPECT_EQ(eth[0].cameraIp, "10.0.0.2");
    EXPECT_EQ(sim::usbDiscoveryCalls(0x04B4, 0x00F5), 0u) << "the simulation was asked";
    EXPECT_EQ(sim::ethDiscoveryCalls(), 0u);

    // With no link, no interface is created, but the open is still recorded.
    EXPECT_EQ(UsbInterface::createUsbInterface(usb[0]), nullptr); // the fake opens nothing yet
    fake->link = std::make_shared<sim::SimulatedDevice>(sim::DeviceKind::UsbEvent, usbIdentity("FAKE-1"));
    auto interface = UsbInterface::createUsbInterface(usb[0]);
    ASSERT_NE(interface, nullptr);
    EXPECT_TRUE(interface->isConnected());
    EXPECT_NE(EthInterface::createEthInterface(eth[0]), nullptr);
    // None of the interfaces came from the simulation.
    EXPECT_EQ(sim::interfacesCreated(), 0u);
    // Kinds appear as 0 for USB event, 1 for fusion and 2 for Ethernet, with ids in decimal:
    // 0x04B4 is 1204, 0x00F5 is 245 and 0x2207 is 8711, while the Ethernet search passes 0:0. Both
    // USB opens are recorded, including the one that returned null.
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"find 0 1204:245", "find 1 8711:6", "find 2 0:0",
                                                     "open 0 FAKE-1", "open 0 FAKE-1", "open 2 FAKE-1"}));
}

TEST_F(TransportSeamTest, ForceIpChecksItsArgumentsAheadOfTheBackEnd)
{
    CameraDescription desc;
    desc.serial = "FAKE-1";
    desc.interfaceType = ETHERNET;
    EXPECT_FALSE(EthInterface::ethCameraForceIP(desc, 0xC0A801FF, 0xFFFFFF00, 0)); // broadcast address
    EXPECT_FALSE(EthInterface::ethCameraForceIP(desc, 0xC0A80114, 0xFF00FF00, 0)); // mask with a hole
    EXPECT_FALSE(EthInterface::ethCameraForceIP(desc, 0xC0A80114, 0xFFFFFF00, 0xC0A80201)); // gateway outside
    // The three refusals never reached the back end; only the valid call did, with its addresses
    // formatted back as dotted quads.
    EXPECT_TRUE(fake->calls.empty());
    EXPECT_TRUE(EthInterface::ethCameraForceIP(desc, 0xC0A80114, 0xFFFFFF00, 0xC0A80101));
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"forceIp FAKE-1 192.168.1.20 255.255.255.0 192.168.1.1"}));
    // The simulated camera kept its settings: nothing reached it.
    TransportBackend::install(nullptr);
    EXPECT_EQ(EthInterface::findEthDvsCamera().at(0).cameraIp, "192.168.1.10");
}

} // namespace
