/*
 * Adds event and sync-signal callback registries, event batching and pairing counters to a
 * FusionCamera, passing each call on to the matching member.
 */
#include "tavrion/FusionCameraPrivate.h"

#include <utility>

namespace tavrion {

FusionCameraPrivate::FusionCameraPrivate(CameraDescription description) : FusionCamera(std::move(description)) {}

FusionCameraPrivate::~FusionCameraPrivate() = default;

// The returned id is the key that removeEventsStreamHandleCallback takes later.
uint32_t FusionCameraPrivate::addEventsStreamHandleCallback(std::function<void(Event2D*, Event2D*)> fn)
{
    return eventCallbacks_.add(std::move(fn));
}

bool FusionCameraPrivate::removeEventsStreamHandleCallback(uint32_t id)
{
    return eventCallbacks_.remove(id);
}

uint32_t FusionCameraPrivate::addSyncSignalCallback(std::function<void(EventTriggerIn)> fn)
{
    return syncCallbacks_.add(std::move(fn));
}

bool FusionCameraPrivate::removeSyncSignalCallback(uint32_t id)
{
    return syncCallbacks_.remove(id);
}

bool FusionCameraPrivate::getNextBatch(std::vector<Event2D>& batch)
{
    return batcher_.getNextBatch(batch);
}

void FusionCameraPrivate::setBatchEventsNum(uint64_t eventsNum)
{
    batcher_.setBatchEventsNum(eventsNum);
}

void FusionCameraPrivate::setBatchEventsTime(uint64_t eventsTime)
{
    batcher_.setBatchEventsTime(eventsTime);
}

FramePairing::Counters FusionCameraPrivate::getPairingCounters()
{
    // The counters are copied under queueMutex_ and returned by value, so the caller holds no lock
    // afterwards.
    std::lock_guard lock(queueMutex_);
    return pairing_.counters();
}

} // namespace tavrion
