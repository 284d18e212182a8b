/*
 * Encodes 2D events and external triggers as 16-bit little-endian EVT 3.0 words, writing time, row
 * and base words only when they change. State kept across calls (time_, highIndex_, low_, y_) lets
 * successive batches continue one stream, whose times must never decrease. Options group same-row,
 * same-time events into vector words, insert periodic TIME_HIGH back-steps and scatter random
 * padding words seeded by paddingSeed.
 */
#include "tavrion/Evt3Encoder.h"

#include <stdexcept>
#include <string>

#include "evt3/Evt3Words.h"

namespace tavrion {

using namespace evt3;

namespace {

constexpr u16 kMaxCoordinate = 2047;

// A run continues while time, row and polarity match and x rises by 1 to 12; with steps of at most
// 12, putVectorRun never writes an empty mask between two events of a run.
bool continuesRun(const Event2D& previous, const Event2D& next)
{
    return next.timestamp == previous.timestamp && next.y == previous.y && next.polarity == previous.polarity &&
        next.x > previous.x && next.x - previous.x <= 12;
}

} // namespace

Evt3Encoder::Evt3Encoder(Evt3EncoderOptions options) : options_(options), random_(options.paddingSeed)
{
    // The bit count sets the allowed trigger value: 0 to 1 with one bit, 0 to 3 with two.
    if (options_.triggerValueBits != 1 && options_.triggerValueBits != 2) {
        throw std::invalid_argument("EXT_TRIGGER carries its edge value in 1 or 2 bits");
    }
}

void Evt3Encoder::checkTime(u64 t) const
{
    if (started_ && t < time_) {
        throw std::invalid_argument("time goes back: " + std::to_string(t) + " after " + std::to_string(time_));
    }
}

void Evt3Encoder::encodeEvents(const Event2D* first, const Event2D* last, std::vector<u8>& out)
{
    u64 previous = started_ ? time_ : 0;
    // Every event is validated before any word is written, so a refused batch leaves out and the
    // encoder's state unchanged.
    for (const Event2D* e = first; e < last; ++e) {
        if (e->x > kMaxCoordinate || e->y > kMaxCoordinate || e->polarity > 1) {
            throw std::invalid_argument("event outside the 11-bit address range or with polarity above 1");
        }
        // The very first event may have any time; after that each must not be below the previous
        // one, including the last time of an earlier call.
        if ((started_ || e != first) && e->timestamp < previous) {
            throw std::invalid_argument("events go back in time");
        }
        previous = e->timestamp;
    }
    // Reserves three bytes per event up front; time, row and padding words may still grow the
    // buffer.
    out.reserve(out.size() + static_cast<size_t>(last - first) * 3);
    for (const Event2D* e = first; e < last;) {
        moveTo(e->timestamp, out);
        putRow(e->y, out);
        const Event2D* runEnd = e + 1;
        if (options_.vectors) {
            while (runEnd < last && continuesRun(runEnd[-1], *runEnd)) {
                ++runEnd;
            }
        }
        // One or two events go as separate EVT_ADDR_X words, three or more as vector words: x =
        // 10, 11, 12 on one row become VECT_BASE_X 10 and one VECT_8 with mask 0b111.
        if (runEnd - e >= 3) {
            putVectorRun(e, runEnd, out);
        } else {
            for (; e < runEnd; ++e) {
                // Polarity rides in bit 11, above the 11-bit x.
                put(word(AddrX, static_cast<u16>(e->x | (e->polarity << 11))), out);
            }
        }
        e = runEnd;
    }
}

void Evt3Encoder::encodeTrigger(const EventTriggerIn& trigger, std::vector<u8>& out)
{
    const i16 maxValue = options_.triggerValueBits == 2 ? 3 : 1;
    if (trigger.id < 0 || trigger.id > 15 || trigger.polarity < 0 || trigger.polarity > maxValue) {
        throw std::invalid_argument("trigger channel or edge value out of range");
    }
    // Before the first item any time passes; afterwards it must not be below time_.
    checkTime(trigger.timestamp);
    moveTo(trigger.timestamp, out);
    put(word(ExtTrigger, static_cast<u16>((trigger.id << 8) | trigger.polarity)), out);
}

void Evt3Encoder::advanceTo(u64 t, std::vector<u8>& out)
{
    checkTime(t);
    // Before anything is written, advancing starts the stream as a full moveTo, writing TIME_HIGH
    // and TIME_LOW.
    if (!started_) {
        moveTo(t, out);
        return;
    }
    // Only TIME_HIGH steps are written; the low part is left to the next item, which finds low_
    // reset after any step.
    while (highIndex_ < (t >> 12)) {
        stepHigh(out);
    }
    time_ = t;
}

void Evt3Encoder::moveTo(u64 t, std::vector<u8>& out)
{
    if (!started_) {
        started_ = true;
        // Only the period index's low 12 bits fit a TIME_HIGH payload.
        highIndex_ = t >> 12;
        low_ = kNoLow;
        put(word(TimeHigh, static_cast<u16>(highIndex_ & 0xFFF)), out);
    }
    // One TIME_HIGH per 4096-tick period passed, even empty ones: from t = 0 to t = 10000 writes
    // TIME_HIGH 1 and 2, then TIME_LOW 1808.
    while (highIndex_ < (t >> 12)) {
        stepHigh(out);
    }
    const u32 low = static_cast<u32>(t & 0xFFF);
    if (low != low_) {
        low_ = low;
        put(word(TimeLow, static_cast<u16>(low)), out);
    }
    time_ = t;
}

void Evt3Encoder::stepHigh(std::vector<u8>& out)
{
    ++highIndex_;
    // Readers keep the last TIME_LOW across a TIME_HIGH: the next item needs one of its own.
    low_ = kNoLow;
    const u16 high = static_cast<u16>(highIndex_ & 0xFFF);
    put(word(TimeHigh, high), out);
    // Every backStepPeriod-th period repeats the previous high, then the current one again;
    // skipped where high is 0, as high - 1 would not fit 12 bits.
    if (options_.backStepPeriod != 0 && highIndex_ % options_.backStepPeriod == 0 && high != 0) {
        put(word(TimeHigh, static_cast<u16>(high - 1)), out);
        put(word(TimeHigh, high), out);
    }
}

void Evt3Encoder::putRow(u16 y, std::vector<u8>& out)
{
    // The row word is written on the first event and whenever y changes; a TIME_HIGH does not
    // clear it.
    if (!rowKnown_ || y != y_) {
        rowKnown_ = true;
        y_ = y;
        put(word(AddrY, y), out);
    }
}

void Evt3Encoder::putVectorRun(const Event2D* first, const Event2D* last, std::vector<u8>& out)
{
    u32 base = first->x;
    put(word(VectBaseX, static_cast<u16>(base | (first->polarity << 11))), out);
    while (first < last) {
        // An 8-bit mask is used only when the rest of the run fits in it; otherwise 12 bits, and
        // the base moves on by the width chosen.
        const bool narrow = static_cast<u32>(last[-1].x) - base < 8;
        const u32 width = narrow ? 8 : 12;
        u16 mask = 0;
        for (; first < last && first->x - base < width; ++first) {
            mask = static_cast<u16>(mask | (1u << (first->x - base)));
        }
        put(word(narrow ? Vect8 : Vect12, mask), out);
        base += width;
    }
}

void Evt3Encoder::put(u16 w, std::vector<u8>& out)
{
    out.push_back(static_cast<u8>(w & 0xFF));
    out.push_back(static_cast<u8>(w >> 8));
    // Padding follows a whole word with probability 1 in paddingPeriod, so it never splits a
    // word's two bytes.
    if (options_.paddingPeriod != 0 && random_.oneIn(options_.paddingPeriod)) {
        putPadding(out);
    }
}

void Evt3Encoder::putPadding(std::vector<u8>& out)
{
    static constexpr u16 kReservedTypes[] = {0x1, 0x9, 0xB, 0xC, 0xD};
    auto raw = [&out](u16 w) {
        out.push_back(static_cast<u8>(w & 0xFF));
        out.push_back(static_cast<u8>(w >> 8));
    };
    const u64 r = random_.next();
    const u16 payload = static_cast<u16>((r >> 8) & 0xFFF);
    if ((r & 3) == 0) {
        // One time in four, a single word of a reserved type in its top four bits; otherwise an
        // OTHERS word followed by 0 to 2 continuation words.
        raw(static_cast<u16>((kReservedTypes[(r >> 2) % 5] << 12) | payload));
        return;
    }
    raw(word(Others, payload));
    const unsigned continuations = static_cast<unsigned>((r >> 20) % 3);
    for (unsigned i = 0; i < continuations; ++i) {
        const u64 c = random_.next();
        raw(word((c & 1) ? Continued4 : Continued12, static_cast<u16>((c >> 1) & 0xFFF)));
    }
}

} // namespace tavrion
