#include "tavrion/ReplaySource.h"

#include <stdexcept>

#include "tavrion/DecoderFactory.h"
#include "tavrion/RawEventStreamFormat.h"

namespace tavrion::sim {

namespace {

constexpr u16 kTypeTimeHigh = 0x8;

u16 wordAt(const std::vector<u8>& bytes, size_t i)
{
    return static_cast<u16>(bytes[i] | (bytes[i + 1] << 8));
}

} // namespace

ReplaySource::ReplaySource(std::vector<u8> bytes, u64 events, u64 duration)
    : bytes_(std::move(bytes)), events_(events), duration_(duration)
{
    if (duration_ == 0 || duration_ % 4096 != 0 || bytes_.size() % 2 != 0) {
        throw std::invalid_argument("ReplaySource: the stretch must last a whole number of time steps");
    }
    for (size_t i = 0; i + 1 < bytes_.size(); i += 2) {
        const u16 w = wordAt(bytes_, i);
        if ((w >> 12) == kTypeTimeHigh) {
            steps_.push_back({i, static_cast<u64>(w & 0xFFF) << 12, 0});
        }
    }
    auto decoder = DecoderFactory::createUniqueDecoder(RawEventStreamFormat("EVT3;height=720;width=1280"));
    decoder->resetTimestamp(0);
    u64 total = 0;
    for (size_t k = 0; k < steps_.size(); ++k) {
        const size_t end = k + 1 < steps_.size() ? steps_[k + 1].offset : bytes_.size();
        steps_[k].events = decoder->countEvents(bytes_.data() + steps_[k].offset, bytes_.data() + end);
        total += steps_[k].events;
    }
    if (total != events_) {
        throw std::invalid_argument("ReplaySource: the stretch does not hold the events it claims");
    }
    if (steps_.empty() || steps_.front().offset != 0) {
        throw std::invalid_argument("ReplaySource: the stretch must begin with a TIME_HIGH word");
    }
}

void ReplaySource::produce(u64, u64 toUs, const SensorOutputState&, std::vector<u8>& out, EmissionTruth& truth)
{
    if (!started_) {
        started_ = true;
        base_ = (toUs + 4095) & ~u64{4095};
    }
    while (true) {
        if (nextStep_ == steps_.size()) {
            base_ += duration_;
            nextStep_ = 0;
        }
        const Step& step = steps_[nextStep_];
        if (base_ + step.time > toUs) {
            return;
        }
        const size_t end = nextStep_ + 1 < steps_.size() ? steps_[nextStep_ + 1].offset : bytes_.size();
        const size_t at = out.size();
        out.insert(out.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(step.offset),
                   bytes_.begin() + static_cast<std::ptrdiff_t>(end));
        // A step holds one TIME_HIGH, its first word: advance it by the repetition's start.
        const u16 w = wordAt(out, at);
        const u16 patched = static_cast<u16>((w & 0xF000) | (((w & 0xFFF) + (base_ >> 12)) & 0xFFF));
        out[at] = static_cast<u8>(patched);
        out[at + 1] = static_cast<u8>(patched >> 8);
        truth.addEvents(step.events, base_ + step.time);
        ++nextStep_;
    }
}

} // namespace tavrion::sim
