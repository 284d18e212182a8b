#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tavrion/DvsFileInfo.h"
#include "tavrion/TrObjectPool.h"
#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// The combined camera's event recording: the raw file, its writer thread and the hand-over of the
// byte-swapped event buffers. The recording state is set by start, before the writer runs; the
// writer opens the data flow once the header is out. Producers append under the record mutex; the
// writer takes the queue out under it and writes outside it; stop queues the partial buffer, joins
// the writer, and only then frees the pool.
class TAVRION_DRIVER_EXPORT FusionEventRecorder {
public:
    // A buffer is queued once it holds more than this.
    static constexpr size_t BufferBytes = 1280u * 720u * 10u;
    static constexpr size_t PoolBuffers = 64;
    static constexpr std::chrono::milliseconds FirstFrameWait{2000};

    struct Hooks {
        std::function<bool()> frameRecordingOn;       // whether a frame recording runs now
        std::function<uint64_t()> videoStartTimestamp; // 0 while the video has no frame
        std::function<uint64_t()> currentTimestamp;    // the decoder's time
    };

    explicit FusionEventRecorder(Hooks hooks);
    FusionEventRecorder(const FusionEventRecorder&) = delete;
    FusionEventRecorder& operator=(const FusionEventRecorder&) = delete;
    ~FusionEventRecorder();

    // 0, or -1 with the message logged (already recording, file not writable).
    int start(const std::string& path, DvsFileInfo info);
    // Ends a running recording; everything handed over is in the file when it returns.
    void stop();
    bool isRecording() const { return recording_.load(); }
    // Whether the header is out and buffers are taken.
    bool isAccepting();

    // Event thread: one byte-swapped buffer.
    void handOver(const uint8_t* data, size_t size);

    // Tests: bytes handed over since the data flow opened, and how many writes happened.
    uint64_t bytesAccepted() const { return accepted_.load(); }

private:
    void writerLoop(DvsFileInfo info);
    void writeHeader(DvsFileInfo& info);
    void queueCurrentLocked();
    std::shared_ptr<std::vector<uint8_t>> takeBufferLocked();

    Hooks hooks_;
    std::ofstream file_;
    std::string path_;
    std::thread writer_;
    std::mutex controlMutex_; // serialises start and stop
    std::mutex mutex_;
    std::condition_variable condition_;
    std::deque<std::shared_ptr<std::vector<uint8_t>>> queue_;
    std::unique_ptr<TrObjectPool<std::vector<uint8_t>>> pool_;
    std::shared_ptr<std::vector<uint8_t>> current_;
    std::atomic<bool> recording_{false}; // changed under mutex_
    bool accepting_ = false;             // under mutex_: the header is out
    std::atomic<uint64_t> accepted_{0};
};

// A pool of `count` empty byte buffers with `capacity` bytes reserved each.
TAVRION_DRIVER_EXPORT std::unique_ptr<TrObjectPool<std::vector<uint8_t>>> makeReservedBufferPool(size_t count,
                                                                                                size_t capacity);

} // namespace tavrion
