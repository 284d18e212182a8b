#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "DecoderTestSupport.h"
#include "tavrion/DecoderFactory.h"
#include "tavrion/EVT3Decoder.h"

namespace tavrion::test {

// EVT 3.0 read by the published word rules alone, as any outside decoder may read it: an item's
// time is made of the last TIME_HIGH and the last TIME_LOW seen, a TIME_HIGH below the one before
// is a wrap of the 24-bit time, and nothing is timed before the first TIME_HIGH. Our decoder has a
// contract of its own (tavrion/Decoder.h); this stays the format's plain reading, for files and
// streams we write.
class Evt3FormatModel {
public:
    // triggerValueMask: the EXT_TRIGGER bits of the edge value (bit 0; the combined camera's bits 1-0).
    explicit Evt3FormatModel(u16 triggerValueMask = 1) : triggerValueMask_(triggerValueMask) {}

    void read(const std::vector<u8>& bytes)
    {
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            take(static_cast<u16>(bytes[i] | (bytes[i + 1] << 8)));
        }
    }

    const std::vector<Item>& items() const { return items_; }

private:
    void take(u16 w)
    {
        const u16 payload = w & 0xFFF;
        switch (w >> 12) {
        case 0x0: // EVT_ADDR_Y
            y_ = payload & 0x7FF;
            break;
        case 0x2: // EVT_ADDR_X
            event(payload & 0x7FF, payload >> 11);
            break;
        case 0x3: // VECT_BASE_X
            baseX_ = payload & 0x7FF;
            basePolarity_ = payload >> 11;
            break;
        case 0x4: // VECT_12
        case 0x5: // VECT_8
            for (int i = 0; i < ((w >> 12) == 0x4 ? 12 : 8); ++i) {
                if ((payload >> i) & 1) {
                    event(baseX_ + i, basePolarity_);
                }
            }
            baseX_ += (w >> 12) == 0x4 ? 12 : 8;
            break;
        case 0x6: // TIME_LOW
            low_ = payload;
            break;
        case 0x8: // TIME_HIGH
            wraps_ += highSeen_ && payload < high_;
            high_ = payload;
            highSeen_ = true;
            break;
        case 0xA: // EXT_TRIGGER
            if (highSeen_) {
                items_.push_back(T((payload >> 8) & 0xF, payload & triggerValueMask_, time()));
            }
            break;
        default:
            break;
        }
    }

    void event(int x, int polarity)
    {
        if (highSeen_) {
            items_.push_back(E(x, y_, polarity, time()));
        }
    }

    u64 time() const { return (wraps_ << 24) | (u64{high_} << 12) | low_; }

    u16 triggerValueMask_;
    u64 wraps_ = 0;
    u16 high_ = 0;
    u16 low_ = 0;
    bool highSeen_ = false;
    int y_ = 0;
    int baseX_ = 0;
    int basePolarity_ = 0;
    std::vector<Item> items_;
};

// Our decoder, as the reader and the cameras make it, and the format's plain reading find the same
// events and triggers in `bytes`, item by item.
inline ::testing::AssertionResult readsAsTheFormatSays(const std::vector<u8>& bytes, u8 oneByteMode = 0)
{
    auto decoder = DecoderFactory::createUniqueDecoder(RawEventStreamFormat("EVT3;height=720;width=1280"));
    dynamic_cast<EVT3Decoder&>(*decoder).oneByteMode = oneByteMode;
    DeliveryLog ours(*decoder);
    decoder->decode(bytes);
    Evt3FormatModel model(oneByteMode != 0 ? 3 : 1);
    model.read(bytes);
    const auto& theirs = model.items();
    if (ours.items == theirs) {
        return ::testing::AssertionSuccess() << ours.items.size() << " items alike";
    }
    size_t differing = 0;
    for (size_t i = 0; i < std::min(ours.items.size(), theirs.size()); ++i) {
        differing += ours.items[i] != theirs[i];
    }
    const auto first = std::mismatch(ours.items.begin(), ours.items.end(), theirs.begin(), theirs.end());
    auto result = ::testing::AssertionFailure() << "our decoder gives " << ours.items.size()
                                                << " items, the format's reading " << theirs.size() << "; "
                                                << differing << " differ, the first at item "
                                                << (first.first - ours.items.begin());
    if (first.first != ours.items.end() && first.second != theirs.end()) {
        result << ": ours " << ::testing::PrintToString(*first.first) << ", the format's "
               << ::testing::PrintToString(*first.second);
    }
    return result;
}

} // namespace tavrion::test
