#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "tavrion/CallbackTable.h"
#include "tavrion/EventBatcher.h"
#include "tavrion/FramePairing.h"
#include "tavrion/FusionCamera.h"
#include "tavrion/TrObjectPool.h"
#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// The device-independent engine of a combined camera: the event and sync callback tables, event
// batching and its hand-over, and the members of the frame path that the concrete camera drives.
class TAVRION_DRIVER_EXPORT FusionCameraPrivate : public FusionCamera {
public:
    explicit FusionCameraPrivate(CameraDescription description);
    FusionCameraPrivate(const FusionCameraPrivate&) = delete;
    FusionCameraPrivate& operator=(const FusionCameraPrivate&) = delete;
    ~FusionCameraPrivate();

    // Empty function objects are refused with std::invalid_argument.
    uint32_t addEventsStreamHandleCallback(std::function<void(Event2D*, Event2D*)> fn) override;
    bool removeEventsStreamHandleCallback(uint32_t id) override;
    uint32_t addSyncSignalCallback(std::function<void(EventTriggerIn)> fn) override;
    bool removeSyncSignalCallback(uint32_t id) override;
    bool getNextBatch(std::vector<Event2D>& batch) override;
    void setBatchEventsNum(uint64_t eventsNum) override;
    void setBatchEventsTime(uint64_t eventsTime) override;

    // What the pairing dropped and paired so far.
    FramePairing::Counters getPairingCounters();

protected:
    uint32_t frameWidth_ = 3840;
    uint32_t frameHeight_ = 2160;
    uint32_t eventWidth_ = 1280;
    uint32_t eventHeight_ = 720;
    CallbackTable<Event2D*, Event2D*> eventCallbacks_;
    CallbackTable<EventTriggerIn> syncCallbacks_;
    EventBatcher batcher_;
    // The frame queue and the exposure queue, paired by time.
    FramePairing pairing_;
    std::unique_ptr<TrObjectPool<std::vector<uint8_t>>> frameBufferPool_;
    std::shared_ptr<std::vector<uint8_t>> currentFrameBuffer_;
    std::mutex frameBufferMutex_;
    std::mutex queueMutex_;
    std::condition_variable fusionCondition_;
    uint64_t triggerCount_ = 0;
    uint64_t frameCount_ = 0;
};

} // namespace tavrion
