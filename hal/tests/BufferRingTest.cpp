#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "tavrion/BufferRing.h"

using namespace tavrion;
using namespace std::chrono_literals;
using Push = BufferRing::Push;

namespace {

StreamBuffer bufferOf(u8 value, size_t size = 4)
{
    return std::make_shared<std::vector<u8>>(size, value);
}

TEST(BufferRingTest, HandsBuffersOutOldestFirst)
{
    BufferRing ring(4, 16);
    ring.start();
    for (u8 v = 1; v <= 3; ++v) {
        EXPECT_EQ(ring.push(bufferOf(v)), Push::Taken);
    }
    EXPECT_EQ(ring.waitNext(), 3);
    for (u8 v = 1; v <= 3; ++v) {
        auto b = ring.pop();
        ASSERT_TRUE(b);
        EXPECT_EQ((**b)[0], v);
    }
    EXPECT_FALSE(ring.pop());
}

TEST(BufferRingTest, AFullRingDropsTheNewestAndCountsIt)
{
    BufferRing ring(2, 16);
    ring.start();
    EXPECT_FALSE(ring.dropWhenFull()); // room: nothing counted
    EXPECT_EQ(ring.push(bufferOf(1)), Push::Taken);
    EXPECT_EQ(ring.push(bufferOf(2)), Push::Taken);
    EXPECT_EQ(ring.push(bufferOf(3, 5)), Push::Full);
    EXPECT_EQ(ring.push(bufferOf(4, 7)), Push::Full);
    EXPECT_EQ(ring.drops(), 2u);
    EXPECT_EQ(ring.droppedBytes(), 12u); // the dropped buffers' own sizes
    EXPECT_TRUE(ring.dropWhenFull());
    EXPECT_EQ(ring.drops(), 3u);
    EXPECT_EQ(ring.droppedBytes(), 12u + 16u); // no buffer: the ring's buffer size
    EXPECT_EQ((**ring.pop())[0], 1);
    EXPECT_FALSE(ring.dropWhenFull());
    EXPECT_EQ(ring.push(bufferOf(5)), Push::Taken);
    EXPECT_EQ((**ring.pop())[0], 2);
    EXPECT_EQ((**ring.pop())[0], 5);
    ring.start(); // totals run on across starts
    EXPECT_EQ(ring.droppedBytes(), 28u);
}

TEST(BufferRingTest, JoiningFillsTheNewestQueuedBufferUpToItsSizeOnly)
{
    BufferRing ring(2, 8);
    ring.start();
    bool joined = true;
    EXPECT_EQ(ring.pushJoining(bufferOf(1), nullptr, &joined), Push::Taken); // nothing queued: a buffer of its own
    EXPECT_FALSE(joined);
    size_t fill = 0;
    EXPECT_EQ(ring.pushJoining(bufferOf(2), &fill, &joined), Push::Taken); // 4 + 4 fit into 8
    EXPECT_TRUE(joined);
    EXPECT_EQ(fill, 1u);
    EXPECT_EQ(ring.pushJoining(bufferOf(3, 2), nullptr, &joined), Push::Taken); // no room: the next buffer
    EXPECT_FALSE(joined);
    EXPECT_EQ(*ring.pop().value(), (std::vector<u8>{1, 1, 1, 1, 2, 2, 2, 2}));
    // A buffer the consumer took is never touched again.
    EXPECT_EQ(ring.pushJoining(bufferOf(4, 2), nullptr, &joined), Push::Taken);
    EXPECT_TRUE(joined);
    EXPECT_EQ(*ring.pop().value(), (std::vector<u8>{3, 3, 4, 4}));
    EXPECT_EQ(ring.pushJoining(bufferOf(5, 8)), Push::Taken);
    EXPECT_EQ(ring.pushJoining(bufferOf(6, 8)), Push::Taken);
    EXPECT_EQ(ring.pushJoining(bufferOf(7, 8)), Push::Full); // full, and no room to join: dropped
    EXPECT_EQ(ring.drops(), 1u);
}

// Each buffer carries the dropped-bytes total of the moment it went in, however late it is taken:
// the bytes missing between two buffers are the difference of their stamps.
TEST(BufferRingTest, EachBufferCarriesTheDropTotalOfItsQueueing)
{
    BufferRing ring(2, 16);
    ring.start();
    EXPECT_EQ(ring.push(bufferOf(1)), Push::Taken);
    EXPECT_EQ(ring.push(bufferOf(2)), Push::Taken);
    EXPECT_EQ(ring.push(bufferOf(3, 5)), Push::Full);
    std::chrono::steady_clock::time_point arrived{};
    u64 stamp = 99;
    EXPECT_EQ((**ring.pop(&arrived, &stamp))[0], 1);
    EXPECT_EQ(stamp, 0u) << "queued before the drop, taken after it";
    EXPECT_NE(arrived, std::chrono::steady_clock::time_point{});
    EXPECT_EQ(ring.push(bufferOf(4)), Push::Taken);
    EXPECT_TRUE(ring.dropWhenFull());
    EXPECT_EQ((**ring.pop(nullptr, &stamp))[0], 2);
    EXPECT_EQ(stamp, 0u);
    EXPECT_EQ((**ring.pop(nullptr, &stamp))[0], 4);
    EXPECT_EQ(stamp, 5u); // behind the first drop, ahead of the second
    ring.start(); // the totals run on, and so do the stamps
    EXPECT_EQ(ring.push(bufferOf(5)), Push::Taken);
    EXPECT_EQ((**ring.pop(nullptr, &stamp))[0], 5);
    EXPECT_EQ(stamp, 5u + 16u);
}

// Data that come after a drop never join the buffer queued before it, which has room: the gap
// stays between two buffers instead of inside one.
TEST(BufferRingTest, NothingJoinsABufferOnceADropFollowedIt)
{
    BufferRing ring(2, 8);
    ring.start();
    EXPECT_EQ(ring.pushJoining(bufferOf(1)), Push::Taken);
    EXPECT_EQ(ring.pushJoining(bufferOf(2, 6)), Push::Taken); // 4 + 6 do not fit: a buffer of its own, 2 bytes free
    EXPECT_EQ(ring.pushJoining(bufferOf(3)), Push::Full); // no room to join, and full: dropped
    bool joined = true;
    EXPECT_EQ(ring.pushJoining(bufferOf(4, 2), nullptr, &joined), Push::Full); // would fit, but lies after the gap
    EXPECT_FALSE(joined);
    EXPECT_EQ(ring.droppedBytes(), 6u);
    u64 stamp = 99;
    EXPECT_EQ(*ring.pop(nullptr, &stamp).value(), (std::vector<u8>(4, 1)));
    EXPECT_EQ(stamp, 0u);
    EXPECT_EQ(ring.pushJoining(bufferOf(5, 2), nullptr, &joined), Push::Taken); // room now: the next buffer
    EXPECT_FALSE(joined);
    EXPECT_EQ(ring.pushJoining(bufferOf(6, 2), nullptr, &joined), Push::Taken); // no drop since it went in
    EXPECT_TRUE(joined);
    EXPECT_EQ(*ring.pop(nullptr, &stamp).value(), (std::vector<u8>(6, 2)));
    EXPECT_EQ(stamp, 0u);
    EXPECT_EQ(*ring.pop(nullptr, &stamp).value(), (std::vector<u8>{5, 5, 6, 6}));
    EXPECT_EQ(stamp, 6u);
}

TEST(BufferRingTest, StoppedOrEmptyBuffersAreNotQueued)
{
    BufferRing ring(2, 16);
    EXPECT_EQ(ring.push(bufferOf(1)), Push::Stopped);
    ring.start();
    EXPECT_EQ(ring.push(std::make_shared<std::vector<u8>>()), Push::Empty);
    EXPECT_EQ(ring.push(nullptr), Push::Empty);
    EXPECT_EQ(ring.drops(), 0u);
    EXPECT_FALSE(ring.pop());
}

TEST(BufferRingTest, StartIsIdempotentAndBeginsEmpty)
{
    BufferRing ring(2, 16);
    ring.start();
    ring.push(bufferOf(1));
    ring.stop();
    ring.stop();
    ring.start();
    EXPECT_FALSE(ring.pop());
    ring.start();
    EXPECT_TRUE(ring.isStarted());
}

// A stream paused (the viewer's play button) still hands out what the device queued before the
// stop: nothing of it is lost, and only a full ring counts a drop. The device's later buffers are
// refused as stopped, which is no loss either: the stream has ended.
TEST(BufferRingTest, AStopHandsOutWhatWasQueuedAndAStartCountsWhatItDiscards)
{
    BufferRing ring(4, 16);
    ring.start();
    EXPECT_EQ(ring.push(bufferOf(1)), Push::Taken);
    EXPECT_EQ(ring.push(bufferOf(2, 5)), Push::Taken);
    EXPECT_EQ(ring.push(bufferOf(3, 7)), Push::Taken);
    EXPECT_EQ((**ring.pop())[0], 1);
    ring.stop();
    EXPECT_EQ(ring.push(bufferOf(4)), Push::Stopped);
    EXPECT_EQ(ring.waitNext(), 2) << "a stopped ring's queue is still ready";
    u64 stamp = 99;
    EXPECT_EQ((**ring.pop(nullptr, &stamp))[0], 2);
    EXPECT_EQ(stamp, 0u);
    EXPECT_EQ((**ring.pop())[0], 3);
    EXPECT_EQ(ring.waitNext(), 0);
    EXPECT_EQ(ring.drops(), 0u);
    EXPECT_EQ(ring.droppedBytes(), 0u);

    // Whatever a start finds queued, after a stop or without one (a stream restarted on a device
    // that went away), no consumer took: the restart begins empty, counts it, and the next buffer
    // carries the gap.
    EXPECT_EQ(ring.push(bufferOf(5)), Push::Stopped);
    ring.start();
    EXPECT_EQ(ring.push(bufferOf(6, 3)), Push::Taken);
    ring.stop();
    ring.start();
    EXPECT_FALSE(ring.pop());
    EXPECT_EQ(ring.drops(), 1u);
    EXPECT_EQ(ring.droppedBytes(), 3u);
    EXPECT_EQ(ring.push(bufferOf(7, 4)), Push::Taken);
    ring.start();
    EXPECT_EQ(ring.push(bufferOf(8)), Push::Taken);
    EXPECT_EQ((**ring.pop(nullptr, &stamp))[0], 8);
    EXPECT_EQ(stamp, 7u);
    EXPECT_EQ(ring.drops(), 2u);

    // A consumer that ends drops what is left where it falls, before any start.
    EXPECT_EQ(ring.push(bufferOf(9, 5)), Push::Taken);
    ring.stop();
    ring.dropQueued();
    EXPECT_EQ(ring.drops(), 3u);
    EXPECT_EQ(ring.droppedBytes(), 12u);
    ring.start();
    EXPECT_EQ(ring.drops(), 3u);
}

TEST(BufferRingTest, WaitIsBoundedAndEndsAtOnceAfterStop)
{
    BufferRing ring(2, 16);
    ring.start();
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(ring.waitNext(10s), 0); // capped at MaxWait
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);

    std::thread stopper([&] { ring.stop(); });
    EXPECT_EQ(ring.waitNext(), 0);
    stopper.join();
    EXPECT_EQ(ring.waitNext(), 0);
}

TEST(BufferRingTest, StressProducerAndConsumerLoseNothingButCountedDrops)
{
    BufferRing ring(8, 16);
    ring.start();
    constexpr u64 total = 50000;
    std::thread producer([&] {
        for (u64 i = 0; i < total; ++i) {
            auto b = std::make_shared<std::vector<u8>>(8);
            std::memcpy(b->data(), &i, sizeof i);
            ring.push(b);
        }
    });
    u64 received = 0;
    u64 last = 0;
    bool first = true;
    while (received + ring.drops() < total) {
        if (ring.waitNext() > 0) {
            while (auto b = ring.pop()) {
                u64 i;
                std::memcpy(&i, (*b)->data(), sizeof i);
                ASSERT_TRUE(first || i > last);
                last = i;
                first = false;
                ++received;
            }
        }
    }
    producer.join();
    EXPECT_EQ(received + ring.drops(), total);
}

} // namespace
