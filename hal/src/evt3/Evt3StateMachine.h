#pragma once

#include <algorithm>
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

// Where the candidate events of eight lanes go, in bytes: for a mask of the lanes kept, entry i
// is 16 x the kept lanes below lane i, and entry 8 is 16 x all kept lanes.
inline constexpr auto kKeptOffsets = [] {
    std::array<std::array<u8, 16>, 256> table{};
    for (unsigned mask = 0; mask < table.size(); ++mask) {
        for (unsigned lane = 0; lane <= 8; ++lane) {
            table[mask][lane] = static_cast<u8>(sizeof(Event2D) * std::popcount(mask & ((1u << lane) - 1)));
        }
    }
    return table;
}();

// Room the delivering fast path keeps free in a sink's buffer: the candidate events one word
// writes at most (twelve), rounded up.
inline constexpr size_t kWordRoom = 16;

inline u16 wordAt(const u8* p)
{
    return static_cast<u16>(p[0] | (p[1] << 8));
}

// Sinks: event(x, y, p, t), vector(baseX, mask, y, p, t) and trigger(id, value, t) for the
// word-by-word path. A sink with kDelivers also takes events in bulk in the fast path, which
// writes from slot() on through its own pointer, never within kWordRoom of bufferEnd(), and
// hands back with commit(end) and flush(time); a sink without adds counts (add).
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

    // addressPart: x in bits 15-0, y in 31-16, polarity in 39-32, the first eight bytes of an Event2D.
    static void store(Event2D* at, u64 addressPart, u64 t)
    {
        std::memcpy(reinterpret_cast<u8*>(at), &addressPart, sizeof(addressPart));
        std::memcpy(reinterpret_cast<u8*>(at) + offsetof(Event2D, timestamp), &t, sizeof(t));
    }

    // x (bits 10-0) and polarity (bit 11) of a payload, placed as in an Event2D.
    static u64 ownAddress(u32 payload) { return (payload & 0x7FF) | (u64{payload >> 11} << 32); }

    // The delivering path's state, in locals; `row` is y placed as in an Event2D, `vectBase` the
    // vector base x and polarity likewise, and `out` the next free slot of the sink's buffer.
    // `full` is where less than kWordRoom is left: kept here, because the candidates' stores may
    // alias anything and would make the sink's fields reloaded.
    struct Cursor {
        u64 time;
        u64 periodStart;
        u64 row;
        u64 vectBase;
        Event2D* out;
        const Event2D* full;
    };

    static void ensureRoom(Cursor& c, Sink& sink)
    {
        if (c.out > c.full) [[unlikely]] {
            sink.commit(c.out);
            sink.flush(c.time);
            c.out = sink.slot();
        }
    }

    // One word in step, delivering.
    static void deliverWord(Cursor& c, Evt3State& s, u32 w, u16 triggerValueMask, Sink& sink)
    {
        const u32 payload = w & 0xFFFu;
        switch (w >> 12) {
        case AddrY:
            c.row = u64{payload & 0x7FF} << 16;
            break;
        case AddrX:
            store(c.out, ownAddress(payload) | c.row, c.time);
            ++c.out;
            break;
        case VectBaseX:
            c.vectBase = ownAddress(payload);
            break;
        case Vect12:
            c.out = writeVector<12>(c.out, c.vectBase | c.row, payload, c.time);
            c.vectBase = advanceBase(c.vectBase, 12);
            break;
        case Vect8:
            c.out = writeVector<8>(c.out, c.vectBase | c.row, payload & 0xFF, c.time);
            c.vectBase = advanceBase(c.vectBase, 8);
            break;
        case TimeLow:
            c.time = std::max(c.time, c.periodStart + payload);
            break;
        case TimeHigh:
        case ExtTrigger:
            sink.commit(c.out);
            s.time = c.time;
            rareWord(s, static_cast<u16>(w), triggerValueMask, sink);
            c.time = s.time;
            c.periodStart = s.periodStart();
            c.out = sink.slot();
            break;
        default:
            break;
        }
    }

    // VECT_BASE_X, VECT_12 or VECT_8.
    static bool isVectorWord(u32 w) { return (w >> 12) - u32{VectBaseX} < 3; }
    // VECT_12 or VECT_8.
    static bool isVectorRunWord(u32 w) { return (w >> 12) - u32{Vect12} < 2; }

    // A VECT_BASE_X and the VECT_12 and VECT_8 words after it, from p on; the two vector types
    // are handled alike (VECT_8 writes twelve candidates too), as camera data mixes them with no
    // pattern a branch could follow.
    static const u8* deliverVectors(Cursor& c, const u8* p, const u8* end, Sink& sink)
    {
        if ((wordAt(p) >> 12) == VectBaseX) {
            c.vectBase = ownAddress(wordAt(p) & 0xFFFu);
            p += 2;
        }
        while (p != end && isVectorRunWord(wordAt(p))) {
            ensureRoom(c, sink);
            const u32 w = wordAt(p);
            const u32 type = w >> 12;
            c.out = writeVector<12>(c.out, c.vectBase | c.row, w & kVectorMask[type], c.time);
            c.vectBase = advanceBase(c.vectBase, kVectorStep[type]);
            p += 2;
        }
        return p;
    }

    // In step, delivering. Runs of words go eight at a time through plainBlock up to the first
    // vector or rare word, which are handled apart.
    static void deliverInStep(Evt3State& s, const u8* p, const u8* end, u16 triggerValueMask, Sink& sink)
    {
        Cursor c{s.time, s.periodStart(), u64{s.y} << 16, u64{s.baseX} | (u64{s.vectPolarity} << 32), sink.slot(),
            sink.bufferEnd() - kWordRoom};
#if defined(__SSE2__)
        while (end - p >= 16) {
            ensureRoom(c, sink);
            const unsigned plain = plainBlock(c, p);
            p += 2 * plain;
            if (plain < 8) {
                if (isVectorWord(wordAt(p))) {
                    p = deliverVectors(c, p, end, sink);
                } else {
                    ensureRoom(c, sink);
                    deliverWord(c, s, wordAt(p), triggerValueMask, sink);
                    p += 2;
                }
            }
        }
#endif
        for (; p != end; p += 2) {
            ensureRoom(c, sink);
            deliverWord(c, s, wordAt(p), triggerValueMask, sink);
        }
        sink.commit(c.out);
        s.time = c.time;
        s.y = static_cast<u16>(c.row >> 16);
        s.baseX = static_cast<u16>(c.vectBase);
        s.vectPolarity = static_cast<u8>(c.vectBase >> 32);
    }

#if defined(__SSE2__)
    // The eight words at p up to the first special one (a vector or rare word): each lane's y and
    // time, then one candidate event per lane of which only an EVT_ADDR_X keeps its slot. Returns
    // the number of words handled, 0 to 8.
    static unsigned plainBlock(Cursor& c, const u8* p)
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i type = _mm_srli_epi16(w, 12);
        const __m128i payload = _mm_and_si128(w, _mm_set1_epi16(0x0FFF));
        const auto is = [&](WordType t) { return _mm_cmpeq_epi16(type, _mm_set1_epi16(static_cast<short>(t))); };
        const __m128i vectorWord = _mm_and_si128(_mm_cmpgt_epi16(type, _mm_set1_epi16(VectBaseX - 1)),
            _mm_cmpgt_epi16(_mm_set1_epi16(Vect8 + 1), type));
        // TIME_HIGH and EXT_TRIGGER: 8 and 10, the types that are 10 with bit 1 set.
        const __m128i rare = _mm_cmpeq_epi16(_mm_or_si128(type, _mm_set1_epi16(2)), _mm_set1_epi16(ExtTrigger));
        const __m128i special = _mm_or_si128(vectorWord, rare);
        const unsigned specialBits = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(special, zero)));
        const unsigned plain = static_cast<unsigned>(std::countr_zero(specialBits | 0x100u));

        // Per lane, the last EVT_ADDR_Y so far (tagged with its lane, so that later lanes outrank
        // earlier ones) and the highest TIME_LOW + 1 so far: prefix maxima of the block alone, so
        // that they wait for nothing of the block before.
        const __m128i laneTag = _mm_setr_epi16(1 << 11, 2 << 11, 3 << 11, 4 << 11, 5 << 11, 6 << 11, 7 << 11, 8 << 11);
        const __m128i x = _mm_and_si128(payload, _mm_set1_epi16(0x7FF));
        const __m128i rowKey = prefixMax(_mm_and_si128(is(AddrY), _mm_or_si128(x, laneTag)));
        const __m128i lowKey = prefixMax(_mm_and_si128(is(TimeLow), _mm_add_epi16(payload, _mm_set1_epi16(1))));
        // Slot 7 + i holds the key after lane i - 1, slot 7 none; 0 means none seen.
        alignas(16) u16 rowKeys[16];
        alignas(16) u16 lowKeys[16];
        rowKeys[7] = 0;
        lowKeys[7] = 0;
        _mm_store_si128(reinterpret_cast<__m128i*>(rowKeys + 8), rowKey);
        _mm_store_si128(reinterpret_cast<__m128i*>(lowKeys + 8), lowKey);

        // The lanes' y: the row before the block ranks below every tagged key.
        const __m128i y = _mm_and_si128(_mm_max_epi16(rowKey, _mm_set1_epi16(static_cast<short>(c.row >> 16))),
            _mm_set1_epi16(0x7FF));
        // The lanes' time, relative to `base` (the time never lies below its period's start): a
        // time 4096 or more past the period start no TIME_LOW of the period can raise.
        const u64 base = c.time - c.periodStart >= 4096 ? c.time - 4096 : c.periodStart;
        const u16 before = static_cast<u16>(c.time - base);
        const __m128i rel = _mm_sub_epi16(_mm_max_epi16(lowKey, _mm_set1_epi16(static_cast<short>(before + 1))),
            _mm_set1_epi16(1));

        // Candidates: x|y as 32 bits, polarity as 32 bits, time as 64 bits.
        const __m128i polarity = _mm_srli_epi16(payload, 11);
        const __m128i baseTime = _mm_set1_epi64x(static_cast<long long>(base));
        const __m128i xyLow = _mm_unpacklo_epi16(x, y);
        const __m128i xyHigh = _mm_unpackhi_epi16(x, y);
        const __m128i polarityLow = _mm_unpacklo_epi16(polarity, zero);
        const __m128i polarityHigh = _mm_unpackhi_epi16(polarity, zero);
        const __m128i relLow = _mm_unpacklo_epi16(rel, zero);
        const __m128i relHigh = _mm_unpackhi_epi16(rel, zero);
        const __m128i address[4] = {_mm_unpacklo_epi32(xyLow, polarityLow), _mm_unpackhi_epi32(xyLow, polarityLow),
            _mm_unpacklo_epi32(xyHigh, polarityHigh), _mm_unpackhi_epi32(xyHigh, polarityHigh)};
        const __m128i time[4] = {_mm_add_epi64(_mm_unpacklo_epi32(relLow, zero), baseTime),
            _mm_add_epi64(_mm_unpackhi_epi32(relLow, zero), baseTime),
            _mm_add_epi64(_mm_unpacklo_epi32(relHigh, zero), baseTime),
            _mm_add_epi64(_mm_unpackhi_epi32(relHigh, zero), baseTime)};
        // Lanes from the first special word on keep nothing: their candidates land where the next
        // event goes and are overwritten.
        const unsigned keep = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(is(AddrX), zero))) &
            ((1u << plain) - 1);
        u8* out = reinterpret_cast<u8*>(c.out);
        const u8* offsets = kKeptOffsets[keep].data();
        for (unsigned pair = 0; pair < 4; ++pair) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + offsets[2 * pair]),
                _mm_unpacklo_epi64(address[pair], time[pair]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + offsets[2 * pair + 1]),
                _mm_unpackhi_epi64(address[pair], time[pair]));
        }
        c.out = reinterpret_cast<Event2D*>(out + offsets[8]);
        const u16 lastRow = rowKeys[7 + plain];
        c.row = lastRow != 0 ? u64{lastRow & 0x7FFu} << 16 : c.row;
        c.time = std::max(c.time + 1, c.periodStart + lowKeys[7 + plain]) - 1;
        return plain;
    }

    // Each lane the maximum of itself and the lanes before it.
    static __m128i prefixMax(__m128i v)
    {
        v = _mm_max_epi16(v, _mm_slli_si128(v, 2));
        v = _mm_max_epi16(v, _mm_slli_si128(v, 4));
        return _mm_max_epi16(v, _mm_slli_si128(v, 8));
    }
#endif

    // The vector base x moves on at 16 bits, apart from the polarity beside it.
    static u64 advanceBase(u64 base, u32 step) { return (base & ~u64{0xFFFF}) | ((base + step) & 0xFFFF); }

    // Writes a vector word's N candidate events (`first` is the address of the one at base x), of
    // which the mask keeps its own; returns the end of the kept ones.
    template <u32 N>
    static Event2D* writeVector(Event2D* out, u64 first, u32 mask, u64 time)
    {
        if ((first & 0xFFFF) > 0xFFFF - N) [[unlikely]] { // x wraps at 16 bits inside this vector
            for (u32 i = 0; i < N; ++i) {
                store(out, (first & ~u64{0xFFFF}) | ((first + i) & 0xFFFF), time);
                out += (mask >> i) & 1;
            }
            return out;
        }
#if defined(__SSE2__)
        // Candidate i goes to the slot after the kept ones below it: eight lanes, then four.
        const u8* low = kKeptOffsets[mask & 0xFF].data();
        u8* at = reinterpret_cast<u8*>(out);
        __m128i candidate = _mm_set_epi64x(static_cast<long long>(time), static_cast<long long>(first));
        const __m128i nextX = _mm_set_epi64x(0, 1);
        for (u32 i = 0; i < 8; ++i) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + low[i]), candidate);
            candidate = _mm_add_epi64(candidate, nextX);
        }
        at += low[8];
        if constexpr (N == 12) {
            const u8* high = kKeptOffsets[mask >> 8].data();
            for (u32 i = 0; i < 4; ++i) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at + high[i]), candidate);
                candidate = _mm_add_epi64(candidate, nextX);
            }
            at += high[4];
        }
        return reinterpret_cast<Event2D*>(at);
#else
        for (u32 i = 0; i < N; ++i) {
            store(out, first + i, time);
            out += (mask >> i) & 1;
        }
        return out;
#endif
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
