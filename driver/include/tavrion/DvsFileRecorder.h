#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tavrion/DvsFileInfo.h"
#include "tavrion/ObjectPool.h"
#include "tavrion/StreamLossSpan.h"
#include "tavrion/Types.h"
#include "tavrion/tavriondriver_export.h"

namespace tavrion {

class RecordOutput;

// Writes a camera's raw stream into a raw recording without slowing the acquisition thread.
// Direct mode: a writer thread writes the header and then the stream. Cache mode: a cache thread
// keeps the last seconds of the stream on disk as a ring of one-second files, and the stop of a
// recording lets a save thread join the kept files behind a header into the recording.
class TAVRION_DRIVER_EXPORT DvsFileRecorder {
public:
    // Bytes lost so far, for callers that want to know why a recording is short.
    struct Statistics {
        u64 queued_bytes = 0;
        u64 peak_queued_bytes = 0;
        u64 dropped_bytes = 0; // queue at its bound, or a cache file that could not be opened
        u64 failed_bytes = 0; // written to a file whose write or close failed
        // Recordings written to the end (a cached one once its save has ended), and what the last
        // of them lacks: the bytes shed or failed inside the stretch it holds, its kept seconds
        // before the start included, and nothing of what the cache lost outside it; and the bytes
        // the stream lost before they reached writeData between its first byte (its oldest kept
        // file's, when cached) and its last, by the stamps its buffers came with.
        u64 recordings_finished = 0;
        u64 last_recording_lost_bytes = 0;
    };

    // Buffers move to the writing thread once they hold more than this.
    static constexpr std::size_t kHandOverSize = 1048576;
    static constexpr std::size_t kPoolBuffers = 10;
    // Room reserved in every buffer, so that an append never reallocates on the acquisition thread.
    static constexpr std::size_t kBufferReserve = 2 * 1048576;
    // Beyond this many queued bytes a full buffer is dropped instead of queued.
    static constexpr std::size_t kMaxQueuedBytes = 256u * 1048576u;
    // A cache file ends once the time source has advanced more than this (µs).
    static constexpr u64 kCacheFileSpan = 999999;

    DvsFileRecorder();
    // Files are opened through `outputs` (tests put in slow or failing disks).
    explicit DvsFileRecorder(std::function<std::unique_ptr<RecordOutput>()> outputs);
    ~DvsFileRecorder();

    DvsFileRecorder(const DvsFileRecorder&) = delete;
    DvsFileRecorder& operator=(const DvsFileRecorder&) = delete;

    void setTimeStampCallback(std::function<u64()> source);
    // The running total of the stream's bytes that never reached writeData (the transport dropped
    // them while the host was behind), for callers whose buffers come without a stamp: writeData
    // then stamps each buffer with its value at the call.
    void setStreamLossCallback(std::function<u64()> source);
    void setFileInfo(const DvsFileInfo& info);
    bool isWorking();
    // A stopped cached recording is still being written; its failures are counted once it ends.
    bool isSaving() const { return saving_; }
    void writeData(const std::vector<u8>& raw);
    // As writeData, with the stream's dropped-bytes total when the buffer was queued on its way
    // here (EventStream::getLatestBuffer): a recording lost what that grew by from its first
    // buffer to its last, and nothing of what the stream dropped before or after it.
    void writeData(const std::vector<u8>& raw, u64 droppedBefore);
    void setFileCacheTime(u16 count, std::string dir);
    bool startRecording(std::string path, DvsFileInfo& info);
    bool stopRecording();

    Statistics statistics();
    // Tests: a smaller bound than kMaxQueuedBytes, so that a stalled disk sheds soon.
    void setQueueLimit(std::size_t bytes);
    // Tests: files opened from now on go through `outputs` (a camera builds its recorder itself).
    void setOutputs(std::function<std::unique_ptr<RecordOutput>()> outputs);

private:
    using Buffer = std::shared_ptr<std::vector<u8>>;
    // A full buffer, the stream time at its first byte (its date) and the stream time when it was
    // handed over: the cache dates and rotates its files by the stream, however far the disk lags.
    // The bytes shed right before it (the queue at its bound) are the hole in front of it.
    struct Queued {
        Buffer buffer;
        u64 date;
        u64 time;
        u64 hole_before = 0;
        u64 loss_mark = 0; // the stamp of its first byte's buffer
    };
    // A cache file and what it lacks: bytes lost inside it (shed, failed, not opened) and the
    // hole before its first byte, which a recording starting with it does not hold.
    struct CacheFile {
        std::string path;
        u64 start_time;
        u64 hole_before = 0;
        u64 lost = 0;
        u64 bytes = 0; // written and closed
        u64 loss_mark = 0; // the stamp of its first byte's buffer: a recording that starts with it counts from there
    };
    struct CacheRequest {
        u16 count;
        std::string dir;
    };

    void append(const std::vector<u8>& raw, const u64* droppedBefore);
    Buffer freshBufferLocked();
    void handOverLocked();
    void dropLocked(std::size_t bytes);
    u64 timeLocked() const;
    u64 streamLossLocked() const;
    std::deque<Queued> takeQueueLocked();
    void discardQueueLocked();
    void release(const Buffer& buffer);

    void applyCacheTime(u16 count, const std::string& dir);
    void applyDeferredCacheRequests();
    void startCacheThread();
    void stopCacheThread();
    void removeListedCacheFiles();
    void removeStaleCacheFiles(const std::string& dir);

    void writerLoop();
    void cacheLoop();
    void cacheBuffer(const Queued& item);
    void rotateCacheFile();
    std::string openCacheFile(u64 startTime, u64 holeBefore, u64 lossMark);
    CacheFile* currentCacheEntryLocked();
    void countCacheLoss(u64 bytes);
    void writeCacheFile(const std::vector<u8>& buffer);
    void closeCacheFile();
    u64 closeOutput();
    // `streamLost`: the part of `lost` that the stream lost before the recorder.
    void finishRecording(u64 lost, u64 streamLost);
    void saveLoop();
    // Appends one cache file; `appended` counts what reached the recording. False when not whole.
    bool appendCacheFile(const std::string& path, std::vector<u8>& chunk, bool& outputFailed, u64& appended);
    bool writeOutput(const u8* data, std::size_t size);
    void finishSave();

    std::string output_path_;
    std::unique_ptr<RecordOutput> output_;
    std::atomic<bool> recording_{false};
    ObjectPool<std::vector<u8>> pool_;
    Buffer current_buffer_;
    u64 current_date_ = 0; // the stream time at the current buffer's first byte
    std::mutex lock_;
    std::condition_variable signal_;
    std::deque<Queued> queue_;
    bool cache_enabled_ = false;
    u16 cache_count_ = 0;
    std::atomic<bool> saving_{false};
    std::string cache_directory_;
    std::deque<CacheFile> cache_files_;
    std::optional<u64> current_cache_file_;
    u32 file_number_ = 0;
    // The last file was closed by a rotation: the next buffer opens the file of file_number_.
    bool next_cache_file_due_ = false;
    std::unique_ptr<RecordOutput> cache_file_;
    u64 cache_file_bytes_ = 0; // written to the open cache file
    std::string cache_file_path_; // the open cache file's listed path
    std::thread writer_thread_;
    std::thread cache_thread_;
    std::thread save_thread_;
    std::atomic<bool> caching_{false};
    DvsFileInfo file_info_;
    std::function<u64()> time_source_;
    std::function<u64()> stream_loss_source_; // under lock_
    u64 current_loss_mark_ = 0; // under lock_: the stamp at the current buffer's first byte
    // Under lock_: the stamps of what writeData took, from a direct recording's start; the cache
    // keeps each file's first stamp and takes only the last of these, so it never clears them.
    StreamLossSpan stream_span_;

    // Serialises the callers' start, stop and cache operations with each other.
    std::mutex control_;
    std::unique_ptr<RecordOutput> newOutput();

    std::function<std::unique_ptr<RecordOutput>()> outputs_; // under lock_
    std::atomic<std::size_t> queued_bytes_{0}; // handed over and not yet written
    std::size_t peak_queued_bytes_ = 0;
    std::atomic<u64> dropped_bytes_{0};
    std::atomic<u64> failed_bytes_{0};
    u64 output_bytes_ = 0; // written to the recording; lost with it when its close fails
    u64 lost_at_start_ = 0;
    u64 pending_hole_ = 0; // under lock_: shed since the last queued buffer
    std::size_t queue_limit_ = kMaxQueuedBytes; // under lock_
    u64 recordings_finished_ = 0; // under lock_
    u64 last_recording_lost_ = 0; // under lock_
    std::chrono::steady_clock::time_point last_drop_warning_{};
    bool drop_warned_ = false;
    // Cache changes asked for while a recording or a save runs, applied when it has ended.
    std::deque<CacheRequest> deferred_cache_requests_;
};

} // namespace tavrion
