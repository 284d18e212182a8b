#include <gtest/gtest.h>

#include <string>

#include "SimulationFixture.h"
#include "tavrion/EthInterface.h"
#include "tavrion/Ipv4Text.h"

using namespace tavrion;

namespace {

// A /24 mask. With host 0xC0A80114 it gives network 0xC0A80100 and subnet broadcast 0xC0A801FF,
// the values the gateway cases below use.
constexpr u32 kMask24 = 0xFFFFFF00;

struct FaultCase {
    const char* name;
    u32 ip;
    u32 mask;
    u32 gateway;
    // The field the checks must name. None means the setting is accepted, and force-IP must then
    // succeed.
    HostAddressFault fault;
};

// A gateway of 0 stands for no gateway, so the address and mask cases can be judged without a
// gateway fault. The /1 case is accepted even though the host has many bits outside the network
// part.
const FaultCase kCases[] = {
    {"zero address", 0, kMask24, 0, HostAddressFault::Address},
    {"this network", 0x00000005, kMask24, 0, HostAddressFault::Address},
    {"limited broadcast", 0xFFFFFFFF, kMask24, 0, HostAddressFault::Address},
    {"loopback", 0x7F000001, 0xFF000000, 0, HostAddressFault::Address},
    {"multicast", 0xE0000001, kMask24, 0, HostAddressFault::Address},
    {"reserved", 0xF0000001, kMask24, 0, HostAddressFault::Address},
    {"network address", 0xC0A80100, kMask24, 0, HostAddressFault::Address},
    {"subnet broadcast", 0xC0A801FF, kMask24, 0, HostAddressFault::Address},
    {"mask with a hole", 0xC0A80114, 0xFF00FF00, 0, HostAddressFault::Mask},
    {"mask zero", 0xC0A80114, 0, 0, HostAddressFault::Mask},
    {"mask /31", 0xC0A80114, 0xFFFFFFFE, 0, HostAddressFault::Mask},
    {"mask /32", 0xC0A80114, 0xFFFFFFFF, 0, HostAddressFault::Mask},
    // A bad mask is named before the address it would make a network address.
    {"bad mask beats network address", 0xC0A80100, 0xFF00FF00, 0, HostAddressFault::Mask},
    {"gateway outside", 0xC0A80114, kMask24, 0xC0A80201, HostAddressFault::Gateway},
    {"gateway network", 0xC0A80114, kMask24, 0xC0A80100, HostAddressFault::Gateway},
    {"gateway broadcast", 0xC0A80114, kMask24, 0xC0A801FF, HostAddressFault::Gateway},
    {"gateway is the address", 0xC0A80114, kMask24, 0xC0A80114, HostAddressFault::Gateway},
    {"no gateway", 0xC0A80114, kMask24, 0, HostAddressFault::None},
    {"gateway in subnet", 0xC0A80114, kMask24, 0xC0A80101, HostAddressFault::None},
    {"mask /30", 0xC0A80101, 0xFFFFFFFC, 0xC0A80102, HostAddressFault::None},
    {"mask /1", 0x0A000005, 0x80000000, 0, HostAddressFault::None},
};

using HostAddressFaultTest = SimulationTest;

} // namespace

// The field-naming form and the yes/no form are one rule with one reason; force-IP follows it.
TEST_F(HostAddressFaultTest, NamesTheFieldForceIpRefuses)
{
    for (const auto& c : kCases) {
        std::string reason;
        std::string boolReason;
        // The reason strings start empty, so the later equality and emptiness checks see only what
        // the two calls wrote.
        const HostAddressFault fault = hostAddressFault(c.ip, c.mask, c.gateway, &reason);
        EXPECT_EQ(fault, c.fault) << c.name;
        EXPECT_EQ(isUsableHostAddress(c.ip, c.mask, c.gateway, &boolReason), c.fault == HostAddressFault::None)
            << c.name;
        EXPECT_EQ(reason, boolReason) << c.name;
        EXPECT_EQ(reason.empty(), c.fault == HostAddressFault::None) << c.name;

        // Each case starts from a fresh simulation with a single camera. Without the reset, an
        // accepted earlier case would leave the camera at a different address, and the "unchanged"
        // expectation would fail.
        sim::reset();
        sim::addEthCamera(testEthIdentity("E"));
        const auto desc = EthInterface::findEthDvsCamera().at(0);
        EXPECT_EQ(EthInterface::ethCameraForceIP(desc, c.ip, c.mask, c.gateway), c.fault == HostAddressFault::None)
            << c.name;
        const auto after = EthInterface::findEthDvsCamera().at(0);
        // A refused force must leave the address as it was; an accepted one must show c.ip in
        // dotted form.
        EXPECT_EQ(after.cameraIp, c.fault == HostAddressFault::None ? formatDottedIpv4(c.ip) : "192.168.1.10")
            << c.name;
    }
}
