#pragma once

#include <string>

#include "tavrion/DvsFileReader.h"
#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// The reader of raw recordings. Placeholder until the reader lands: it never loads, and every
// read gives an empty result.
class TAVRION_DRIVER_EXPORT RawFileReader : public DvsFileReader {
public:
    explicit RawFileReader(std::string path);
    ~RawFileReader() override;

    bool loadFile() override;
    bool getStartTimeStamp(u64& t) override;
    bool getEndTimeStamp(u64& t) override;
    bool getMaxEvents(u64& n) override;
    bool reachedEndOfEvents() override;
    bool seekTime(u64 t) override;
    bool seekNEvents(u64 n) override;
    u64 getCurrentPosTimeStamp() override;
    u64 getCurrentPosEventNum() override;
    std::shared_ptr<std::vector<Event2D>> getNEvents(u64 n) override;
    std::shared_ptr<std::vector<Event2D>> getNEventsGivenStartTimeStamp(u64 t, u64 n) override;
    std::shared_ptr<std::vector<Event2D>> getNEventsGivenStartEvent(u64 index, u64 n) override;
    std::shared_ptr<std::vector<Event2D>> getNTimeEvents(u64 dt) override;
    std::shared_ptr<std::vector<Event2D>> getNTimeEventsGivenStartTimeStamp(u64 t, u64 dt) override;
    std::shared_ptr<std::vector<Event2D>> getNTimeEventsGivenStartEvent(u64 index, u64 dt) override;
    bool extractEventData(u64 t0, u64 t1, std::string path) override;
    bool exportEventDataToVideo(u64 t0, u64 t1, std::string path) override;
    u32 addTriggerInCallback(std::function<void(EventTriggerIn)> cb) override;
    bool removeTriggerInCallback(u32 id) override;
    u16 getWidth() const override;
    u16 getHeight() const override;

private:
    std::string path_;
};

} // namespace tavrion
