#pragma once

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "evt3/Evt3Words.h"
#include "tavrion/Event2D.h"
#include "tavrion/Types.h"

namespace tavrion::evt3 {

// The decoding state of one EVT 3.0 stream. Every decoder operation runs the same machine and
// differs only in the sink that receives what it yields.
struct Evt3State {
    u64 wrapBase = 0; // wraps x 2^24
    u32 high = 0;     // TIME_HIGH, 12 bits
    u64 time = 0;     // highest stream time since the last reset: what outputs carry
    u16 y = 0;
    u16 baseX = 0;
    u8 vectPolarity = 0;
    bool highSeen = false; // the start-up wait ends with a TIME_HIGH ...
    bool ySeen = false;    // ... and, for events, an EVT_ADDR_Y
    bool halfHeld = false;
    u8 halfByte = 0;

    void reset(u64 t)
    {
        wrapBase = t & ~(kWrapPeriod - 1);
        high = static_cast<u32>((t >> 12) & 0xFFF);
        time = t;
        highSeen = true;
        ySeen = true;
        halfHeld = false;
    }

    bool inStep() const { return highSeen && ySeen; }
    u64 periodStart() const { return wrapBase + (u64{high} << 12); }
};

// Per word type: the payload bits that are a vector mask, how far the vector base moves, and
// whether the word is one event by itself.
inline constexpr std::array<u16, 16> kVectorMask = {0, 0, 0, 0, 0xFFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
inline constexpr std::array<u16, 16> kVectorStep = {0, 0, 0, 0, 12, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
inline constexpr std::array<u8, 16> kSingleEvent = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
inline constexpr std::array<u8, 4096> kPopCount12 = [] {
    std::array<u8, 4096> table{};
    for (unsigned i = 0; i < table.size(); ++i) {
        table[i] = static_cast<u8>(std::popcount(i));
    }
    return table;
}();

inline u16 wordAt(const u8* p)
{
    return static_cast<u16>(p[0] | (p[1] << 8));
}

// Sinks: event(x, y, p, t), vector(baseX, mask, y, p, t) and trigger(id, value, t) for the
// word-by-word path. A sink with kDelivers also takes events in bulk in the fast path (slot,
// advance, nearlyFull, flush); one without adds counts (add).
template <class Sink>
class Evt3StateMachine {
public:
    // triggerValueMask: the EXT_TRIGGER bits that carry the edge value.
    static void run(Evt3State& state, const u8* first, const u8* last, u16 triggerValueMask, Sink& sink)
    {
        if (first >= last) {
            return;
        }
        Evt3State s = state;
        if (s.halfHeld) {
            s.halfHeld = false;
            step(s, static_cast<u16>(s.halfByte | (*first << 8)), triggerValueMask, sink);
            ++first;
        }
        const u8* wordsEnd = first + ((last - first) & ~std::ptrdiff_t{1});
        // Word by word until in step (and for a few words, as seeks call): from there on the fast
        // path, which assumes it.
        const bool few = wordsEnd - first < 32;
        for (; first != wordsEnd && (few || !s.inStep()); first += 2) {
            step(s, wordAt(first), triggerValueMask, sink);
        }
        if (first != wordsEnd) {
            if constexpr (Sink::kDelivers) {
                deliverInStep(s, first, wordsEnd, triggerValueMask, sink);
            } else {
                countInStep(s, first, wordsEnd, triggerValueMask, sink);
            }
        }
        if (wordsEnd != last) {
            s.halfHeld = true;
            s.halfByte = *wordsEnd;
        }
        state = s;
    }

private:
    static void raiseTime(Evt3State& s, u64 t)
    {
        if (t > s.time) {
            s.time = t;
        }
    }

    static void timeHigh(Evt3State& s, u32 high)
    {
        // Only a drop of more than half the range is a wrap; smaller steps back are glitches the
        // time follows, and jumps forward (a paused sensor clock) are taken as they come.
        if (high + kHalfHighRange < s.high) {
            s.wrapBase += kWrapPeriod;
        }
        s.high = high;
        s.highSeen = true;
        // The new period starts at low part 0: the old low part would put the time up to
        // 4095 us ahead until the next TIME_LOW.
        raiseTime(s, s.periodStart());
    }

    static i16 triggerValue(u16 w, u16 mask) { return static_cast<i16>(w & mask); }
    static i16 triggerChannel(u16 w) { return static_cast<i16>((w >> 8) & 0xF); }

    // The reference path: one word, exactly as the format describes it.
    static void step(Evt3State& s, u16 w, u16 triggerValueMask, Sink& sink)
    {
        switch (w >> 12) {
        case AddrY:
            s.y = w & 0x7FF;
            s.ySeen = true;
            break;
        case AddrX:
            if (s.inStep()) {
                sink.event(static_cast<u16>(w & 0x7FF), s.y, static_cast<u8>((w >> 11) & 1), s.time);
            }
            break;
        case VectBaseX:
            s.baseX = w & 0x7FF;
            s.vectPolarity = static_cast<u8>((w >> 11) & 1);
            break;
        case Vect12:
        case Vect8: {
            const u32 mask = w & kVectorMask[w >> 12];
            if (s.inStep() && mask != 0) {
                sink.vector(s.baseX, mask, s.y, s.vectPolarity, s.time);
            }
            s.baseX = static_cast<u16>(s.baseX + kVectorStep[w >> 12]);
            break;
        }
        case TimeLow:
            raiseTime(s, s.periodStart() + (w & 0xFFF));
            break;
        case TimeHigh:
            timeHigh(s, w & 0xFFFu);
            break;
        case ExtTrigger:
            if (s.highSeen) {
                sink.trigger(triggerChannel(w), triggerValue(w, triggerValueMask), s.time);
            }
            break;
        default: // OTHERS, CONTINUED_4, CONTINUED_12 and reserved types carry nothing we use
            break;
        }
    }

    // TIME_HIGH and EXT_TRIGGER are rare; the fast paths hand them here.
    static void rareWord(Evt3State& s, u16 w, u16 triggerValueMask, Sink& sink)
    {
        if ((w >> 12) == TimeHigh) {
            timeHigh(s, w & 0xFFFu);
        } else {
            sink.trigger(triggerChannel(w), triggerValue(w, triggerValueMask), s.time);
        }
    }

    // max(time, t) when `apply`, else time; in arithmetic, because a branch here would be
    // mispredicted at about every TIME_LOW.
    static u64 raisedBranchless(u64 time, u64 t, bool apply)
    {
        const u64 raise = u64{0} - static_cast<u64>(apply & (t > time));
        return time + ((t - time) & raise);
    }

    static bool isRare(u32 type) { return type == TimeHigh || type == ExtTrigger; }

    static void store(Event2D* at, u64 addressPart, u64 t)
    {
        std::memcpy(reinterpret_cast<u8*>(at), &addressPart, sizeof(addressPart));
        std::memcpy(reinterpret_cast<u8*>(at) + offsetof(Event2D, timestamp), &t, sizeof(t));
    }

    // x in bits 15-0, y in 31-16, polarity in 39-32: the first eight bytes of an Event2D.
    static u64 address(u32 x, u32 y, u32 polarity) { return u64{x} | (u64{y} << 16) | (u64{polarity} << 32); }

    // In step, delivering: state in locals, vectors written as twelve candidate events of which
    // the mask keeps its own.
    static void deliverInStep(Evt3State& s, const u8* p, const u8* end, u16 triggerValueMask, Sink& sink)
    {
        u64 time = s.time;
        u64 periodStart = s.periodStart();
        u32 y = s.y;
        u32 baseX = s.baseX;
        u32 polarity = s.vectPolarity;
        for (; p != end; p += 2) {
            const u16 w = wordAt(p);
            const u32 payload = w & 0xFFFu;
            switch (w >> 12) {
            case AddrY:
                y = payload & 0x7FF;
                break;
            case AddrX:
                if (sink.nearlyFull()) {
                    sink.flush(time);
                }
                store(sink.slot(), address(payload & 0x7FF, y, payload >> 11), time);
                sink.advance(1);
                break;
            case VectBaseX:
                baseX = payload & 0x7FF;
                polarity = payload >> 11;
                break;
            case Vect12:
                writeVector(sink, baseX, payload, y, polarity, time);
                baseX = (baseX + 12) & 0xFFFF;
                break;
            case Vect8:
                writeVector(sink, baseX, payload & 0xFF, y, polarity, time);
                baseX = (baseX + 8) & 0xFFFF;
                break;
            case TimeLow: {
                const u64 t = periodStart + payload;
                time = t > time ? t : time;
                break;
            }
            case TimeHigh:
            case ExtTrigger:
                s.time = time;
                rareWord(s, w, triggerValueMask, sink);
                time = s.time;
                periodStart = s.periodStart();
                break;
            default:
                break;
            }
        }
        s.time = time;
        s.y = static_cast<u16>(y);
        s.baseX = static_cast<u16>(baseX);
        s.vectPolarity = static_cast<u8>(polarity);
    }

    static void writeVector(Sink& sink, u32 baseX, u32 mask, u32 y, u32 polarity, u64 time)
    {
        if (sink.nearlyFull()) {
            sink.flush(time);
        }
        Event2D* out = sink.slot();
        size_t n = 0;
        if (baseX <= 0xFFFF - 12) {
            const u64 first = address(baseX, y, polarity);
            for (u32 i = 0; i < 12; ++i) {
                store(out + n, first + i, time);
                n += (mask >> i) & 1;
            }
        } else { // x wraps at 16 bits inside this vector
            for (u32 i = 0; i < 12; ++i) {
                store(out + n, address((baseX + i) & 0xFFFF, y, polarity), time);
                n += (mask >> i) & 1;
            }
        }
        sink.advance(n);
    }

    // In step, counting: only time and counts per word; the address state is recovered after.
    static void countInStep(Evt3State& s, const u8* begin, const u8* end, u16 triggerValueMask, Sink& sink)
    {
        u64 count = 0;
        const u8* p = begin;
#if defined(__SSE2__)
        p = countBlocks(s, p, end, triggerValueMask, sink, count);
#endif
        count += countWords(s, p, end, triggerValueMask, sink);
        sink.add(count);
        recoverAddresses(s, begin, end);
    }

    static u64 countWords(Evt3State& s, const u8* p, const u8* end, u16 triggerValueMask, Sink& sink)
    {
        u64 time = s.time;
        u64 periodStart = s.periodStart();
        u64 count = 0;
        for (; p != end; p += 2) {
            const u16 w = wordAt(p);
            const u32 type = w >> 12;
            const u32 payload = w & 0xFFFu;
            count += kSingleEvent[type] + kPopCount12[payload & kVectorMask[type]];
            time = raisedBranchless(time, periodStart + payload, type == TimeLow);
            if (isRare(type)) [[unlikely]] {
                s.time = time;
                rareWord(s, w, triggerValueMask, sink);
                time = s.time;
                periodStart = s.periodStart();
            }
        }
        s.time = time;
        return count;
    }

#if defined(__SSE2__)
    // Eight words at a time: counts per lane, and per TIME_HIGH period the highest TIME_LOW + 1
    // (all candidates of a period share its start, so their maximum is what the time reaches).
    // Blocks holding a TIME_HIGH or EXT_TRIGGER go word by word.
    static const u8* countBlocks(Evt3State& s, const u8* p, const u8* end, u16 triggerValueMask, Sink& sink, u64& count)
    {
        const __m128i lowBits = _mm_set1_epi16(0x0FFF);
        const __m128i byteBits = _mm_set1_epi16(0x00FF);
        const __m128i one = _mm_set1_epi16(1);
        __m128i counts = _mm_setzero_si128();
        __m128i highestLow = _mm_setzero_si128();
        unsigned blocks = 0;
        auto foldCounts = [&] {
            const __m128i pairs = _mm_madd_epi16(counts, one);
            alignas(16) i32 lanes[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), pairs);
            count += static_cast<u64>(lanes[0]) + static_cast<u64>(lanes[1]) + static_cast<u64>(lanes[2]) +
                static_cast<u64>(lanes[3]);
            counts = _mm_setzero_si128();
            blocks = 0;
        };
        auto foldTime = [&] {
            __m128i m = _mm_max_epi16(highestLow, _mm_srli_si128(highestLow, 8));
            m = _mm_max_epi16(m, _mm_srli_si128(m, 4));
            m = _mm_max_epi16(m, _mm_srli_si128(m, 2));
            const u32 low = static_cast<u32>(_mm_cvtsi128_si32(m) & 0xFFFF);
            if (low != 0) {
                raiseTime(s, s.periodStart() + low - 1);
            }
            highestLow = _mm_setzero_si128();
        };
        for (; end - p >= 16; p += 16) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i type = _mm_srli_epi16(w, 12);
            const __m128i rare = _mm_or_si128(_mm_cmpeq_epi16(type, _mm_set1_epi16(TimeHigh)),
                _mm_cmpeq_epi16(type, _mm_set1_epi16(ExtTrigger)));
            if (_mm_movemask_epi8(rare) != 0) [[unlikely]] {
                foldTime();
                count += countWords(s, p, p + 16, triggerValueMask, sink);
                continue;
            }
            const __m128i payload = _mm_and_si128(w, lowBits);
            const __m128i isX = _mm_cmpeq_epi16(type, _mm_set1_epi16(AddrX));
            const __m128i mask = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi16(type, _mm_set1_epi16(Vect12)), payload),
                _mm_and_si128(_mm_cmpeq_epi16(type, _mm_set1_epi16(Vect8)), _mm_and_si128(payload, byteBits)));
            __m128i v = _mm_sub_epi16(mask, _mm_and_si128(_mm_srli_epi16(mask, 1), _mm_set1_epi16(0x5555)));
            v = _mm_add_epi16(_mm_and_si128(v, _mm_set1_epi16(0x3333)),
                _mm_and_si128(_mm_srli_epi16(v, 2), _mm_set1_epi16(0x3333)));
            v = _mm_and_si128(_mm_add_epi16(v, _mm_srli_epi16(v, 4)), _mm_set1_epi16(0x0F0F));
            v = _mm_and_si128(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), _mm_set1_epi16(0x001F));
            counts = _mm_add_epi16(counts, _mm_sub_epi16(v, isX)); // isX is -1 in its lanes
            const __m128i isLow = _mm_cmpeq_epi16(type, _mm_set1_epi16(TimeLow));
            highestLow = _mm_max_epi16(highestLow, _mm_and_si128(isLow, _mm_add_epi16(payload, one)));
            if (++blocks == 2048) { // lanes hold at most 12 per block: no 16-bit overflow
                foldCounts();
            }
        }
        foldTime();
        foldCounts();
        return p;
    }
#endif

    // The last EVT_ADDR_Y and VECT_BASE_X of [begin, end), and the vector steps after the latter.
    static void recoverAddresses(Evt3State& s, const u8* begin, const u8* end)
    {
        bool rowFound = false;
        bool baseFound = false;
        u32 steps = 0;
        for (const u8* p = end; p != begin && !(rowFound && baseFound);) {
            p -= 2;
            const u16 w = wordAt(p);
            const u32 type = w >> 12;
            if (!rowFound && type == AddrY) {
                s.y = w & 0x7FF;
                rowFound = true;
            }
            if (!baseFound) {
                if (type == VectBaseX) {
                    s.baseX = w & 0x7FF;
                    s.vectPolarity = static_cast<u8>((w >> 11) & 1);
                    baseFound = true;
                } else {
                    steps += kVectorStep[type];
                }
            }
        }
        s.baseX = static_cast<u16>(s.baseX + steps);
    }
};

// Counts what decode would deliver.
struct CountingSink {
    static constexpr bool kDelivers = false;
    u64 count = 0;
    void event(u16, u16, u8, u64) { ++count; }
    void vector(u16, u32 mask, u16, u8, u64) { count += static_cast<u64>(std::popcount(mask)); }
    void trigger(i16, i16, u64) {}
    void add(u64 n) { count += n; }
};

// Follows the stream and keeps nothing.
struct ScanningSink {
    static constexpr bool kDelivers = false;
    void event(u16, u16, u8, u64) {}
    void vector(u16, u32, u16, u8, u64) {}
    void trigger(i16, i16, u64) {}
    void add(u64) {}
};

} // namespace tavrion::evt3
