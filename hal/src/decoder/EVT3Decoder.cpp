/*
 * Decodes EVT3 words through one state machine, run with different sinks: DeliveringSink gathers
 * events into a fixed buffer and hands them to the callbacks in ranges, while the other sinks only
 * count events or collect triggers. Every entry point advances the same decoder state, so words
 * split across calls carry on from where the last call stopped. After each call the reached time
 * is copied into an atomic that other threads read. Two per-second meters track the bytes given to
 * decode and the events it delivered.
 */
#include "tavrion/EVT3Decoder.h"

#include <atomic>
#include <bit>

#include "decoder/RateMeter.h"
#include "evt3/Evt3StateMachine.h"

namespace tavrion {

namespace {

// Events gathered before they are handed over: large enough that callbacks cost nothing per
// event, small enough to stay in the core's cache.
constexpr size_t kEventBufferSize = 8192;
static_assert(kEventBufferSize >= 4 * evt3::kWordRoom);

} // namespace

class EVT3Decoder::Impl {
public:
    // The event buffer is sized once; DeliveringSink takes its data pointer and size as capacity,
    // so it must not be resized.
    explicit Impl(const RawEventStreamFormat& format) : format(format), events(kEventBufferSize) {}

    // Copies the state's time into the atomic, so getCurrentTimestamp can read it from another
    // thread without a lock; relaxed, because only the value itself is shared.
    void publishTime() { currentTime.store(state.time, std::memory_order_relaxed); }

    RawEventStreamFormat format;
    evt3::Evt3State state;
    std::vector<Event2D> events;
    std::atomic<u64> currentTime{0};
    // Only stored and read back through its accessors; decoding never touches it.
    std::atomic<u64> syncTimestamp{0};
    // Bytes passed to decode, per steady-clock second; delivered counts the events it handed over.
    RateMeter bytes;
    RateMeter delivered;
};

namespace {

// Hands events to the event callback in ranges and triggers to the trigger callback, in stream order.
class DeliveringSink {
public:
    static constexpr bool kDelivers = true;
    // Room the word-by-word path needs for one word's events.
    static constexpr size_t kSlack = 12;

    // Keeps references to the callbacks and the published time, so it must not outlive the decode
    // call that builds it.
    DeliveringSink(std::vector<Event2D>& buffer, const Decoder::EventsCallback& onEvents,
        const Decoder::TriggerCallback& onTrigger, std::atomic<u64>& publishedTime)
        : buffer_(buffer.data()), capacity_(buffer.size()), onEvents_(onEvents), onTrigger_(onTrigger),
          publishedTime_(publishedTime)
    {
    }

    void event(u16 x, u16 y, u8 p, u64 t)
    {
        // Checked before writing, so each write starts with at least kSlack free slots.
        if (nearlyFull()) {
            flush(t);
        }
        buffer_[count_++] = Event2D(x, y, p, t);
    }

    void vector(u16 baseX, u32 mask, u16 y, u8 p, u64 t)
    {
        if (nearlyFull()) {
            flush(t);
        }
        // Each set bit i yields an event at column baseX + i, lowest bit first; for example, mask
        // 0b1010 with baseX 100 gives columns 101 and 103.
        while (mask != 0) {
            const int bit = std::countr_zero(mask);
            mask &= mask - 1;
            buffer_[count_++] = Event2D(static_cast<u16>(baseX + bit), y, p, t);
        }
    }

    void trigger(i16 id, i16 value, u64 t)
    {
        // Flushing first hands every earlier event to the event callback before the trigger
        // callback runs, keeping stream order across the two callbacks.
        flush(t);
        if (onTrigger_) {
            onTrigger_(EventTriggerIn(id, value, t));
        }
    }

    // The fast path writes from slot() on through its own pointer and commits where it ended.
    Event2D* slot() { return buffer_ + count_; }
    const Event2D* bufferEnd() const { return buffer_ + capacity_; }
    // The fast path's end pointer must lie between slot() and bufferEnd().
    void commit(Event2D* end) { count_ = static_cast<size_t>(end - buffer_); }
    // For example, with capacity 8192 and count 8181, 8181 + 12 = 8193 > 8192, so the next write
    // flushes first.
    bool nearlyFull() const { return count_ + kSlack > capacity_; }

    // Hands over what is gathered; callbacks see the time reached so far.
    void flush(u64 t)
    {
        // The time is stored even when nothing is gathered, so the published time moves on through
        // stretches without events.
        publishedTime_.store(t, std::memory_order_relaxed);
        if (count_ == 0) {
            return;
        }
        // Counted even when no event callback is set, so the delivered rate does not depend on
        // one.
        total_ += count_;
        if (onEvents_) {
            onEvents_(buffer_, buffer_ + count_);
        }
        count_ = 0;
    }

    u64 total() const { return total_; }

private:
    Event2D* buffer_;
    size_t capacity_;
    size_t count_ = 0;
    u64 total_ = 0;
    const Decoder::EventsCallback& onEvents_;
    const Decoder::TriggerCallback& onTrigger_;
    std::atomic<u64>& publishedTime_;
};

// Ignores every event and keeps only the triggers, appending them to the caller's vector.
struct TriggerCollectingSink {
    static constexpr bool kDelivers = false;
    std::vector<EventTriggerIn>& triggers;
    void add(u64) {}
    void event(u16, u16, u8, u64) {}
    void vector(u16, u32, u16, u8, u64) {}
    void trigger(i16 id, i16 value, u64 t) { triggers.emplace_back(id, value, t); }
};

// Counts events as CountingSink does and also appends each trigger.
struct CountingTriggerSink : evt3::CountingSink {
    explicit CountingTriggerSink(std::vector<EventTriggerIn>& out) : triggers(out) {}
    std::vector<EventTriggerIn>& triggers;
    void trigger(i16 id, i16 value, u64 t) { triggers.emplace_back(id, value, t); }
};

template <class Sink>
void runMachine(evt3::Evt3State& state, const u8* first, const u8* last, u8 oneByteMode, Sink& sink)
{
    // oneByteMode 1 passes a two-bit value mask; every other mode passes one bit. Every decoding
    // entry point goes through here, sharing one state.
    const u16 valueMask = oneByteMode == 1 ? 0x3 : 0x1;
    evt3::Evt3StateMachine<Sink>::run(state, first, last, valueMask, sink);
}

} // namespace

// Defaults to EVT3 at 1280 x 720.
EVT3Decoder::EVT3Decoder() : EVT3Decoder(RawEventStreamFormat("EVT3;height=720;width=1280")) {}

EVT3Decoder::EVT3Decoder(const RawEventStreamFormat& format) : impl_(std::make_unique<Impl>(format)) {}

EVT3Decoder::~EVT3Decoder() = default;

u64 EVT3Decoder::countEvents(const u8* first, const u8* last)
{
    // Advances the shared state and published time just as decode does, but returns only the count
    // and feeds no rate meter.
    evt3::CountingSink sink;
    runMachine(impl_->state, first, last, oneByteMode, sink);
    impl_->publishTime();
    return sink.count;
}

void EVT3Decoder::decode(const u8* first, const u8* last)
{
    // An empty or reversed range returns before the meters, so nothing is counted and the
    // published time stays.
    if (first >= last) {
        return;
    }
    // One clock reading for both meters, so the bytes and events of one call land in the same
    // second.
    const u64 second = RateMeter::secondOf(RateMeter::Clock::now());
    impl_->bytes.add(second, static_cast<u64>(last - first));
    DeliveringSink sink(impl_->events, eventsCallback_, triggerCallback_, impl_->currentTime);
    runMachine(impl_->state, first, last, oneByteMode, sink);
    // Hands over the remainder and publishes the state's time after the last word.
    sink.flush(impl_->state.time);
    impl_->delivered.add(second, sink.total());
}

void EVT3Decoder::scanWords(const u8* first, const u8* last)
{
    // Moves the state through the words with a scanning sink, then publishes the time it reached.
    evt3::ScanningSink sink;
    runMachine(impl_->state, first, last, oneByteMode, sink);
    impl_->publishTime();
}

void EVT3Decoder::preprocessEventData(const u8* first, const u8* last, std::vector<EventTriggerIn>& triggers)
{
    // Triggers are appended; the caller's vector is not cleared.
    TriggerCollectingSink sink{triggers};
    runMachine(impl_->state, first, last, oneByteMode, sink);
    impl_->publishTime();
}

u64 EVT3Decoder::countEventsAndTriggers(const u8* first, const u8* last, std::vector<EventTriggerIn>& triggers)
{
    // Returns the event count and appends the triggers, in stream order, to the caller's vector.
    CountingTriggerSink sink(triggers);
    runMachine(impl_->state, first, last, oneByteMode, sink);
    impl_->publishTime();
    return sink.count;
}

u64 EVT3Decoder::getCurrentTimestamp() const
{
    return impl_->currentTime.load(std::memory_order_relaxed);
}

void EVT3Decoder::resetTimestamp(u64 t)
{
    // Restarts the state at t and publishes t at once.
    impl_->state.reset(t);
    impl_->publishTime();
}

size_t EVT3Decoder::getWordSize() const
{
    // Each EVT3 word is two bytes.
    return 2;
}

u64 EVT3Decoder::getByteRate() const
{
    // The byte count of the last completed second; 0 when decode did not run during it.
    return impl_->bytes.perSecond(RateMeter::secondOf(RateMeter::Clock::now()));
}

u64 EVT3Decoder::getEventRate() const
{
    return impl_->delivered.perSecond(RateMeter::secondOf(RateMeter::Clock::now()));
}

void EVT3Decoder::setSyncTimestamp(u64 t)
{
    impl_->syncTimestamp.store(t, std::memory_order_relaxed);
}

u64 EVT3Decoder::getSyncTimestamp() const
{
    return impl_->syncTimestamp.load(std::memory_order_relaxed);
}

const RawEventStreamFormat& EVT3Decoder::format() const
{
    return impl_->format;
}

} // namespace tavrion
