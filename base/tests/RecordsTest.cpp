/*
 * Checks the field order and defaults of the event, trigger, statistics and file-info records, and
 * the buffer rules of ApsFrame. For frames it covers the size computation and its argument checks,
 * copies that share a buffer against clones that do not, and copying from a short source. It also
 * covers frames that only refer to a caller's buffer and frames that share ownership of a buffer
 * through a shared_ptr.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "tavrion/TavrionBase.h"

namespace tavrion {
namespace {

TEST(Records, EventTriggerInTakesTheChannelFirst)
{
    // The constructor takes the channel id, then polarity, then timestamp.
    const EventTriggerIn trigger(2, 1, 500);
    EXPECT_EQ(trigger.id, 2);
    EXPECT_EQ(trigger.polarity, 1);
    EXPECT_EQ(trigger.timestamp, 500u);

    const EventTriggerIn none;
    EXPECT_EQ(none.id, 0);
    EXPECT_EQ(none.polarity, 0);
    EXPECT_EQ(none.timestamp, 0u);
}

TEST(Records, Event2DAndStatisticsKeepTheirFields)
{
    // The timestamp exceeds 32 bits and must survive construction and copy unchanged.
    const Event2D event(640, 480, 1, 123456789012ull);
    const Event2D copy = event;
    EXPECT_EQ(copy.x, 640);
    EXPECT_EQ(copy.y, 480);
    EXPECT_EQ(copy.polarity, 1);
    EXPECT_EQ(copy.timestamp, 123456789012ull);

    const TrStatisticInfo stats(1000, 20);
    EXPECT_EQ(stats.bandwidth, 1000u);
    EXPECT_EQ(stats.eventRate, 20u);
    EXPECT_EQ(TrStatisticInfo().bandwidth, 0u);

    // The value-initialized file info has zero numbers and an empty serial.
    const DvsFileInfo info{};
    EXPECT_EQ(info.dvs_start_timestamp, 0u);
    EXPECT_EQ(info.width, 0);
    EXPECT_TRUE(info.serial_number.empty());
}

TEST(ApsFrame, DefaultFrameIsTheBlackSensorPicture)
{
    const ApsFrame frame;
    EXPECT_EQ(frame.width(), 3840);
    EXPECT_EQ(frame.height(), 2160);
    // A 3840 x 2160 BGR24 frame needs 3840 * 2160 * 3 = 24883200 bytes.
    EXPECT_EQ(frame.getDataSize(), 24883200u);
    EXPECT_EQ(frame.pixelType(), ApsPixelType::Bgr24);
    EXPECT_EQ(frame.beginTimestamp, 0u);
    const u8* begin = frame.data();
    // The default frame's whole buffer is zero-filled.
    EXPECT_TRUE(std::all_of(begin, begin + frame.getDataSize(), [](u8 b) { return b == 0; }));
}

TEST(ApsFrame, SizeIsComputedIn64Bits)
{
    // 65535 * 65535 * 3 = 12884508675, which would not fit in 32 bits. A zero dimension gives 0
    // bytes and a negative one throws.
    EXPECT_EQ(ApsFrame::computeDataSize(65535, 65535), 12884508675ull);
    EXPECT_EQ(ApsFrame::computeDataSize(0, 100), 0u);
    EXPECT_THROW(ApsFrame::computeDataSize(-1, 10), std::invalid_argument);
    EXPECT_THROW(ApsFrame(10, -1), std::invalid_argument);
    u8 pixels[3] = {};
    // The constructor that takes a source buffer applies the same negative-size check.
    EXPECT_THROW(ApsFrame(-1, 1, 0, 0, pixels, sizeof pixels, true), std::invalid_argument);
}

TEST(ApsFrame, CopiesShareTheBufferAndCloneDoesNot)
{
    // A 4 x 2 frame needs 4 * 2 * 3 = 24 bytes.
    ApsFrame frame(4, 2, 10, 20);
    ApsFrame copy(frame);
    ApsFrame assigned(1, 1);
    assigned = frame;
    const ApsFrame clone = frame.clone();

    // A write through the original shows in the copy and the assigned frame, because they share
    // its buffer, but not in the clone, which copied it.
    frame.data()[5] = 77;
    EXPECT_EQ(copy.data()[5], 77);
    EXPECT_EQ(assigned.data()[5], 77);
    EXPECT_EQ(clone.data()[5], 0);
    EXPECT_NE(clone.data(), frame.data());

    EXPECT_EQ(assigned.width(), 4);
    EXPECT_EQ(assigned.height(), 2);
    EXPECT_EQ(assigned.getDataSize(), 24u);
    EXPECT_EQ(clone.beginTimestamp, 10u);
    EXPECT_EQ(clone.endTimestamp, 20u);

    // Self-assignment must keep the shared buffer rather than release it.
    assigned = assigned; // self-assignment keeps the buffer
    EXPECT_EQ(assigned.data(), frame.data());
}

TEST(ApsFrame, CopyingFromAShortBufferReadsOnlyItsBytes)
{
    // Exactly sized heap buffer: reading past it is a sanitizer error.
    constexpr u64 kShort = 10;
    std::unique_ptr<u8[]> source(new u8[kShort]);
    std::fill(source.get(), source.get() + kShort, u8{9});

    // With the copy flag set, a 2 x 2 frame needs 12 bytes but only 10 are given. The frame
    // allocates its own buffer, copies those 10 bytes and leaves bytes 10 and 11 at zero.
    const ApsFrame frame(2, 2, 0, 0, source.get(), kShort, true);
    ASSERT_EQ(frame.getDataSize(), 12u);
    EXPECT_NE(frame.data(), source.get());
    for (u64 i = 0; i < frame.getDataSize(); ++i) {
        EXPECT_EQ(frame.data()[i], i < kShort ? 9 : 0) << "byte " << i;
    }
}

TEST(ApsFrame, ReferringFrameNeitherOwnsNorOverclaimsTheBuffer)
{
    auto source = std::make_unique<u8[]>(12);
    {
        // With the copy flag clear, the frame points at the caller's buffer, so writes go through
        // both ways and destroying the frame does not free it.
        ApsFrame frame(2, 2, 0, 0, source.get(), 12, false);
        const ApsFrame copy = frame;
        EXPECT_EQ(frame.data(), source.get());
        frame.data()[0] = 5;
        EXPECT_EQ(source[0], 5);
        // Clone copies the bytes, so later changes to the source do not reach `kept`.
        const ApsFrame kept = copy.clone();
        source[0] = 6;
        EXPECT_EQ(kept.data()[0], 5);
    }
    // The frames are gone and the caller's buffer is still its own (a free would show under the sanitizers).
    source[11] = 1;
    EXPECT_EQ(source[11], 1);

    // A referring frame refuses a buffer shorter than the 12 bytes it needs, and it refuses a null
    // buffer.
    EXPECT_THROW(ApsFrame(2, 2, 0, 0, source.get(), 11, false), std::invalid_argument);
    EXPECT_THROW(ApsFrame(2, 2, 0, 0, nullptr, 12, false), std::invalid_argument);
}

TEST(ApsFrame, ASharedBufferLivesAsLongAsTheLastCopy)
{
    auto owner = std::make_shared<std::vector<u8>>(12, u8{3});
    std::weak_ptr<std::vector<u8>> watch = owner;
    std::optional<ApsFrame> kept;
    {
        // The aliasing shared_ptr shares the vector's control block, so every frame copy keeps the
        // vector alive.
        const ApsFrame frame(2, 2, 1, 2, std::shared_ptr<u8[]>(owner, owner->data()), owner->size());
        EXPECT_EQ(frame.data(), owner->data());
        kept = frame;
    }
    // After the caller's reference is dropped, only `kept` holds the vector.
    owner.reset();
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(kept->data()[11], 3);
    kept.reset();
    // Destroying the last frame copy frees the vector.
    EXPECT_TRUE(watch.expired());

    auto small = std::make_shared<std::vector<u8>>(11);
    // A shared buffer of 11 bytes is too small for 12, and an empty pointer is refused.
    EXPECT_THROW(ApsFrame(2, 2, 0, 0, std::shared_ptr<u8[]>(small, small->data()), small->size()), std::invalid_argument);
    EXPECT_THROW(ApsFrame(2, 2, 0, 0, std::shared_ptr<u8[]>(), 12), std::invalid_argument);
}

} // namespace
} // namespace tavrion
