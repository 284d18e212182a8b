/*
 * Checks CtrlFrame's byte layout, with the command word and payload length ahead of the 32-bit
 * payload words. It also checks that copies and moves keep independent bytes, that a request can
 * be swapped with its answer, and that a derived frame is deleted properly through a base pointer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "tavrion/CtrlFrame.h"

namespace tavrion {
namespace {

TEST(CtrlFrameTest, HeaderCarriesCommandAndPayloadLength)
{
    CtrlFrame frame(0x40010010);
    frame.push_back32(0);
    frame.push_back32(1);
    EXPECT_EQ(frame.get_property(), 0x40010010u);
    // Eight header bytes plus two four-byte words give 16; bytes 0 and 3 show the command stored
    // low byte first, and byte 12 is the low byte of the second word.
    ASSERT_EQ(frame.frame_size(), 16u);
    const u8* bytes = frame.frame();
    EXPECT_EQ(bytes[0], 0x10);
    EXPECT_EQ(bytes[3], 0x40);
    EXPECT_EQ(bytes[4], 8); // payload bytes
    EXPECT_EQ(bytes[12], 1);
    ASSERT_EQ(frame.payloadWordCount(), 2u);
    EXPECT_EQ(frame.payloadWord(1), 1u);
    EXPECT_THROW((void)frame.payloadWord(2), std::out_of_range);
}

TEST(CtrlFrameTest, CopyMoveAndSwapKeepTheBytes)
{
    CtrlFrame frame(0x40010200);
    frame.push_back32(0xA1B2C3D4);
    CtrlFrame copy = frame;
    copy.push_back32(5);
    EXPECT_EQ(frame.payloadWordCount(), 1u);
    CtrlFrame moved = std::move(copy);
    EXPECT_EQ(moved.payloadWordCount(), 2u);
    EXPECT_EQ(moved.payloadWord(0), 0xA1B2C3D4u);

    std::vector<u8> answer = {0x00, 0x02, 0x01, 0x40, 0, 0, 0, 0};
    frame.swap_req_and_answer(answer);
    // After the swap the frame holds the 8-byte answer, and the vector holds the 12-byte request.
    EXPECT_EQ(frame.frame_size(), 8u);
    EXPECT_EQ(answer.size(), 12u);
}

TEST(CtrlFrameTest, DerivedFrameDeletesThroughTheBase)
{
    struct Tagged : CtrlFrame {
        explicit Tagged(std::shared_ptr<int> tag) : CtrlFrame(1), tag(std::move(tag)) {}
        std::shared_ptr<int> tag;
    };
    auto tag = std::make_shared<int>(0);
    std::unique_ptr<CtrlFrame> frame = std::make_unique<Tagged>(tag);
    // The frame holds the second reference, so reset must run Tagged's destructor to release it.
    EXPECT_EQ(tag.use_count(), 2);
    frame.reset();
    EXPECT_EQ(tag.use_count(), 1);
}

} // namespace
} // namespace tavrion
