#include "FusionTiming.h"

#include <algorithm>
#include <cmath>

#include "tavrion/SimulatedFusionDevice.h"

namespace tavrion::sim {

namespace {

u32 blockWord(const std::vector<u8>& block)
{
    u32 value = 0;
    for (size_t i = 0; i < 4 && i < block.size(); ++i) {
        value |= static_cast<u32>(block[i]) << (8 * i);
    }
    return value;
}

} // namespace

FusionTiming::FusionTiming(std::shared_ptr<SimulatedRegisterFile> registers) : registers_(std::move(registers)) {}

void FusionTiming::setFrameRate(double framesPerSecond)
{
    std::lock_guard lock(mutex_);
    // Below 1 frame/s the schedule would stall tests; above 200 the edges of two frames would overlap.
    frameRate_ = std::isfinite(framesPerSecond) ? std::clamp(framesPerSecond, 1.0, 200.0) : 30.0;
}

double FusionTiming::frameRate() const
{
    std::lock_guard lock(mutex_);
    return frameRate_;
}

u64 FusionTiming::periodUs() const
{
    std::lock_guard lock(mutex_);
    return static_cast<u64>(std::llround(1e6 / frameRate_));
}

void FusionTiming::setFrameStreamAttached(bool attached)
{
    std::lock_guard lock(mutex_);
    attached_ = attached;
    start_.reset(); // a new host stream is a new start
}

bool FusionTiming::outputOnLocked() const
{
    return attached_ && (blockWord(registers_->peekControl(SimulatedFusionDevice::ApsControlBlock)) & 1u) != 0;
}

bool FusionTiming::frameOutputOn() const
{
    std::lock_guard lock(mutex_);
    return outputOnLocked();
}

u64 FusionTiming::exposureUsLocked() const
{
    return blockWord(registers_->peekControl(SimulatedFusionDevice::ShutterBlock)) & 0xFFFFFu;
}

void FusionTiming::followOutputLocked(u64 nowUs)
{
    if (!outputOnLocked()) {
        start_.reset();
        return;
    }
    if (start_) {
        return;
    }
    // A little ahead, so that the event side, which may lag, never starts behind the first edge.
    start_ = nowUs + StartMarginUs;
    edgesDoneUs_ = *start_;
    frames_.clear();
    firstIndex_ = 0;
    nextEdgeFrame_ = 0;
    nextDeliveryFrame_ = 0;
}

const FusionTiming::Frame& FusionTiming::frameLocked(u64 index)
{
    const u64 period = static_cast<u64>(std::llround(1e6 / frameRate_));
    while (frames_.size() <= index - firstIndex_) {
        const u64 i = firstIndex_ + frames_.size();
        // The exposure ends at least 2 ms before the next frame's could: the edges never overlap.
        const u64 exposure = std::clamp<u64>(exposureUsLocked(), 1, period - 2000);
        frames_.push_back({counter_++, *start_ + FirstExposureUs + i * period + exposure});
    }
    // Frames behind both sides are not needed again.
    const u64 keepFrom = std::min(nextEdgeFrame_, nextDeliveryFrame_);
    while (firstIndex_ < keepFrom && firstIndex_ < index) {
        frames_.pop_front();
        ++firstIndex_;
    }
    return frames_[index - firstIndex_];
}

void FusionTiming::collectEdges(u64 fromUs, u64 toUs, std::vector<FusionEdge>& out)
{
    std::lock_guard lock(mutex_);
    followOutputLocked(fromUs);
    if (!start_ || toUs <= edgesDoneUs_) {
        return;
    }
    const u64 lo = edgesDoneUs_;
    edgesDoneUs_ = toUs;
    // An edge inside time the producer skipped (it lagged) still goes out at its own time: the stream
    // has not passed it (nothing was encoded after `lo`), and the frame timing is read from the edges.
    auto put = [&](u64 t, i16 value) {
        if (t > lo && t <= toUs && !edgesOff_) {
            out.push_back({t, value});
        }
    };
    const u64 priming = *start_ + PrimingDelayUs;
    if (priming > lo && priming <= toUs) {
        put(priming, 1);
    }
    while (true) {
        const Frame frame = frameLocked(nextEdgeFrame_);
        if (frame.edgeUs > toUs) {
            break;
        }
        if (frame.edgeUs > lo) {
            if (risingDrops_ > 0 && !edgesOff_) {
                --risingDrops_;
            } else {
                put(frame.edgeUs, 1);
            }
        }
        put(frame.edgeUs + FallingAfterUs, 0);
        put(frame.edgeUs + SyncAfterUs, 2);
        if (frame.edgeUs + SyncAfterUs > toUs) {
            break; // the rest of this frame's edges come with the next stretch
        }
        ++nextEdgeFrame_;
    }
}

std::optional<FusionFrameDue> FusionTiming::takeDueFrame(u64 nowUs)
{
    std::lock_guard lock(mutex_);
    followOutputLocked(nowUs);
    if (!start_) {
        return std::nullopt;
    }
    const u64 period = static_cast<u64>(std::llround(1e6 / frameRate_));
    const Frame frame = frameLocked(nextDeliveryFrame_);
    const u64 delivery = frame.edgeUs + period / 2;
    if (delivery > nowUs) {
        return std::nullopt;
    }
    ++nextDeliveryFrame_;
    return FusionFrameDue{frame.counter, frame.edgeUs, delivery};
}

std::optional<u64> FusionTiming::nextDeliveryUs()
{
    std::lock_guard lock(mutex_);
    if (!start_) {
        return std::nullopt;
    }
    const u64 period = static_cast<u64>(std::llround(1e6 / frameRate_));
    return frameLocked(nextDeliveryFrame_).edgeUs + period / 2;
}

void FusionTiming::dropRisingEdges(unsigned count)
{
    std::lock_guard lock(mutex_);
    risingDrops_ += count;
}

void FusionTiming::setEdgesOff(bool off)
{
    std::lock_guard lock(mutex_);
    edgesOff_ = off;
}

void FusionTiming::dropFrames(unsigned count)
{
    std::lock_guard lock(mutex_);
    frameDrops_ += count;
}

bool FusionTiming::takeFrameDrop()
{
    std::lock_guard lock(mutex_);
    if (frameDrops_ == 0) {
        return false;
    }
    --frameDrops_;
    return true;
}

void FusionTiming::setFramesOff(bool off)
{
    std::lock_guard lock(mutex_);
    framesOff_ = off;
}

bool FusionTiming::framesOff() const
{
    std::lock_guard lock(mutex_);
    return framesOff_;
}

} // namespace tavrion::sim
