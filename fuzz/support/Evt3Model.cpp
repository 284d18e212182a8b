/*
 * Decodes EVT 3.0 16-bit words one at a time: the top four bits choose the word type and the low
 * twelve carry its value. The time words rebuild a clock out of a wrap count, a 12-bit high part
 * and a 12-bit low part, and reached_ only moves forward. Events and trigger edges are stamped
 * with reached_ and kept in items_ in arrival order. Without reset, events are dropped until both
 * a TIME_HIGH and an EVT_ADDR_Y word have been seen.
 */
#include "Evt3Model.h"

namespace tavrion::fuzz {

void Evt3Model::reset(u64 t)
{
    // t = 0x1234567 gives wraps 1, high 0x234 and low 0x567.
    wraps_ = t >> 24;
    high_ = static_cast<u16>((t >> 12) & 0xFFF);
    low_ = static_cast<u16>(t & 0xFFF);
    reached_ = t;
    seenHigh_ = true;
    seenRow_ = true;
}

void Evt3Model::moveTime()
{
    const u64 now = streamTime();
    // A smaller time is only noted, so stamps never go back.
    if (now < reached_) {
        steppedBack_ = true;
    } else {
        reached_ = now;
    }
}

void Evt3Model::event(u16 x, u8 polarity)
{
    if (!seenHigh_ || !seenRow_) {
        return;
    }
    Item item;
    item.event = Event2D(x, y_, polarity, reached_);
    items_.push_back(item);
    ++events_;
}

void Evt3Model::take(u16 word)
{
    const u16 value = word & 0xFFF;
    switch (word >> 12) {
    case 0x0: // EVT_ADDR_Y
        y_ = value & 0x7FF;
        seenRow_ = true;
        break;
    case 0x2: // EVT_ADDR_X
        event(value & 0x7FF, static_cast<u8>(value >> 11));
        break;
    case 0x3: // VECT_BASE_X
        base_ = value & 0x7FF;
        basePolarity_ = static_cast<u8>(value >> 11);
        break;
    case 0x4: // VECT_12
    case 0x5: { // VECT_8
        // VECT_12 covers 12 columns and VECT_8 covers 8, and each set bit i is an event at base_ +
        // i. The base advances by the full width regardless of bits: base 100 and VECT_12 value
        // 0x005 give columns 100 and 102, and the base becomes 112.
        const int bits = (word >> 12) == 0x4 ? 12 : 8;
        for (int i = 0; i < bits; ++i) {
            if ((value >> i) & 1) {
                event(static_cast<u16>(base_ + i), basePolarity_);
            }
        }
        base_ = static_cast<u16>(base_ + bits);
        break;
    }
    case 0x6: // TIME_LOW
        low_ = value;
        moveTime();
        break;
    case 0x8: // TIME_HIGH
        // A TIME_HIGH that falls by more than 2048 counts as a wrap: 0xFFF then 0x001 wraps, while
        // 0x800 then 0x700 does not.
        if (high_ > value && high_ - value > 2048) {
            ++wraps_;
        }
        high_ = value;
        // The low part restarts, so the time becomes the start of the new high period.
        low_ = 0;
        seenHigh_ = true;
        moveTime();
        break;
    case 0xA: // EXT_TRIGGER
        if (seenHigh_) {
            Item item;
            item.trigger = true;
            item.edge = EventTriggerIn(static_cast<i16>((value >> 8) & 0xF),
                                       static_cast<i16>(value & (oneByteMode_ == 1 ? 0x3 : 0x1)), reached_);
            items_.push_back(item);
        }
        break;
    default: // reserved types, OTHERS and the continued words carry nothing
        break;
    }
}

void Evt3Model::takeBytes(const std::vector<u8>& bytes)
{
    // Words are little-endian; an odd last byte is never read.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        take(static_cast<u16>(bytes[i] | (bytes[i + 1] << 8)));
    }
}

} // namespace tavrion::fuzz
