#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "tavrion/BufferRing.h"

using namespace tavrion;
using namespace std::chrono_literals;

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
        EXPECT_TRUE(ring.push(bufferOf(v)));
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
    EXPECT_TRUE(ring.push(bufferOf(1)));
    EXPECT_TRUE(ring.push(bufferOf(2)));
    EXPECT_FALSE(ring.push(bufferOf(3, 5)));
    EXPECT_FALSE(ring.push(bufferOf(4, 7)));
    EXPECT_EQ(ring.drops(), 2u);
    EXPECT_EQ(ring.droppedBytes(), 12u); // the dropped buffers' own sizes
    EXPECT_TRUE(ring.dropWhenFull());
    EXPECT_EQ(ring.drops(), 3u);
    EXPECT_EQ(ring.droppedBytes(), 12u + 16u); // no buffer: the ring's buffer size
    EXPECT_EQ((**ring.pop())[0], 1);
    EXPECT_FALSE(ring.dropWhenFull());
    EXPECT_TRUE(ring.push(bufferOf(5)));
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
    EXPECT_TRUE(ring.pushJoining(bufferOf(1), nullptr, &joined)); // nothing queued: a buffer of its own
    EXPECT_FALSE(joined);
    size_t fill = 0;
    EXPECT_TRUE(ring.pushJoining(bufferOf(2), &fill, &joined)); // 4 + 4 fit into 8
    EXPECT_TRUE(joined);
    EXPECT_EQ(fill, 1u);
    EXPECT_TRUE(ring.pushJoining(bufferOf(3, 2), nullptr, &joined)); // no room: the next buffer
    EXPECT_FALSE(joined);
    EXPECT_EQ(*ring.pop().value(), (std::vector<u8>{1, 1, 1, 1, 2, 2, 2, 2}));
    // A buffer the consumer took is never touched again.
    EXPECT_TRUE(ring.pushJoining(bufferOf(4, 2), nullptr, &joined));
    EXPECT_TRUE(joined);
    EXPECT_EQ(*ring.pop().value(), (std::vector<u8>{3, 3, 4, 4}));
    EXPECT_TRUE(ring.pushJoining(bufferOf(5, 8)));
    EXPECT_TRUE(ring.pushJoining(bufferOf(6, 8)));
    EXPECT_FALSE(ring.pushJoining(bufferOf(7, 8))); // full, and no room to join: dropped
    EXPECT_EQ(ring.drops(), 1u);
}

// Each buffer carries the dropped-bytes total of the moment it went in, however late it is taken:
// the bytes missing between two buffers are the difference of their stamps.
TEST(BufferRingTest, EachBufferCarriesTheDropTotalOfItsQueueing)
{
    BufferRing ring(2, 16);
    ring.start();
    EXPECT_TRUE(ring.push(bufferOf(1)));
    EXPECT_TRUE(ring.push(bufferOf(2)));
    EXPECT_FALSE(ring.push(bufferOf(3, 5)));
    std::chrono::steady_clock::time_point arrived{};
    u64 stamp = 99;
    EXPECT_EQ((**ring.pop(&arrived, &stamp))[0], 1);
    EXPECT_EQ(stamp, 0u) << "queued before the drop, taken after it";
    EXPECT_NE(arrived, std::chrono::steady_clock::time_point{});
    EXPECT_TRUE(ring.push(bufferOf(4)));
    EXPECT_TRUE(ring.dropWhenFull());
    EXPECT_EQ((**ring.pop(nullptr, &stamp))[0], 2);
    EXPECT_EQ(stamp, 0u);
    EXPECT_EQ((**ring.pop(nullptr, &stamp))[0], 4);
    EXPECT_EQ(stamp, 5u); // behind the first drop, ahead of the second
    ring.start(); // the totals run on, and so do the stamps
    EXPECT_TRUE(ring.push(bufferOf(5)));
    EXPECT_EQ((**ring.pop(nullptr, &stamp))[0], 5);
    EXPECT_EQ(stamp, 5u + 16u);
}

// Data that come after a drop never join the buffer queued before it, which has room: the gap
// stays between two buffers instead of inside one.
TEST(BufferRingTest, NothingJoinsABufferOnceADropFollowedIt)
{
    BufferRing ring(2, 8);
    ring.start();
    EXPECT_TRUE(ring.pushJoining(bufferOf(1)));
    EXPECT_TRUE(ring.pushJoining(bufferOf(2, 6))); // 4 + 6 do not fit: a buffer of its own, 2 bytes free
    EXPECT_FALSE(ring.pushJoining(bufferOf(3))); // no room to join, and full: dropped
    bool joined = true;
    EXPECT_FALSE(ring.pushJoining(bufferOf(4, 2), nullptr, &joined)); // would fit, but lies after the gap
    EXPECT_FALSE(joined);
    EXPECT_EQ(ring.droppedBytes(), 6u);
    u64 stamp = 99;
    EXPECT_EQ(*ring.pop(nullptr, &stamp).value(), (std::vector<u8>(4, 1)));
    EXPECT_EQ(stamp, 0u);
    EXPECT_TRUE(ring.pushJoining(bufferOf(5, 2), nullptr, &joined)); // room now: the next buffer
    EXPECT_FALSE(joined);
    EXPECT_TRUE(ring.pushJoining(bufferOf(6, 2), nullptr, &joined)); // no drop since it went in
    EXPECT_TRUE(joined);
    EXPECT_EQ(*ring.pop(nullptr, &stamp).value(), (std::vector<u8>(6, 2)));
    EXPECT_EQ(stamp, 0u);
    EXPECT_EQ(*ring.pop(nullptr, &stamp).value(), (std::vector<u8>{5, 5, 6, 6}));
    EXPECT_EQ(stamp, 6u);
}

TEST(BufferRingTest, StoppedOrEmptyBuffersAreNotQueued)
{
    BufferRing ring(2, 16);
    EXPECT_FALSE(ring.push(bufferOf(1)));
    ring.start();
    EXPECT_FALSE(ring.push(std::make_shared<std::vector<u8>>()));
    EXPECT_FALSE(ring.push(nullptr));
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

// A stream paused and restarted (the viewer's play button) loses what was still queued: no
// consumer takes it after the stop. It counts as dropped, so the next buffer's stamp shows the gap.
TEST(BufferRingTest, ARestartCountsTheBuffersStillQueuedAsDropped)
{
    BufferRing ring(4, 16);
    ring.start(); // a first start of an empty ring: nothing lost
    EXPECT_EQ(ring.drops(), 0u);
    EXPECT_TRUE(ring.push(bufferOf(1)));
    EXPECT_TRUE(ring.push(bufferOf(2, 5)));
    EXPECT_TRUE(ring.push(bufferOf(3, 7)));
    EXPECT_EQ((**ring.pop())[0], 1);
    ring.stop();
    EXPECT_FALSE(ring.pop());
    ring.stop();
    ring.start();
    EXPECT_EQ(ring.drops(), 2u);
    EXPECT_EQ(ring.droppedBytes(), 12u);
    EXPECT_TRUE(ring.push(bufferOf(4)));
    u64 stamp = 99;
    EXPECT_EQ((**ring.pop(nullptr, &stamp))[0], 4);
    EXPECT_EQ(stamp, 12u);
    // A start without a stop (a stream restarted on a device that went away) counts alike.
    EXPECT_TRUE(ring.push(bufferOf(5, 3)));
    ring.start();
    EXPECT_TRUE(ring.push(bufferOf(6)));
    EXPECT_EQ((**ring.pop(nullptr, &stamp))[0], 6);
    EXPECT_EQ(stamp, 15u);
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
