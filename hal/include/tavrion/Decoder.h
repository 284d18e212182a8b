#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "tavrion/Event2D.h"
#include "tavrion/EventTriggerIn.h"
#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// Turns a camera's raw event stream into events and trigger edges.
//
// What every caller (readers, the bookmark index, the cameras) relies on:
//
// Determinism. The events and triggers a stretch of words yields, and their number, depend on
//   those words alone: not on how the bytes are split into calls (odd offsets included), nor on the
//   time reached, wraps, resets, the sync timestamp or the format's geometry. decode, countEvents,
//   scanWords and EVT3Decoder::preprocessEventData drive one state machine and agree exactly on
//   time, event counts and triggers. The start-up wait below is the one exception.
// Start-up wait. A decoder that was never reset (a live stream joined part-way) delivers no event
//   until it has seen a TIME_HIGH and an EVT_ADDR_Y, and no trigger until it has seen a TIME_HIGH;
//   meanwhile it follows the time and address words. Once in step it stays so.
// Reset. resetTimestamp(t) restores the full 64-bit time (wraps = t >> 24, TIME_HIGH = bits 23-12,
//   TIME_LOW = bits 11-0), keeps y, the vector base x and its polarity, drops a held half word and
//   ends the start-up wait (events before the next EVT_ADDR_Y carry the y held, 0 if none yet).
//   Decoding on from the byte at which the time was t gives the timestamps of one pass from the
//   start (outside a stretch the stream itself moved backwards, see below).
// Time. wraps x 16,777,216 + TIME_HIGH x 4096 + TIME_LOW, where a TIME_HIGH sets TIME_LOW to 0 (so
//   the time never runs ahead of the stream between a TIME_HIGH and the TIME_LOW that follows it).
// Wraps. A TIME_HIGH more than 2048 steps below the current one is a wrap (+16,777,216 us). A
//   smaller backward step is not: the wrap count stays and the decoder's own time follows the
//   stream (what it delivers stays monotonic, below). Any step forward is taken as it comes.
// Monotony. Output timestamps never decrease after the last reset: an event or trigger whose time
//   is below the last one reached is delivered with that time, and getCurrentTimestamp never goes
//   back either. A reset to an earlier t starts again from t.
// Completeness. Each EVT_ADDR_X word is one event; each set bit i of a VECT_12 or VECT_8 mask is one
//   event at base x + i (16-bit arithmetic). Nothing else yields events. Events outside the format's
//   width and height are delivered too: consumers that index by x and y check bounds. Each
//   EXT_TRIGGER word is one trigger.
// Half words. An odd byte at the end of a call is held and completed by the first byte of the next
//   call; resetTimestamp drops it.
// Delivery. The event callback receives non-empty ranges [first, last) in stream order, pointing
//   into the decoder's own reused buffer and valid only during the call. Events before a trigger are
//   handed over before that trigger, and everything is delivered before decode returns. Callbacks
//   may call getCurrentTimestamp and setSyncTimestamp, not decode or resetTimestamp. Without
//   callbacks decoding still advances the state. Only decode calls the callbacks.
// Threads. getCurrentTimestamp, getByteRate and getEventRate may be called from any thread while
//   decode runs (the time seen there lags by at most one call). Everything else runs on one thread
//   at a time.
// Rates. The bytes handed to decode and the events it delivered during the last whole second of the
//   steady clock; 0 after a second without data.
class TAVRION_HAL_EXPORT Decoder {
public:
    using EventsCallback = std::function<void(Event2D*, Event2D*)>;
    using TriggerCallback = std::function<void(EventTriggerIn)>;

    Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    void setEventsStreamHandleCallback(EventsCallback callback);
    void setTriggerInCallback(TriggerCallback callback);

    // Advances the state over [first, last) and returns the events decode would have delivered.
    virtual u64 countEvents(const u8* first, const u8* last) = 0;
    // Advances the state over [first, last), delivering events and triggers through the callbacks.
    virtual void decode(const u8* first, const u8* last) = 0;
    // Advances the state over [first, last) and delivers nothing.
    virtual void scanWords(const u8* first, const u8* last) = 0;
    // The time reached, in microseconds.
    virtual u64 getCurrentTimestamp() const = 0;
    virtual void resetTimestamp(u64 t) = 0;
    // Bytes per word of the encoding.
    virtual size_t getWordSize() const = 0;
    virtual u64 getByteRate() const = 0;
    virtual u64 getEventRate() const = 0;
    virtual void setSyncTimestamp(u64 t) = 0;
    virtual ~Decoder();

    u64 countEvents(const std::vector<u8>& data) { return countEvents(data.data(), data.data() + data.size()); }
    void decode(const std::vector<u8>& data) { decode(data.data(), data.data() + data.size()); }
    void scanWords(const std::vector<u8>& data) { scanWords(data.data(), data.data() + data.size()); }

protected:
    EventsCallback eventsCallback_;
    TriggerCallback triggerCallback_;
};

} // namespace tavrion
