/*
 * Keeps the decoder state needed to resume an EVT 3.0 stream at a file offset. A backward walk
 * keeps only the first value of each kind it meets, which is the one nearest the point. A forward
 * walk overwrites every value, as a decoder would. Where a backward walk stops early, completeWith
 * fills the gaps from a state known at an earlier point. addressWords turns the result back into
 * words that a freshly reset decoder can take.
 */
#include "FileReader/Evt3Context.h"

namespace tavrion {

void Evt3Context::takeWordBackward(u16 word)
{
    // Walking backwards, the first word of a kind is the latest one before the point, so anything
    // already set stays.
    switch (typeOf(word)) {
    case EVT_ADDR_Y:
        if (!y_) {
            y_ = static_cast<u16>(word & 0x7FF);
        }
        break;
    case VECT_BASE_X:
        if (!base_) {
            base_ = static_cast<u16>(word & 0x7FF);
            polarity_ = static_cast<u8>((word >> 11) & 1);
        }
        break;
    case VECT_12:
        // Vector words between the point and the nearest VECT_BASE_X have moved the base; once
        // that base is found, earlier vector words no longer matter.
        if (!base_) {
            vector_advance_ = (vector_advance_ + 12) & 0xFFFF;
        }
        break;
    case VECT_8:
        if (!base_) {
            vector_advance_ = (vector_advance_ + 8) & 0xFFFF;
        }
        break;
    case TIME_LOW:
        if (!time_low_) {
            time_low_ = word;
        }
        break;
    case TIME_HIGH:
        if (!time_high_) {
            time_high_ = word;
        }
        break;
    default:
        break;
    }
}

void Evt3Context::takeWordForward(u16 word)
{
    switch (typeOf(word)) {
    case EVT_ADDR_Y:
        y_ = static_cast<u16>(word & 0x7FF);
        break;
    case VECT_BASE_X:
        base_ = static_cast<u16>(word & 0x7FF);
        // A new base starts its own run of vector steps.
        vector_advance_ = 0;
        polarity_ = static_cast<u8>((word >> 11) & 1);
        break;
    case VECT_12:
        vector_advance_ = (vector_advance_ + 12) & 0xFFFF;
        break;
    case VECT_8:
        vector_advance_ = (vector_advance_ + 8) & 0xFFFF;
        break;
    case TIME_LOW:
        time_low_ = word;
        break;
    case TIME_HIGH:
        time_high_ = word;
        break;
    default:
        break;
    }
}

// If the base is still open, the vector steps counted on the walk back sit on top of the earlier
// state's full base, because baseX adds vector_advance_ to it. The time words are copied raw.
void Evt3Context::completeWith(const Evt3Context& before)
{
    if (!y_) {
        y_ = before.y();
    }
    if (!base_) {
        base_ = before.baseX();
        polarity_ = before.polarity();
    }
    if (!time_high_) {
        time_high_ = before.time_high_;
    }
    if (!time_low_) {
        time_low_ = before.time_low_;
    }
}

Evt3Context Evt3Context::atStreamStart()
{
    Evt3Context context;
    context.y_ = 0;
    context.base_ = 0;
    return context;
}

u16 Evt3Context::baseX() const
{
    // The sum wraps at 16 bits, and an unset base counts as 0.
    return static_cast<u16>((base_.value_or(0) + vector_advance_) & 0xFFFF);
}

void Evt3Context::appendWord(std::vector<u8>& out, u16 word)
{
    out.push_back(static_cast<u8>(word & 0xFF));
    out.push_back(static_cast<u8>(word >> 8));
}

std::vector<u8> Evt3Context::addressWords() const
{
    std::vector<u8> out;
    appendWord(out, static_cast<u16>((EVT_ADDR_Y << 12) | y()));
    // A VECT_BASE_X holds 11 bits; a base beyond that is reached with empty VECT_8 words.
    const u32 base = baseX();
    // Example: base 2100 needs (2100 - 2047 + 7) / 8 = 7 VECT_8 steps, which start the VECT_BASE_X
    // at 2100 - 56 = 2044, within 11 bits.
    const u32 steps = base > 0x7FF ? (base - 0x7FF + 7) / 8 : 0;
    const u32 start = base - steps * 8;
    appendWord(out, static_cast<u16>((VECT_BASE_X << 12) | (u32{polarity_} << 11) | start));
    for (u32 i = 0; i < steps; ++i) {
        appendWord(out, static_cast<u16>(VECT_8 << 12));
    }
    return out;
}

} // namespace tavrion
