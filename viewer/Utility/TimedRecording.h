#pragma once

#include "RecordingWatch.h"
#include "TrMessageType.h"

#include "tavrion/DvsCamera.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Records an event camera for a fixed number of seconds on a thread of its own, and tells how
// it went through `notify` (called from the worker thread for the start-failure and end tips,
// from the caller's thread for the start and refusal tips). No Qt object is involved, so tests
// drive it directly.
class TimedRecording {
public:
    using Notify = std::function<void(const QString& tips, TrMessageType type, const QString& filePath)>;

    TimedRecording(std::shared_ptr<tavrion::DvsCamera> camera, Notify notify);
    ~TimedRecording();
    TimedRecording(const TimedRecording&) = delete;
    TimedRecording& operator=(const TimedRecording&) = delete;

    void setCamera(std::shared_ptr<tavrion::DvsCamera> camera);
    std::shared_ptr<tavrion::DvsCamera> camera() const;

    // A timed recording of `sec` seconds into `filePath`; false (and a refusal tip) while one
    // runs, without a connected camera, or for a duration of 0.
    bool recordFor(uint32_t sec, const QString& filePath);
    // A recording without an end time; false while one runs, without a camera, or when the
    // camera refuses it.
    bool start(const QString& filePath);
    // Ends whichever recording runs; false when none runs or the camera could not save it.
    bool stop();
    // The camera's pre-trigger cache of `sec` seconds in `dir`; true when sec is not 0.
    bool setCacheTime(int sec, const QString& dir);

    // A recording runs, or a timed one's save is still being written (its end not told yet).
    bool isRecording() const { return recording_.load() || workerBusy_.load(); }
    // From now on every new recording is refused, without a tip (the window is closing); one
    // that runs goes on until it is stopped.
    void refuseNewRecordings() { closed_ = true; }
    // Ends a running recording and joins the worker, and refuses new ones; later calls do nothing.
    // A timed recording whose save still runs is told (and logged) as still being saved, never as
    // ended: callers that can wait end it with stop() and wait while isRecording() first.
    void shutdown();
    // The part of shutdown() that does not wait: the worker stops waiting for the save and tells
    // it as still being saved, but may still be inside the camera's stop (a direct recording
    // writes out its queue there) when this returns. shutdown() or the destructor joins it.
    void beginShutdown();

    // Refusal tips are shown at most this often; every refusal is still logged and answered false.
    static constexpr std::chrono::milliseconds kRefusalTipInterval{1000};
    // How often the end of a cached recording's save is looked for.
    static constexpr std::chrono::milliseconds kSaveCheckInterval{100};

private:
    struct Task {
        std::shared_ptr<tavrion::DvsCamera> camera;
        QString filePath;
        uint32_t sec = 0;
    };

    void timedRecordingWorker(Task task);
    void refuse(const char* why, uint32_t sec, bool connected, const QString& filePath);
    void joinWorker();

    Notify notify_;
    mutable std::mutex cameraMutex_;
    std::shared_ptr<tavrion::DvsCamera> camera_;

    std::atomic<bool> recording_{false};
    std::atomic<bool> workerBusy_{false}; // from an accepted timed recording until its worker has told the end
    std::atomic<bool> closed_{false};     // new recordings are refused
    bool timedRuns_ = false; // the running recording belongs to the worker (guarded by waitMutex_)
    bool shuttingDown_ = false; // guarded by waitMutex_
    std::mutex waitMutex_;
    std::condition_variable wake_;
    std::thread worker_;
    std::mutex workerMutex_; // the worker thread object itself

    std::mutex refusalMutex_;
    bool refusalShown_ = false;
    std::chrono::steady_clock::time_point lastRefusalTip_;
};
