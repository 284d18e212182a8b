#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tavrion/DataToVideoConverter.h"
#include "tavrion/DropWarning.h"
#include "tavrion/HeldDelay.h"
#include "tavrion/TrObjectPool.h"
#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// The combined camera's frame recording: the video thread and its writer. Every call on the writer
// runs on the video thread, in the order the jobs were queued: a file's setOutputFile, its frames,
// each with its own presentation time, and its flush and close. The thread finishes pending work
// before it ends; a hand-over to a thread that has ended, or was asked to, is refused. It makes its
// writer, an H.264 encoder of 4K frames with its own threads and buffers, once, when the first
// recording starts: a camera that is opened only to watch carries none.
//
// The frames waiting for the encoder hold at most MaxQueuedBytes; past that the newest frame is
// dropped and counted (a warning at the first drop, then at most once a second). A start waits for
// its file's opening only when no earlier work is pending; behind a backlog it checks that the file
// can be made and returns, and a later failure to open it counts the recording's frames as failed.
// Failures (a file that cannot be opened or finished, frames the encoder or the disk refused) are
// logged once per recording with its path and counted in framesFailed(). A video that got no frame
// (stopped before its first, or every one refused) has no video stream and is removed when it
// closes, as is the empty file a start behind a backlog made when the file then fails to open.
// A stopped recording is finished on the video thread: isSaving() holds until it is, and only then
// do framesFailed() and framesDropped() hold all of its frames. Frames the camera lost on their way
// here while a recording ran (the host was behind, or a frame the camera could not use) never
// reach it: they are its loss, counted in framesLostInStream() and logged when it stops, as are
// the frames handed over once the video thread has ended. A thread that ends while a recording
// runs finishes that recording's video first; the recording's stop then has nothing left to finish.
class TAVRION_DRIVER_EXPORT FusionVideoRecorder {
public:
    static constexpr size_t FrameBytes = 3840u * 2160u * 3u / 2u;
    static constexpr size_t PoolBuffers = 64;
    // Buffers committed when a recording starts; the rest only on demand (a slow encoder).
    static constexpr size_t TouchedBuffers = 8;
    // Scheduling levels the video thread and the encoder's threads give up.
    static constexpr int EncoderPriorityDrop = 5;
    // Frames waiting for the encoder: as many as the pool holds.
    static constexpr size_t MaxQueuedBytes = PoolBuffers * FrameBytes;

    FusionVideoRecorder();
    FusionVideoRecorder(const FusionVideoRecorder&) = delete;
    FusionVideoRecorder& operator=(const FusionVideoRecorder&) = delete;
    ~FusionVideoRecorder();

    // Starts the video thread; a thread still there is woken and joined first.
    void launch();
    // Asks the thread to end after its pending work; shutdown() also joins it.
    void requestEnd();
    void shutdown();

    // dir + "/" + name + ".mp4"; 0, or -1 with the reason logged.
    int start(const std::string& dir, const std::string& name);
    // The camera's running count of frames lost on their way to the recorder (its frame ring's
    // drops, the pairing's); set before the first start.
    void setStreamDrops(std::function<uint64_t()> drops);
    // Ends the running recording; its queued frames are still encoded, then the file is finished.
    void stop();
    bool isRecording() const { return recording_.load(); }
    // A stopped recording's video is still being written (its frames encoded, the file finished).
    bool isSaving();
    // Exposure end of the first frame of the running recording, or of the last one once it is
    // stopped (the time its event recording names); 0 while it has none.
    uint64_t startTimestamp();

    // Fusion thread: one paired NV12 frame with its exposure end.
    void handOver(const uint8_t* nv12, size_t size, uint64_t exposureEnd);
    // Frames of the running recording that the camera could not hand over (no exposure times, or
    // left undelivered by a stop of the frame stream): its loss, told with the others at its stop.
    void lose(uint64_t frames);

    // The video thread takes jobs: launched, and not ended.
    bool isLooping();
    // Waits until every queued job has run (files finished); false after `limit`.
    bool waitIdle(std::chrono::milliseconds limit);

    // Tests and benchmarks.
    uint64_t framesEncoded() const { return encoded_.load(); }
    // Frames queued for encoding since the thread started.
    uint64_t framesQueued() const { return queuedFrames_.load(); }
    // Time spent inside the encoder's frame calls.
    std::chrono::nanoseconds encodeTime() const { return std::chrono::nanoseconds(encodeNanos_.load()); }
    size_t deepestQueue() const { return deepest_.load(); }
    // The most frame bytes that waited for the encoder at once.
    size_t deepestQueuedBytes() const { return deepestBytes_.load(); }
    // Frames queued and not encoded yet.
    size_t pendingFrames();
    // Frames dropped because the queue was full, and frames that were handed over but are not in a
    // finished video; both since the thread was made.
    uint64_t framesDropped() const { return dropped_.total(); }
    uint64_t framesFailed() const { return failed_.load(); }
    // Frames lost on their way here while a recording ran, since the recorder was made.
    uint64_t framesLostInStream() const { return lostInStream_.load(); }
    // Tests: a delay before each encoded frame, to stand for a slow encoder, and a smaller bound.
    // A shorter delay also ends the wait of a frame already waiting.
    void setEncodeDelay(std::chrono::milliseconds delay) { encodeDelay_.set(delay); }
    void setQueueLimit(size_t bytes) { queueLimit_ = bytes; }

private:
    struct Job {
        enum Kind { Open, Frame, Close } kind;
        std::string path;
        std::shared_ptr<std::vector<uint8_t>> frame;
        int64_t pts = 0;
        std::shared_ptr<std::promise<int>> result;
    };

    void loop();
    void run(Job& job);
    // Video thread: flushes and closes the open file, if any.
    void finishFile();
    void makeWriter();
    void queueLocked(Job job);
    // Video thread: the running file failed; logged once per file.
    void recordingFailed(const char* reason);
    // Video thread: the closed file got no frame, so it is removed.
    void discardFrameless();
    // Video thread: the file did not open; the empty file a start behind a backlog made is removed.
    void discardUnopened();

    std::mutex controlMutex_; // serialises start and stop
    std::mutex mutex_;
    std::condition_variable condition_;
    std::deque<Job> jobs_;
    bool alive_ = false; // under mutex_
    bool busy_ = false;  // under mutex_: a job runs
    bool looping_ = false; // under mutex_: the video thread takes jobs
    size_t closesPending_ = 0; // under mutex_: stopped recordings whose Close has not run
    std::condition_variable idle_;
    std::thread thread_;
    std::shared_ptr<DataToVideoConverter> writer_; // video thread only
    bool writerTried_ = false;                     // video thread only, once launched
    std::atomic<bool> writerReady_{false};
    std::atomic<bool> recording_{false}; // changed under mutex_
    uint64_t startTimestamp_ = 0;        // under mutex_
    std::unique_ptr<TrObjectPool<std::vector<uint8_t>>> pool_; // under mutex_
    std::atomic<uint64_t> encoded_{0};
    std::atomic<uint64_t> queuedFrames_{0};
    std::atomic<int64_t> encodeNanos_{0};
    std::atomic<size_t> deepest_{0};
    size_t queuedBytes_ = 0; // under mutex_: the frames in jobs_
    std::atomic<size_t> deepestBytes_{0};
    std::atomic<size_t> queueLimit_{MaxQueuedBytes};
    DropWarning dropped_; // under mutex_
    std::atomic<uint64_t> failed_{0};
    std::function<uint64_t()> streamDrops_; // under controlMutex_
    uint64_t streamDropsAtStart_ = 0;       // under controlMutex_
    std::string recordingPath_;             // under controlMutex_: the running recording's file
    std::atomic<uint64_t> lostInStream_{0};
    uint64_t framesLostHere_ = 0; // under mutex_: the running recording's frames lost at the camera or refused here
    // Video thread: the file of the jobs now running, whether it opened, its frames so far, and
    // whether its failure was logged.
    std::string filePath_;
    bool fileOpen_ = false;
    uint64_t fileFrames_ = 0;
    uint64_t fileFramesFailed_ = 0;
    bool fileFailed_ = false;
    HeldDelay encodeDelay_;
};

} // namespace tavrion
