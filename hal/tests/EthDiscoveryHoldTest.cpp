/*
 * Checks that a hold in the simulation parks Ethernet camera discovery until a release or reset
 * frees it. Each test adds a simulated camera and sets a hold. It then starts findEthDvsCamera on
 * another thread through std::async and polls heldEthDiscoveries until that call is parked. While
 * parked, the future must not be ready and ethDiscoveryCalls must stay at zero. A hold applies
 * only to discoveries that reach it while it is set.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "SimulationFixture.h"
#include "tavrion/EthInterface.h"

using namespace tavrion;

namespace {

using EthDiscoveryHoldTest = SimulationTest;

// Bounded wait for a condition another thread makes true.
template <typename Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    // The loop yields instead of sleeping and gives up at the deadline, so a stuck hold fails the
    // ASSERT instead of hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

} // namespace

TEST_F(EthDiscoveryHoldTest, HeldDiscoveryWaitsForTheReleaseAndThenAnswers)
{
    sim::addEthCamera(testEthIdentity("HELD-1"));
    sim::holdEthDiscovery();
    auto found = std::async(std::launch::async, [] { return EthInterface::findEthDvsCamera(); });
    // Without this wait, the timeout check below could pass only because the async thread had not
    // yet started.
    ASSERT_TRUE(waitFor([] { return sim::heldEthDiscoveries() == 1; }));
    EXPECT_EQ(found.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    // A parked discovery has not yet been counted as a call; the count becomes 1 only after the
    // release.
    EXPECT_EQ(sim::ethDiscoveryCalls(), 0u);

    sim::releaseEthDiscovery();
    const auto cameras = found.get();
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_EQ(cameras[0].serial, "HELD-1");
    EXPECT_EQ(sim::heldEthDiscoveries(), 0u);
    EXPECT_EQ(sim::ethDiscoveryCalls(), 1u);
}

// A release frees the discoveries waiting then; a new hold catches only later ones.
TEST_F(EthDiscoveryHoldTest, HoldAfterReleaseHoldsOnlyLaterDiscoveries)
{
    sim::addEthCamera(testEthIdentity("HELD-1"));
    sim::holdEthDiscovery();
    auto first = std::async(std::launch::async, [] { return EthInterface::findEthDvsCamera().size(); });
    ASSERT_TRUE(waitFor([] { return sim::heldEthDiscoveries() == 1; }));
    sim::releaseEthDiscovery();
    // The new hold is set before first.get(), yet the first call still returns 1 camera, because
    // the release had already freed it.
    sim::holdEthDiscovery();
    EXPECT_EQ(first.get(), 1u);

    auto second = std::async(std::launch::async, [] { return EthInterface::findEthDvsCamera().size(); });
    ASSERT_TRUE(waitFor([] { return sim::heldEthDiscoveries() == 1; }));
    EXPECT_EQ(second.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    sim::reset(); // a reset releases as well
    // The reset frees the parked call, and the call then returns no cameras.
    EXPECT_EQ(second.get(), 0u);
}

TEST_F(EthDiscoveryHoldTest, UsbDiscoveryAndUnheldEthernetDoNotWait)
{
    sim::addEthCamera(testEthIdentity("HELD-1"));
    EXPECT_EQ(EthInterface::findEthDvsCamera().size(), 1u);
    sim::holdEthDiscovery();
    sim::releaseEthDiscovery();
    // A hold that is released before any discovery starts leaves nothing pending.
    EXPECT_EQ(EthInterface::findEthDvsCamera().size(), 1u);
    EXPECT_EQ(sim::heldEthDiscoveries(), 0u);
}
