/*
 * FakeRecording is the state a test shares with a FakeDvsFileReader: the events, triggers and file
 * info served, the result each operation returns, and a log of every window, seek, cut and export
 * request. The test keeps its own shared_ptr, so it can still set flags, read the log and steer
 * loading after the processor owns the reader. loadFile announces itself through loadEntered and,
 * while holdLoad is set, blocks on the condition variable until release() clears it. The reader
 * answers time windows by scanning the event list and tracks a position that seeks and window
 * reads move.
 */
#pragma once

#include <tavrion/DvsFileReader.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// An in-memory recording that records every window it is asked for. Shared state lets a test
// keep watching after the processor took ownership of the reader.
struct FakeRecording {
    std::vector<tavrion::Event2D> events; // sorted by time
    std::vector<tavrion::EventTriggerIn> triggers;
    tavrion::u64 start = 0;
    tavrion::u64 end = 0;
    // Copied out by getFileInfo; the bool results below are what load, cut, export and seek
    // return.
    tavrion::DvsFileInfo info;
    bool loadResult = true;
    bool throwOnLoad = false;
    bool throwOnTriggers = false;
    bool cutResult = true;
    bool exportResult = true;
    bool seekResult = true;
    // As the raw-file reader: a window from before the first event (`start`) holds nothing.
    bool refuseBeforeStart = false;

    // A load waits here while `holdLoad` is set.
    std::mutex mutex;
    std::condition_variable released;
    bool holdLoad = false;
    // Set by loadFile under the mutex, with a notify, so a test waiting on `released` learns the
    // load has started and is now held.
    bool loadEntered = false;

    struct Request {
        char kind; // 'T' window from a time, 't' window from the position, 'S' seek, 'C' cut, 'E' export
        // For 'C' and 'E' requests, t and dt hold the start and end times t0 and t1 rather than a
        // start and a length.
        tavrion::u64 t;
        tavrion::u64 dt;
    };
    std::vector<Request> requests;

    // Swaps the log out under the lock, so each call returns only the requests made since the
    // previous call.
    std::vector<Request> takeRequests()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(requests, {});
    }
    // The flag is cleared under the lock, and the notify comes after the lock is dropped, so the
    // woken loader can take the mutex at once.
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            holdLoad = false;
        }
        released.notify_all();
    }
};

class FakeDvsFileReader : public tavrion::DvsFileReader {
public:
    using u64 = tavrion::u64;
    using Events = std::shared_ptr<std::vector<tavrion::Event2D>>;

    explicit FakeDvsFileReader(std::shared_ptr<FakeRecording> recording) : rec_(std::move(recording)) {}

    bool loadFile() override
    {
        std::unique_lock<std::mutex> lock(rec_->mutex);
        rec_->loadEntered = true;
        rec_->released.notify_all();
        // Blocks only while holdLoad is set; the throw and the result come after release, so a
        // held load still fails or succeeds as configured.
        rec_->released.wait(lock, [this] { return !rec_->holdLoad; });
        if (rec_->throwOnLoad) {
            throw std::runtime_error("damaged");
        }
        return rec_->loadResult;
    }
    bool getStartTimeStamp(u64& t) override { t = rec_->start; return true; }
    bool getEndTimeStamp(u64& t) override { t = rec_->end; return true; }
    bool getMaxEvents(u64& n) override { n = rec_->events.size(); return true; }
    // A position equal to end is not yet past the end; it takes one step beyond it.
    bool reachedEndOfEvents() override { return pos_ > rec_->end; }
    // Every seek is logged, even a refused one; on refusal the position stays where it was.
    bool seekTime(u64 t) override
    {
        log('S', t, 0);
        if (!rec_->seekResult) {
            return false;
        }
        pos_ = t;
        return true;
    }
    bool seekNEvents(u64) override { return false; }
    u64 getCurrentPosTimeStamp() override { return pos_; }
    u64 getCurrentPosEventNum() override { return 0; }
    Events getNEvents(u64) override { return nullptr; }
    Events getNEventsGivenStartTimeStamp(u64, u64) override { return nullptr; }
    Events getNEventsGivenStartEvent(u64, u64) override { return nullptr; }
    // Reads from the current position and then advances it, e.g. at position 100 with dt 50 it
    // returns events in [100, 150) and moves to 150.
    Events getNTimeEvents(u64 dt) override
    {
        log('t', pos_, dt);
        auto out = window(pos_, dt);
        pos_ += dt;
        return out;
    }
    Events getNTimeEventsGivenStartTimeStamp(u64 t, u64 dt) override
    {
        log('T', t, dt);
        // A refused window is an empty vector, not null, and leaves the position unchanged.
        if (rec_->refuseBeforeStart && t < rec_->start) {
            return std::make_shared<std::vector<tavrion::Event2D>>();
        }
        auto out = window(t, dt);
        pos_ = t + dt;
        return out;
    }
    Events getNTimeEventsGivenStartEvent(u64, u64) override { return nullptr; }
    bool extractEventData(u64 t0, u64 t1, std::string) override { log('C', t0, t1); return rec_->cutResult; }
    bool exportEventDataToVideo(u64 t0, u64 t1, std::string) override { log('E', t0, t1); return rec_->exportResult; }
    tavrion::u32 addTriggerInCallback(std::function<void(tavrion::EventTriggerIn)>) override { return 0; }
    bool removeTriggerInCallback(tavrion::u32) override { return false; }
    tavrion::u16 getWidth() const override { return 1280; }
    tavrion::u16 getHeight() const override { return 720; }
    bool getFileInfo(tavrion::DvsFileInfo& info) override { info = rec_->info; return true; }
    std::vector<tavrion::EventTriggerIn> getTriggerList() override
    {
        if (rec_->throwOnTriggers) {
            throw std::runtime_error("no triggers");
        }
        return rec_->triggers;
    }

private:
    void log(char kind, u64 t, u64 dt)
    {
        std::lock_guard<std::mutex> lock(rec_->mutex);
        rec_->requests.push_back({kind, t, dt});
    }
    // Selects the half-open window [t, t + dt); checking timestamp >= t first keeps the
    // subtraction from wrapping, and writing the bound as a difference avoids computing t + dt. A
    // dt of 0 yields nothing.
    Events window(u64 t, u64 dt) const
    {
        auto out = std::make_shared<std::vector<tavrion::Event2D>>();
        for (const auto& e : rec_->events) {
            if (e.timestamp >= t && e.timestamp - t < dt) {
                out->push_back(e);
            }
        }
        return out;
    }

    std::shared_ptr<FakeRecording> rec_;
    u64 pos_ = 0;
};
