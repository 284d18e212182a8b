/*
 * Tests argument checks and the start, stop and wait behaviour of EventStream over a simulated
 * register interface that never delivers data. device() builds a fresh SimulatedRegisterInterface
 * over its own register file on every call. createDataTransferUniquePtr must reject a null
 * interface and a zero in its third or fourth argument, and EventStream must reject a null
 * transfer.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "tavrion/EventStream.h"
#include "tavrion/SimulatedRegisterFile.h"

namespace tavrion {
namespace {

std::shared_ptr<Interface> device()
{
    return std::make_shared<SimulatedRegisterInterface>(std::make_shared<SimulatedRegisterFile>());
}

TEST(DataTransferTest, KeepsItsArguments)
{
    auto dev = device();
    auto transfer = createDataTransferUniquePtr(dev, 2, 131072, 20, 0x52);
    // The parameters compare as one struct, in the same order as the factory's arguments.
    EXPECT_EQ(transfer->getParameters(), (DataTransferParameters{2, 131072, 20, 0x52}));
    EXPECT_EQ(transfer->getInterface(), dev);
}

TEST(DataTransferTest, RefusesAbsurdArguments)
{
    EXPECT_THROW(createDataTransferUniquePtr(nullptr, 2, 131072, 20, 0x52), std::invalid_argument);
    EXPECT_THROW(createDataTransferUniquePtr(device(), 2, 0, 20, 0x52), std::invalid_argument);
    EXPECT_THROW(createDataTransferUniquePtr(device(), 2, 131072, 0, 0x52), std::invalid_argument);
    EXPECT_THROW(EventStream(nullptr), std::invalid_argument);
}

TEST(EventStreamTest, StartAndStopAreIdempotent)
{
    EventStream stream(createDataTransferUniquePtr(device(), 2, 1024, 1, 0x53));
    EXPECT_FALSE(stream.isStarted());
    // Calling stop before any start must be harmless, and a repeated start or stop must not change
    // the state.
    stream.stop();
    stream.start();
    stream.start();
    EXPECT_TRUE(stream.isStarted());
    stream.stop();
    stream.stop();
    EXPECT_FALSE(stream.isStarted());
}

TEST(EventStreamTest, WaitIsBoundedWithoutData)
{
    EventStream stream(createDataTransferUniquePtr(device(), 2, 1024, 4, 0x52));
    stream.start();
    const auto before = std::chrono::steady_clock::now();
    // With no data arriving, the wait returns 0 instead of blocking; two seconds is the upper
    // bound allowed here.
    EXPECT_EQ(stream.waitNextBuffer(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_FALSE(stream.getLatestBuffer().has_value());
}

TEST(EventStreamTest, StopWakesAWaiter)
{
    EventStream stream(createDataTransferUniquePtr(device(), 2, 1024, 4, 0x52));
    stream.start();
    std::thread waiter([&] {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(stream.waitNextBuffer(), 0);
        }
    });
    // The stop can land before, during or between the waiter's three calls, and each call must
    // still return 0 so that join completes.
    stream.stop();
    waiter.join();
}

} // namespace
} // namespace tavrion
