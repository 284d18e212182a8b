/*
 * Generates a reproducible synthetic EVT 3.0 byte stream alongside the events and triggers it
 * encodes. Each next call covers a duration: noise or moving-bar bursts queue in pending_, and any
 * trigger due by a burst's microsecond is encoded first, after flushing the events queued before
 * it, so the bytes stay in time order. Time is kept in 1/1024 us steps and jumps over periodic
 * quiet spans. An optional lead-in first emits words that a decoder joining mid-stream must cope
 * with.
 */
#include "tavrion/SyntheticEventGenerator.h"

#include <algorithm>
#include <stdexcept>

#include "evt3/Evt3Words.h"

namespace tavrion {

using namespace evt3;

namespace {

constexpr u64 kFine = 1024; // sub-microsecond steps, so high rates keep their mean exactly
constexpr u64 kBarPeriodUs = 400; // the bar moves one pixel per this many us

// Writes the low byte first, giving the little-endian word order.
void putWord(std::vector<u8>& out, u16 w)
{
    out.push_back(static_cast<u8>(w & 0xFF));
    out.push_back(static_cast<u8>(w >> 8));
}

} // namespace

SyntheticBar syntheticBarAt(u64 t, u16 width)
{
    if (width == 0) {
        return {};
    }
    // The bar is an eighth of the width and at least one pixel wide, so width 640 gives 80 pixels.
    const u64 barWidth = std::max<u64>(width / 8, 1);
    const u64 lead = (t / kBarPeriodUs) % width;
    // At t = 1000 us the lead is column 2, and with width 640 the trailing edge wraps to (2 + 640
    // - 80) % 640 = 562.
    return {static_cast<u16>((lead + width - barWidth) % width), static_cast<u16>(lead)};
}

void SyntheticStretch::clear()
{
    bytes.clear();
    events.clear();
    triggers.clear();
    eventsBeforeTrigger.clear();
}

void SyntheticStretch::append(const SyntheticStretch& other)
{
    // Trigger positions index into events, so the appended counts are shifted by the events
    // already held.
    const u64 shift = events.size();
    bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
    events.insert(events.end(), other.events.begin(), other.events.end());
    triggers.insert(triggers.end(), other.triggers.begin(), other.triggers.end());
    for (u64 n : other.eventsBeforeTrigger) {
        eventsBeforeTrigger.push_back(n + shift);
    }
}

SyntheticEventGenerator::SyntheticEventGenerator(SyntheticStreamOptions options)
    : options_(std::move(options)), encoder_(options_.encoder), random_(options_.seed), now_(options_.startTime),
      fineTime_(options_.startTime * kFine), fineStep_(0), leadInDone_(!options_.beginPartWay)
{
    if (options_.width == 0 || options_.height == 0 || options_.width > 2048 || options_.height > 2048) {
        throw std::invalid_argument("the scene must fit the 11-bit address range");
    }
    if (options_.eventRate == 0 || options_.eventRate > 1'000'000'000) {
        throw std::invalid_argument("event rate out of range");
    }
    if (options_.quietEvery != 0 && options_.quietLength >= options_.quietEvery) {
        throw std::invalid_argument("a quiet stretch must be shorter than its period");
    }
    // Two-bit trigger values allow 0 to 3, and otherwise only 0 or 1 are allowed.
    const i16 maxValue = options_.encoder.triggerValueBits == 2 ? 3 : 1;
    if (options_.triggerValues.empty() || options_.triggerChannel < 0 || options_.triggerChannel > 15) {
        throw std::invalid_argument("trigger values or channel out of range");
    }
    for (i16 v : options_.triggerValues) {
        if (v < 0 || v > maxValue) {
            throw std::invalid_argument("trigger value out of range for the encoder");
        }
    }
    // At 3,000,000 events/s each event takes 1,024,000,000 / 3,000,000 = 341 fine steps, about
    // 0.333 us, and the max keeps a 1e9 rate from rounding down to zero.
    fineStep_ = std::max<u64>(1, 1'000'000 * kFine / options_.eventRate);
    fineTime_ = skipQuiet(options_.startTime) * kFine;
}

SyntheticStretch SyntheticEventGenerator::next(u64 duration)
{
    SyntheticStretch out;
    next(duration, out);
    return out;
}

void SyntheticEventGenerator::next(u64 duration, SyntheticStretch& out)
{
    out.clear();
    if (!leadInDone_) {
        putLeadIn(out);
        leadInDone_ = true;
    }
    // end is exclusive, so a burst falling exactly at end belongs to the next call.
    const u64 end = now_ + duration;
    for (;;) {
        const u64 burstTime = fineTime_ / kFine;
        if (burstTime >= end) {
            break;
        }
        // Triggers at or before this burst's microsecond go out ahead of it.
        putTriggersBefore(burstTime + 1, out);
        const size_t before = pending_.size();
        makeBurst(burstTime);
        const u64 made = pending_.size() - before;
        // Time advances one step per event made, so the mean rate holds however large the burst.
        fineTime_ += std::max<u64>(made, 1) * fineStep_;
        // A time landing in a quiet span moves to the start of the next period.
        const u64 after = skipQuiet(fineTime_ / kFine);
        if (after * kFine > fineTime_) {
            fineTime_ = after * kFine;
        }
    }
    // Emits triggers due between the last burst and end, then flushes the remaining events.
    putTriggersBefore(end, out);
    flushEvents(out);
    encoder_.advanceTo(end, out.bytes);
    now_ = end;
}

u64 SyntheticEventGenerator::skipQuiet(u64 t) const
{
    if (options_.quietEvery == 0 || options_.quietLength == 0) {
        return t;
    }
    // With start 0, period 1000 and length 200, t = 1850 has offset 850 >= 800 and moves to 2000,
    // while t = 1799 stays.
    const u64 offset = (t - options_.startTime) % options_.quietEvery;
    const u64 quietFrom = options_.quietEvery - options_.quietLength;
    return offset >= quietFrom ? t + (options_.quietEvery - offset) : t;
}

void SyntheticEventGenerator::putTriggersBefore(u64 t, SyntheticStretch& out)
{
    if (options_.triggerPeriod == 0) {
        return;
    }
    for (;;) {
        // Trigger n, counting from 1, falls at startTime + n * triggerPeriod, and triggersDone_
        // carries across calls.
        const u64 at = options_.startTime + (triggersDone_ + 1) * options_.triggerPeriod;
        if (at >= t) {
            return;
        }
        flushEvents(out);
        // Values cycle through triggerValues in order.
        const i16 value = options_.triggerValues[triggersDone_ % options_.triggerValues.size()];
        const EventTriggerIn trigger(options_.triggerChannel, value, at);
        encoder_.encodeTrigger(trigger, out.bytes);
        out.triggers.push_back(trigger);
        // Records how many events of this stretch precede the trigger.
        out.eventsBeforeTrigger.push_back(out.events.size());
        ++triggersDone_;
    }
}

void SyntheticEventGenerator::flushEvents(SyntheticStretch& out)
{
    if (pending_.empty()) {
        return;
    }
    encoder_.encodeEvents(pending_, out.bytes);
    out.events.insert(out.events.end(), pending_.begin(), pending_.end());
    pending_.clear();
}

void SyntheticEventGenerator::makeBurst(u64 t)
{
    const u16 width = options_.width;
    const u16 height = options_.height;
    const u64 r = random_.next();
    const u16 y = static_cast<u16>((r >> 8) % height);
    // A low byte below 228 makes noise, about 89% of bursts. Bits 8 and up pick the row, bits 24
    // and up the column, and bit 40 the polarity.
    if ((r & 0xFF) < 228) {
        // Noise: one event anywhere.
        pending_.emplace_back(static_cast<u16>((r >> 24) % width), y, static_cast<u8>((r >> 40) & 1), t);
        return;
    }
    // An edge of the moving bar: a short run of one row, the leading edge on, the trailing edge off.
    const SyntheticBar bar = syntheticBarAt(t, width);
    const bool trailing = (r >> 40) & 1;
    const u64 edge = trailing ? bar.trailing : bar.leading;
    // Runs are 4 to 16 pixels long, start at the edge and are clipped at the right border.
    const u64 length = 4 + (r >> 24) % 13;
    const u64 mask = random_.next() | 1;
    for (u64 i = 0; i < length; ++i) {
        const u64 x = edge + i;
        if (x >= width) {
            break;
        }
        // A pixel fires if its mask bit is set or a two-bit field higher up is nonzero, roughly 7
        // in 8 pixels. The first pixel always fires because the mask is odd.
        if (((mask >> i) & 1) != 0 || (mask >> (i + 20)) % 4 != 0) {
            pending_.emplace_back(static_cast<u16>(x), y, static_cast<u8>(trailing ? 0 : 1), t);
        }
    }
}

void SyntheticEventGenerator::putLeadIn(SyntheticStretch& out)
{
    // What a decoder joining here meets: vectors and events before any time, a trigger before any
    // TIME_HIGH, then the time, events before any row, and a trigger it must deliver.
    const u64 t = options_.startTime;
    // Splits startTime into the 12-bit TIME_HIGH and TIME_LOW fields, dropping bits above the
    // 24-bit wrap span.
    const u16 high = static_cast<u16>((t >> 12) & 0xFFF);
    const u16 low = static_cast<u16>(t & 0xFFF);
    // The channel goes in payload bits 8 to 11 and the trigger value 1 in the low bits. Channels
    // up to 15 fit within the 12-bit payload.
    const u16 channel = static_cast<u16>(options_.triggerChannel << 8);
    for (u16 w : {word(VectBaseX, 100), word(Vect12, 0xFFF), word(AddrX, 5), word(ExtTrigger, channel | 1),
             word(TimeLow, low), word(TimeHigh, high), word(TimeLow, low), word(AddrX, 7), word(Vect8, 0xFF),
             word(ExtTrigger, channel | 1)}) {
        putWord(out.bytes, w);
    }
    // Only the final trigger word is recorded, at startTime with value 1, and no events are
    // listed, so zero events precede it.
    out.triggers.emplace_back(options_.triggerChannel, 1, t);
    out.eventsBeforeTrigger.push_back(0);
}

} // namespace tavrion
