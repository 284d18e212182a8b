#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "tavrion/SimulatedRegisterFile.h"
#include "tavrion/Types.h"

namespace tavrion::sim {

// One trigger edge on the combined camera's input: 1 rising, 0 falling, 2 sync.
struct FusionEdge {
    u64 time = 0;
    i16 value = 0;
};

// A frame the sensor has finished, due for delivery at `deliveryUs`.
struct FusionFrameDue {
    u64 counter = 0;
    u64 edgeUs = 0;
    u64 deliveryUs = 0;
};

// The frame schedule of the combined camera, shared by its event side (the trigger edges) and its
// frame side (the frames), so that both follow one device clock. The schedule starts when the frame
// output turns on (aps_ctrl 1 and the host reading frames) and ends when it turns off.
//
// With s0 the start (a margin after the output turned on): a priming rising edge at s0 + PrimingDelay; frame k exposes from
// s0 + FirstExposure + k * period for the exposure time, its rising edge ends the exposure, the
// falling and the sync edge follow, and the frame is delivered half a period after its rising edge.
class FusionTiming {
public:
    static constexpr u64 StartMarginUs = 10000;
    static constexpr u64 PrimingDelayUs = 2000;
    static constexpr u64 FirstExposureUs = 4000;
    static constexpr u64 FallingAfterUs = 500;
    static constexpr u64 SyncAfterUs = 1000;

    explicit FusionTiming(std::shared_ptr<SimulatedRegisterFile> registers);

    void setFrameRate(double framesPerSecond);
    double frameRate() const;
    u64 periodUs() const;

    void setFrameStreamAttached(bool attached);
    // The registers and the host let the frame sensor run.
    bool frameOutputOn() const;

    // Event side: the edges in (fromUs, toUs], in time order. Starts or ends the schedule as the
    // frame output says.
    void collectEdges(u64 fromUs, u64 toUs, std::vector<FusionEdge>& out);
    // Frame side: the next frame whose delivery time is at or before nowUs; nothing when none is due.
    std::optional<FusionFrameDue> takeDueFrame(u64 nowUs);
    // Delivery time of the next frame, when the schedule runs.
    std::optional<u64> nextDeliveryUs();

    // Fault switches.
    void dropRisingEdges(unsigned count);
    void setEdgesOff(bool off);
    void dropFrames(unsigned count);
    bool takeFrameDrop();
    void setFramesOff(bool off);
    bool framesOff() const;

private:
    struct Frame {
        u64 counter;
        u64 edgeUs;
    };
    void followOutputLocked(u64 nowUs);
    const Frame& frameLocked(u64 index);
    u64 exposureUsLocked() const;
    bool outputOnLocked() const;

    std::shared_ptr<SimulatedRegisterFile> registers_;
    mutable std::mutex mutex_;
    double frameRate_ = 30.0;
    bool attached_ = false;
    std::optional<u64> start_;
    u64 firstIndex_ = 0;         // index of frames_.front()
    std::deque<Frame> frames_;   // computed frames from firstIndex_ on
    u64 nextEdgeFrame_ = 0;      // first frame whose edges are not emitted yet
    u64 edgesDoneUs_ = 0;        // edges up to this time are handled
    u64 nextDeliveryFrame_ = 0;  // first frame not delivered yet
    u64 counter_ = 0;            // frames scheduled over the device's life
    unsigned risingDrops_ = 0;
    bool edgesOff_ = false;
    unsigned frameDrops_ = 0;
    bool framesOff_ = false;
};

} // namespace tavrion::sim
