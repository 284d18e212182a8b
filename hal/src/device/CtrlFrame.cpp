/*
 * Builds a control frame as a byte buffer: a header of HeaderSize bytes whose first four bytes
 * hold the command and next four the payload length, both little-endian, followed by 32-bit
 * little-endian payload words. push_back32 appends words, and frame() rewrites the length field
 * before handing out the raw bytes, so it should be taken after the last append.
 * swap_req_and_answer replaces the buffer with a reply, whose words payloadWord then reads.
 */
#include "tavrion/CtrlFrame.h"

#include <stdexcept>
#include <utility>

namespace tavrion {

namespace {

void putLittleEndian(u8* at, u32 value)
{
    for (int i = 0; i < 4; ++i) {
        // Byte i takes bits 8i to 8i+7, so 0x11223344 is stored as 44 33 22 11.
        at[i] = static_cast<u8>(value >> (8 * i));
    }
}

u32 getLittleEndian(const u8* at)
{
    u32 value = 0;
    // Reads from the highest byte down, shifting each earlier byte up, the inverse of
    // putLittleEndian.
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | at[i];
    }
    return value;
}

} // namespace

CtrlFrame::CtrlFrame(u32 command) : bytes_(HeaderSize, 0)
{
    putLittleEndian(bytes_.data(), command);
}

CtrlFrame::CtrlFrame(const CtrlFrame&) = default;
CtrlFrame::CtrlFrame(CtrlFrame&&) noexcept = default;
CtrlFrame& CtrlFrame::operator=(const CtrlFrame&) = default;
CtrlFrame& CtrlFrame::operator=(CtrlFrame&&) noexcept = default;
CtrlFrame::~CtrlFrame() = default;

u32 CtrlFrame::get_property() const
{
    // A swapped-in answer may be shorter than four bytes; its command then reads as 0.
    return bytes_.size() >= 4 ? getLittleEndian(bytes_.data()) : 0;
}

void CtrlFrame::updateSize()
{
    // A swapped-in answer shorter than the header is padded with zeros so the length field has
    // room.
    if (bytes_.size() < HeaderSize) {
        bytes_.resize(HeaderSize, 0);
    }
    // The length counts payload bytes only: a header plus two pushed words gives 8.
    putLittleEndian(bytes_.data() + 4, static_cast<u32>(bytes_.size() - HeaderSize));
}

u8* CtrlFrame::frame()
{
    updateSize();
    return bytes_.data();
}

std::size_t CtrlFrame::frame_size() const
{
    return bytes_.size();
}

void CtrlFrame::swap_req_and_answer(std::vector<u8>& answer)
{
    bytes_.swap(answer);
}

void CtrlFrame::push_back32(u32 word)
{
    const std::size_t at = bytes_.size();
    bytes_.resize(at + 4);
    putLittleEndian(bytes_.data() + at, word);
}

std::size_t CtrlFrame::payloadWordCount() const
{
    // Trailing bytes that do not make a whole word are not counted: 6 payload bytes give 1 word.
    return bytes_.size() <= HeaderSize ? 0 : (bytes_.size() - HeaderSize) / 4;
}

u32 CtrlFrame::payloadWord(std::size_t index) const
{
    if (index >= payloadWordCount()) {
        throw std::out_of_range("CtrlFrame: no such payload word");
    }
    return getLittleEndian(bytes_.data() + HeaderSize + 4 * index);
}

} // namespace tavrion
