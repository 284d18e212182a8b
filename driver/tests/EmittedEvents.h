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

// The first byte of EVT 3.0 data from which a decoder that starts there decodes as one that knew
// the stream before: once a time high, a time low, a row (y) and a vector base (x) have come.
inline size_t firstSelfContainedByte(const std::vector<u8>& data)
{
    bool timeHigh = false, timeLow = false, row = false, base = false;
    for (size_t at = 0; at + 1 < data.size(); at += 2) {
        const unsigned type = data[at + 1] >> 4;
        timeHigh = timeHigh || type == 0x8;
        timeLow = timeLow || type == 0x6;
        row = row || type == 0x0;
        base = base || type == 0x3;
        if (timeHigh && timeLow && row && base) {
            return at + 2;
        }
    }
    return data.size();
}

// What a device emitted as the stretch of its stream that a recording's data is, from the data's
// first self-contained byte on, and how many events come before that byte; nothing when the data
// is not one run of the stream's bytes.
struct EmittedStretch {
    size_t eventsBefore = 0;        // decoded from the words before the self-contained byte
    std::vector<Event2D> events;    // from there to the end of the data
};

inline std::optional<EmittedStretch> emittedEventsOf(const std::vector<u8>& stream, const std::vector<u8>& data)
{
    const auto at = std::search(stream.begin(), stream.end(), data.begin(), data.end());
    if (data.empty() || at == stream.end()) {
        return std::nullopt;
    }
    const auto from = static_cast<size_t>(at - stream.begin());
    const size_t self = from + firstSelfContainedByte(data);
    EmittedStretch out;
    out.eventsBefore = eventsOfStretch(stream, from, self).size();
    const auto all = eventsOfStretch(stream, from, from + data.size());
    out.events.assign(all.begin() + static_cast<std::ptrdiff_t>(std::min(out.eventsBefore, all.size())), all.end());
    return out;
}

inline bool sameEvent(const Event2D& a, const Event2D& b)
{
    return a.x == b.x && a.y == b.y && a.polarity == b.polarity && a.timestamp == b.timestamp;
}

} // namespace tavrion::test
