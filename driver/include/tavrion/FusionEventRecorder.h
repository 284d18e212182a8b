#pragma once

#include <atomic>
#include <chrono>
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

#include "tavrion/DropWarning.h"
#include "tavrion/DvsFileInfo.h"
#include "tavrion/HeldDelay.h"
#include "tavrion/StreamLossSpan.h"
#include "tavrion/TrObjectPool.h"
#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// The combined camera's event recording: the raw file, its writer thread and the hand-over of the
// byte-swapped event buffers. The recording state is set by start, before the writer runs; the
// writer opens the data flow once the header is out. Producers append under the record mutex; the
// writer takes the queue out under it and writes outside it; stop queues the partial buffer, joins
// the writer, and only then frees the pool.
//
// The full buffers waiting for the disk hold at most MaxQueuedBytes; past that the data handed over
// is dropped and counted (a warning at the first drop, then at most once a second). Bytes that do
// not reach the file (a write, flush or close that fails) are counted in bytesFailed(), and the
// failure is logged once per recording with the path and the system's reason.
class TAVRION_DRIVER_EXPORT FusionEventRecorder {
public:
    // A buffer is queued once it holds more than this.
    static constexpr size_t BufferBytes = 1280u * 720u * 10u;
    static constexpr size_t PoolBuffers = 64;
    static constexpr std::chrono::milliseconds FirstFrameWait{2000};
    static constexpr size_t MaxQueuedBytes = size_t{256} << 20;
    // A first frame later than FirstFrameWait: the header goes out without it, behind a line of
    // this length held for it, and the line "% aps_start_timestamp " with the time in zero-padded
    // digits is written in its place once the frame comes. Until then readers skip the held line.
    // The raw file is closed only after a last look at the first frame's time: a stop of both ends
    // the frame recording first, so the time is final then. A raw file of a frame recording that
    // still closes without it (the video had no frame by then) is counted in startTimesMissing().
    static constexpr size_t ApsLineDigits = 20;

    struct Hooks {
        std::function<bool()> frameRecordingOn;       // whether a frame recording runs now
        std::function<uint64_t()> videoStartTimestamp; // its first frame's, kept once it stops; 0 while none
        std::function<uint64_t()> currentTimestamp;    // the decoder's time
    };

    explicit FusionEventRecorder(Hooks hooks);
    FusionEventRecorder(const FusionEventRecorder&) = delete;
    FusionEventRecorder& operator=(const FusionEventRecorder&) = delete;
    ~FusionEventRecorder();

    // 0, or -1 with the message logged (already recording, file not writable). `streamDroppedBytes`,
    // when given, is the running total of the event bytes the transport dropped before they reached
    // the camera, for hand-overs that come without a stamp: each is stamped with its value then.
    int start(const std::string& path, DvsFileInfo info, std::function<uint64_t()> streamDroppedBytes = {});
    // Ends a running recording; everything handed over is in the file when it returns.
    void stop();
    bool isRecording() const { return recording_.load(); }
    // Whether the header is out and buffers are taken.
    bool isAccepting();

    // Event thread: one byte-swapped buffer.
    void handOver(const uint8_t* data, size_t size);
    // As handOver, with the stream's dropped-bytes total when the buffer was queued on its way here
    // (EventStream::getLatestBuffer): the recording lost what that grew by from the first buffer it
    // took after its header to its last, and nothing dropped before, during the header's wait or
    // after.
    void handOver(const uint8_t* data, size_t size, uint64_t droppedBefore);

    // Tests: bytes handed over since the data flow opened, and how many writes happened.
    uint64_t bytesAccepted() const { return accepted_.load(); }
    // Since the recorder was made: bytes dropped because the queue was full, and bytes handed over
    // that did not reach the file.
    uint64_t bytesDropped() const { return dropped_.total(); }
    uint64_t bytesFailed() const { return failed_.load(); }
    // Since the recorder was made: recordings made with frames whose raw file closed without the
    // first frame's time, so that their frames cannot be placed among the events.
    uint64_t startTimesMissing() const { return startTimesMissing_.load(); }
    // Since the recorder was made: event bytes the transport dropped inside the recordings' data.
    uint64_t bytesLostInStream() const { return streamLost_.load(); }
    // The most bytes that waited for the disk at once.
    size_t deepestQueuedBytes() const { return deepestBytes_.load(); }
    // Tests: a delay before each batch is written (a slow disk; a shorter one ends a wait under
    // way), whether the writer waits in it, and a smaller bound.
    void setWriteDelay(std::chrono::milliseconds delay) { writeDelay_.set(delay); }
    bool writeHeld() const { return writeDelay_.holding(); }
    void setQueueLimit(size_t bytes) { queueLimit_ = bytes; }

private:
    void writerLoop(DvsFileInfo info);
    void writeHeader(DvsFileInfo& info);
    // Writer thread: once the video has its first frame, its line goes into the held place.
    void writeLateApsLine();
    // Writer thread: looks for the first frame's time while its line is held.
    void lookForApsLine();
    void queueCurrentLocked();
    // Writer thread: the recording's first failure is logged; later ones only count.
    void writeFailed(uint64_t bytes, const char* step);
    std::shared_ptr<std::vector<uint8_t>> takeBufferLocked();
    void take(const uint8_t* data, size_t size, const uint64_t* droppedBefore);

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
    size_t queuedBytes_ = 0; // under mutex_
    std::atomic<size_t> deepestBytes_{0};
    std::atomic<size_t> queueLimit_{MaxQueuedBytes};
    DropWarning dropped_; // under mutex_
    std::atomic<uint64_t> failed_{0};
    std::function<uint64_t()> streamDropped_; // under mutex_
    StreamLossSpan streamSpan_;               // under mutex_: the stamps of what the recording took
    std::atomic<uint64_t> streamLost_{0};
    bool fileFailed_ = false; // writer thread (and start, before it runs)
    bool withFrames_ = false; // set by start, before the writer runs: a frame recording runs beside
    // Writer thread: where the first frame's time stands. Settled: written, or not wanted; Held:
    // the first line waits for it; Missing: it will not be written.
    enum class ApsLine { Settled, Held, Missing };
    ApsLine apsLine_ = ApsLine::Settled;
    std::atomic<uint64_t> startTimesMissing_{0};
    HeldDelay writeDelay_;
};

// A pool of `count` empty byte buffers with `capacity` bytes reserved each.
TAVRION_DRIVER_EXPORT std::unique_ptr<TrObjectPool<std::vector<uint8_t>>> makeReservedBufferPool(size_t count,
                                                                                                size_t capacity);

} // namespace tavrion
