#pragma once

#include <initializer_list>
#include <ostream>
#include <tuple>
#include <vector>

#include "tavrion/Decoder.h"

namespace tavrion::test {

// One delivered item in stream order: 'E' (x, y, polarity, t) or 'T' (channel, value, 0, t).
using Item = std::tuple<char, int, int, int, u64>;

inline Item E(int x, int y, int polarity, u64 t)
{
    return {'E', x, y, polarity, t};
}

inline Item T(int channel, int value, u64 t)
{
    return {'T', channel, value, 0, t};
}

inline Item itemOf(const Event2D& e)
{
    return E(e.x, e.y, e.polarity, e.timestamp);
}

inline Item itemOf(const EventTriggerIn& t)
{
    return T(t.id, t.polarity, t.timestamp);
}

template <class Record>
std::vector<Item> itemsOf(const std::vector<Record>& records)
{
    std::vector<Item> items;
    items.reserve(records.size());
    for (const auto& r : records) {
        items.push_back(itemOf(r));
    }
    return items;
}

// Words as the little-endian bytes of a stream.
inline std::vector<u8> bytesOf(const std::vector<u16>& words)
{
    std::vector<u8> bytes;
    bytes.reserve(words.size() * 2);
    for (u16 w : words) {
        bytes.push_back(static_cast<u8>(w & 0xFF));
        bytes.push_back(static_cast<u8>(w >> 8));
    }
    return bytes;
}

// Everything a decoder delivers through its callbacks, in order, plus checks of the delivery rules.
class DeliveryLog {
public:
    explicit DeliveryLog(Decoder& decoder)
    {
        decoder.setEventsStreamHandleCallback([this](Event2D* first, Event2D* last) {
            if (first >= last) {
                ++emptyRanges;
            }
            for (; first < last; ++first) {
                items.push_back(itemOf(*first));
                events.push_back(*first);
            }
        });
        decoder.setTriggerInCallback([this](EventTriggerIn t) {
            items.push_back(itemOf(t));
            triggers.push_back(t);
        });
    }

    std::vector<Item> items;
    std::vector<Event2D> events;
    std::vector<EventTriggerIn> triggers;
    int emptyRanges = 0;
};

// Feeds `bytes` to `decoder` in pieces cut at the given ascending offsets.
inline void decodeInPieces(Decoder& decoder, const std::vector<u8>& bytes, const std::vector<size_t>& offsets)
{
    size_t begin = 0;
    auto feed = [&](size_t end) {
        // A copy per piece, so that a read beyond the piece is caught by the address sanitizer.
        std::vector<u8> piece(bytes.begin() + static_cast<std::ptrdiff_t>(begin),
            bytes.begin() + static_cast<std::ptrdiff_t>(end));
        decoder.decode(piece.data(), piece.data() + piece.size());
        begin = end;
    };
    for (size_t offset : offsets) {
        feed(offset);
    }
    feed(bytes.size());
}

} // namespace tavrion::test

namespace tavrion {
// Readable failures for the records.
inline void PrintTo(const Event2D& e, std::ostream* os)
{
    *os << "(" << e.x << "," << e.y << "," << int(e.polarity) << "," << e.timestamp << ")";
}
} // namespace tavrion
