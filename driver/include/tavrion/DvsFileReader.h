#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tavrion/DvsFileInfo.h"
#include "tavrion/Event2D.h"
#include "tavrion/EventTriggerIn.h"
#include "tavrion/Types.h"
#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// A recording of events, read by time or by count. Times are microseconds on the recording's
// event clock; counts and indexes count events from the start of the file.
class TAVRION_DRIVER_EXPORT DvsFileReader {
public:
    DvsFileReader() = default;
    DvsFileReader(const DvsFileReader&) = delete;
    DvsFileReader& operator=(const DvsFileReader&) = delete;
    virtual ~DvsFileReader();

    virtual bool loadFile() = 0;
    virtual bool getStartTimeStamp(u64& t) = 0;
    virtual bool getEndTimeStamp(u64& t) = 0;
    virtual bool getMaxEvents(u64& n) = 0;
    virtual bool reachedEndOfEvents() = 0;
    virtual bool seekTime(u64 t) = 0;
    virtual bool seekNEvents(u64 n) = 0;
    virtual u64 getCurrentPosTimeStamp() = 0;
    virtual u64 getCurrentPosEventNum() = 0;
    virtual std::shared_ptr<std::vector<Event2D>> getNEvents(u64 n) = 0;
    virtual std::shared_ptr<std::vector<Event2D>> getNEventsGivenStartTimeStamp(u64 t, u64 n) = 0;
    virtual std::shared_ptr<std::vector<Event2D>> getNEventsGivenStartEvent(u64 index, u64 n) = 0;
    virtual std::shared_ptr<std::vector<Event2D>> getNTimeEvents(u64 dt) = 0;
    virtual std::shared_ptr<std::vector<Event2D>> getNTimeEventsGivenStartTimeStamp(u64 t, u64 dt) = 0;
    virtual std::shared_ptr<std::vector<Event2D>> getNTimeEventsGivenStartEvent(u64 index, u64 dt) = 0;
    virtual bool extractEventData(u64 t0, u64 t1, std::string path) = 0;
    virtual bool exportEventDataToVideo(u64 t0, u64 t1, std::string path) = 0;
    virtual u32 addTriggerInCallback(std::function<void(EventTriggerIn)> cb) = 0;
    virtual bool removeTriggerInCallback(u32 id) = 0;
    virtual u16 getWidth() const = 0;
    virtual u16 getHeight() const = 0;
    // Readers without header facts report none and leave `info` as it is.
    virtual bool getFileInfo(DvsFileInfo& info);
    virtual std::vector<EventTriggerIn> getTriggerList();

    // A reader for a path ending exactly in ".raw" (not yet loaded); otherwise empty. Opens nothing.
    static std::unique_ptr<DvsFileReader> createFileReader(std::string path);
};

} // namespace tavrion
