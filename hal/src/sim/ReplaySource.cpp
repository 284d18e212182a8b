/*
 * Replays a recorded EVT3 stretch in an endless loop, each repetition shifted forward by the
 * stretch's duration. The constructor splits the bytes into slices at each TIME_HIGH word and at
 * each TIME_LOW word that changes the time. It also checks that the stretch starts with TIME_HIGH,
 * never runs backwards and holds the claimed number of events. produce emits whole slices whose
 * shifted time is at or before toUs, rewrites each emitted TIME_HIGH by the repetition's base, and
 * records in lastMarks_ where each slice landed in the output and at what time.
 */
#include "tavrion/ReplaySource.h"

#include <stdexcept>

#include "tavrion/DecoderFactory.h"
#include "tavrion/RawEventStreamFormat.h"

namespace tavrion::sim {

namespace {

// Word types, compared with the top four bits of each 16-bit word.
constexpr u16 kTypeTimeHigh = 0x8;
constexpr u16 kTypeTimeLow = 0x6;

// Little-endian 16-bit word at byte i; the caller keeps i + 1 in range.
u16 wordAt(const std::vector<u8>& bytes, size_t i)
{
    return static_cast<u16>(bytes[i] | (bytes[i + 1] << 8));
}

} // namespace

ReplaySource::ReplaySource(std::vector<u8> bytes, u64 events, u64 duration)
    : bytes_(std::move(bytes)), events_(events), duration_(duration)
{
    // A duration that is a positive multiple of 4096 keeps every repetition's base a whole number
    // of TIME_HIGH steps, so adding base_ >> 12 shifts times exactly. An odd byte count would
    // leave half a word.
    if (duration_ == 0 || duration_ % 4096 != 0 || bytes_.size() % 2 != 0) {
        throw std::invalid_argument("ReplaySource: the stretch must last a whole number of time steps");
    }
    u64 high = 0;
    for (size_t i = 0; i + 1 < bytes_.size(); i += 2) {
        const u16 w = wordAt(bytes_, i);
        const u16 type = static_cast<u16>(w >> 12);
        if (type == kTypeTimeHigh) {
            // A TIME_HIGH sets time bits 12 and up and always opens a slice, flagged so that
            // skipTo can resume only at such a point.
            high = static_cast<u64>(w & 0xFFF) << 12;
            slices_.push_back({i, high, 0, true});
        } else if (type == kTypeTimeLow && !slices_.empty()) {
            const u64 time = high | (w & 0xFFF);
            // Only a changed time opens a slice. Example: TIME_HIGH value 0x002 then TIME_LOW
            // 0x010 gives time 8208, and a further TIME_LOW 0x010 stays in that slice.
            if (time != slices_.back().time) {
                slices_.push_back({i, time, 0, false});
            }
        }
    }
    if (slices_.empty() || slices_.front().offset != 0) {
        throw std::invalid_argument("ReplaySource: the stretch must begin with a TIME_HIGH word");
    }
    for (size_t k = 1; k < slices_.size(); ++k) {
        if (slices_[k].time < slices_[k - 1].time) {
            throw std::invalid_argument("ReplaySource: the stretch's time runs backwards");
        }
    }
    auto decoder = DecoderFactory::createUniqueDecoder(RawEventStreamFormat("EVT3;height=720;width=1280"));
    // Events are counted slice by slice from time 0, and their sum must equal the count passed in.
    decoder->resetTimestamp(0);
    u64 total = 0;
    for (size_t k = 0; k < slices_.size(); ++k) {
        const size_t end = k + 1 < slices_.size() ? slices_[k + 1].offset : bytes_.size();
        slices_[k].events = decoder->countEvents(bytes_.data() + slices_[k].offset, bytes_.data() + end);
        total += slices_[k].events;
    }
    if (total != events_) {
        throw std::invalid_argument("ReplaySource: the stretch does not hold the events it claims");
    }
}

void ReplaySource::skipTo(u64 fromUs)
{
    // Nothing to skip while the next slice is still after fromUs.
    if (base_ + slices_[nextSlice_].time > fromUs) {
        return;
    }
    // Time the device skipped (it fell behind, or did not stream) passes without events; whole
    // repetitions at once, then up to the next TIME_HIGH, so that the data carry their own time.
    if (fromUs - base_ >= 2 * duration_) {
        // Jumps whole repetitions but stops one short, leaving the loop below within the last two
        // durations. Example: duration 8192, base 0, fromUs 40000: base becomes 4 * 8192 - 8192 =
        // 24576.
        base_ += (fromUs - base_) / duration_ * duration_ - duration_;
        nextSlice_ = 0;
    }
    bool skipped = false;
    // Steps past slices at or before fromUs, then on to the next TIME_HIGH slice. This way the
    // first slice sent carries its own time high instead of leaning on a skipped one.
    while (base_ + slices_[nextSlice_].time <= fromUs || (skipped && !slices_[nextSlice_].timeHigh)) {
        skipped = true;
        if (++nextSlice_ == slices_.size()) {
            base_ += duration_;
            nextSlice_ = 0;
        }
    }
}

void ReplaySource::produce(u64 fromUs, u64 toUs, const SensorOutputState&, std::vector<u8>& out, EmissionTruth& truth)
{
    lastMarks_.clear();
    if (!started_) {
        started_ = true;
        // The first base is toUs rounded up to a multiple of 4096, e.g. 10000 gives 12288, so
        // nothing goes out on this first call.
        base_ = (toUs + 4095) & ~u64{4095};
    } else {
        skipTo(fromUs);
    }
    const size_t outStart = out.size();
    while (true) {
        if (nextSlice_ == slices_.size()) {
            base_ += duration_;
            nextSlice_ = 0;
        }
        const Slice& slice = slices_[nextSlice_];
        // The slice past toUs stays next and goes out on a later call.
        if (base_ + slice.time > toUs) {
            return;
        }
        const size_t end = nextSlice_ + 1 < slices_.size() ? slices_[nextSlice_ + 1].offset : bytes_.size();
        const size_t at = out.size();
        out.insert(out.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(slice.offset),
                   bytes_.begin() + static_cast<std::ptrdiff_t>(end));
        if (slice.timeHigh) {
            // The stretch's time words are relative to its start: advance by the repetition's start.
            const u16 w = wordAt(out, at);
            // Adds the base's time high to the 12-bit value, wrapping at 4096, and keeps the type
            // bits. Example: value 0x005 with base 8192 becomes 0x007.
            const u16 patched = static_cast<u16>((w & 0xF000) | (((w & 0xFFF) + (base_ >> 12)) & 0xFFF));
            out[at] = static_cast<u8>(patched);
            out[at + 1] = static_cast<u8>(patched >> 8);
        }
        truth.addEvents(slice.events, base_ + slice.time);
        // Offsets are relative to where this call began writing into out.
        lastMarks_.push_back({at - outStart, base_ + slice.time});
        ++nextSlice_;
    }
}

} // namespace tavrion::sim
