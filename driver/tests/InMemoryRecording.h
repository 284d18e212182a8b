/*
 * Serves a DvsFileReader from memory for tests, with events coming from a Producer callback that
 * is given directly or built by fromEvents over a sorted vector. Only time-based reading works:
 * seekTime sets one position within the inclusive [start, end]. Each getNTimeEvents call then
 * hands the producer the window from that position and advances it by dt. The event-count reads,
 * export and trigger methods return false, 0 or an empty vector, and windowsRead counts the time
 * windows asked for.
 */
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FileReader/SaturatingTime.h"
#include "tavrion/DvsFileReader.h"

namespace tavrion::test {

// An event recording in memory with the raw reader's way of seeking and reading time windows:
// windows are [current, current + dt), cut at the end time, and the position moves on by dt.
// `produce(from, to, out)` appends the events of [from, to) in time order.
class InMemoryRecording : public DvsFileReader {
public:
    using Producer = std::function<void(u64 from, u64 to, std::vector<Event2D>& out)>;

    InMemoryRecording(u16 width, u16 height, u64 start, u64 end, Producer produce)
        : width_(width), height_(height), start_(start), end_(end), current_(start), produce_(std::move(produce))
    {
    }

    // Over a list of events in time order.
    static Producer fromEvents(std::vector<Event2D> events)
    {
        // The lambda holds a shared_ptr, so copies of the Producer share one vector.
        auto all = std::make_shared<std::vector<Event2D>>(std::move(events));
        return [all](u64 from, u64 to, std::vector<Event2D>& out) {
            auto byTime = [](const Event2D& e, u64 t) { return e.timestamp < t; };
            // Both searches need events sorted by timestamp; an event exactly at `to` falls
            // outside the window.
            auto first = std::lower_bound(all->begin(), all->end(), from, byTime);
            auto last = std::lower_bound(first, all->end(), to, byTime);
            out.insert(out.end(), first, last);
        };
    }

    // Counts every getNTimeEvents call, including ones past the end that return nothing.
    int windowsRead = 0;

    bool loadFile() override { return true; }
    bool getStartTimeStamp(u64& t) override { t = start_; return true; }
    bool getEndTimeStamp(u64& t) override { t = end_; return true; }
    bool getMaxEvents(u64& n) override { n = 0; return true; }
    bool reachedEndOfEvents() override { return end_ < current_; }
    bool seekTime(u64 t) override
    {
        // Both bounds are inclusive, and a refused seek leaves the position where it was.
        if (t > end_ || t < start_) {
            return false;
        }
        current_ = t;
        return true;
    }
    bool seekNEvents(u64) override { return false; }
    u64 getCurrentPosTimeStamp() override { return current_; }
    u64 getCurrentPosEventNum() override { return 0; }
    std::shared_ptr<std::vector<Event2D>> getNEvents(u64) override { return empty(); }
    std::shared_ptr<std::vector<Event2D>> getNEventsGivenStartTimeStamp(u64, u64) override { return empty(); }
    std::shared_ptr<std::vector<Event2D>> getNEventsGivenStartEvent(u64, u64) override { return empty(); }
    std::shared_ptr<std::vector<Event2D>> getNTimeEvents(u64 dt) override
    {
        ++windowsRead;
        auto out = empty();
        if (end_ < current_) {
            return out;
        }
        // The window is cut at end + 1 so that events at the end time are included. With start 0,
        // end 100 and dt 40, the windows are [0,40), [40,80) and [80,101), and the next call
        // returns empty because the position is then 120.
        const u64 to = std::min(addSaturating(current_, dt), addSaturating(end_, 1));
        produce_(current_, to, *out);
        current_ = addSaturating(current_, dt);
        return out;
    }
    std::shared_ptr<std::vector<Event2D>> getNTimeEventsGivenStartTimeStamp(u64 t, u64 dt) override
    {
        // A refused seek returns empty without reading or counting a window.
        return seekTime(t) ? getNTimeEvents(dt) : empty();
    }
    std::shared_ptr<std::vector<Event2D>> getNTimeEventsGivenStartEvent(u64, u64) override { return empty(); }
    bool extractEventData(u64, u64, std::string) override { return false; }
    bool exportEventDataToVideo(u64, u64, std::string) override { return false; }
    u32 addTriggerInCallback(std::function<void(EventTriggerIn)>) override { return 0; }
    bool removeTriggerInCallback(u32) override { return false; }
    u16 getWidth() const override { return width_; }
    u16 getHeight() const override { return height_; }

private:
    static std::shared_ptr<std::vector<Event2D>> empty() { return std::make_shared<std::vector<Event2D>>(); }

    u16 width_;
    u16 height_;
    u64 start_;
    u64 end_;
    u64 current_;
    Producer produce_;
};

} // namespace tavrion::test
