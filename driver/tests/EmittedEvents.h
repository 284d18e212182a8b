#pragma once

#include <algorithm>
#include <optional>
#include <vector>

#include "tavrion/EVT3Decoder.h"
#include "tavrion/Event2D.h"
#include "tavrion/RawEventStreamFormat.h"
#include "tavrion/Types.h"

namespace tavrion::test {

// The events of `bytes[from, to)`, decoded with the stream's state from its very first byte.
inline std::vector<Event2D> eventsOfStretch(const std::vector<u8>& bytes, size_t from, size_t to)
{
    EVT3Decoder decoder(RawEventStreamFormat("EVT3;height=720;width=1280"));
    decoder.resetTimestamp(0);
    decoder.scanWords(bytes.data(), bytes.data() + from);
    std::vector<Event2D> events;
    decoder.setEventsStreamHandleCallback([&](Event2D* first, Event2D* last) { events.insert(events.end(), first, last); });
    decoder.decode(bytes.data() + from, bytes.data() + to);
    return events;
}

// What a device emitted as the stretch of its stream that a recording's data is: nothing when the
// data is not one run of the stream's bytes.
inline std::optional<std::vector<Event2D>> emittedEventsOf(const std::vector<u8>& stream, const std::vector<u8>& data)
{
    const auto at = std::search(stream.begin(), stream.end(), data.begin(), data.end());
    if (data.empty() || at == stream.end()) {
        return std::nullopt;
    }
    const auto from = static_cast<size_t>(at - stream.begin());
    return eventsOfStretch(stream, from, from + data.size());
}

inline bool sameEvent(const Event2D& a, const Event2D& b)
{
    return a.x == b.x && a.y == b.y && a.polarity == b.polarity && a.timestamp == b.timestamp;
}

} // namespace tavrion::test
