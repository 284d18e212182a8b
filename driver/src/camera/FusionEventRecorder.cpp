#include "tavrion/FusionEventRecorder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "BackgroundThread.h"
#include "tavrion/DvsFileHeader.h"
#include "tavrion/Logger.h"

namespace tavrion {

std::unique_ptr<TrObjectPool<std::vector<uint8_t>>> makeReservedBufferPool(size_t count, size_t capacity)
{
    auto pool = TrObjectPoolFactory::createUniqueTrObjectPool<std::vector<uint8_t>>(count);
    // Reserved address space only: a buffer's pages are committed when it is first filled.
    std::vector<std::shared_ptr<std::vector<uint8_t>>> out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        out.push_back(pool->acquire());
        out.back()->reserve(capacity);
    }
    return pool;
}

namespace {

// A data buffer and a little more: the buffer is queued once a hand-over takes it past BufferBytes.
constexpr size_t kBufferCapacity = FusionEventRecorder::BufferBytes + 131072 * 2;

constexpr const char* kApsPrefix = "% aps_start_timestamp ";
// As long as the line it holds the place of; no reader takes it for a start time.
constexpr const char* kApsHeld = "% aps_start_timestamp_pending";
// How often the writer looks for the first frame while its line is held.
constexpr std::chrono::milliseconds kApsLook{10};

size_t apsLineLength()
{
    return std::char_traits<char>::length(kApsPrefix) + FusionEventRecorder::ApsLineDigits;
}

} // namespace

FusionEventRecorder::FusionEventRecorder(Hooks hooks) : hooks_(std::move(hooks)) {}

FusionEventRecorder::~FusionEventRecorder()
{
    stop();
}

int FusionEventRecorder::start(const std::string& path, DvsFileInfo info, std::function<uint64_t()> streamDroppedBytes)
{
    std::lock_guard control(controlMutex_);
    std::unique_lock lock(mutex_);
    if (recording_) {
        Logger::Instance().log_(Info, __FILE__, __LINE__, "Do not save again while saving.");
        return -1;
    }
    Logger::Instance().log_(Info, __FILE__, __LINE__, "Start recording DVS stream to %s.", path.c_str());
    file_.open(path, std::ios::binary | std::ios::trunc);
    if (!file_) {
        file_.clear();
        Logger::Instance().log_(Error, __FILE__, __LINE__, "%s", ("Unable to open " + path + " for writing.").c_str());
        return -1;
    }
    path_ = path;
    pool_ = TrObjectPoolFactory::createUniqueTrObjectPool<std::vector<uint8_t>>(PoolBuffers);
    current_ = takeBufferLocked();
    queue_.clear();
    queuedBytes_ = 0;
    accepting_ = false;
    accepted_ = 0;
    fileFailed_ = false;
    withFrames_ = hooks_.frameRecordingOn();
    apsLine_ = ApsLine::Settled;
    streamDropped_ = std::move(streamDroppedBytes);
    streamSpan_.clear();
    recording_ = true;
    writer_ = std::thread([this, info] { writerLoop(info); });
    return 0;
}

void FusionEventRecorder::stop()
{
    std::lock_guard control(controlMutex_);
    std::unique_lock lock(mutex_);
    if (!recording_ && !writer_.joinable()) {
        return;
    }
    const bool wasRecording = recording_;
    recording_ = false;
    if (accepting_) {
        queueCurrentLocked(); // the last, partial buffer belongs to the recording too
    }
    accepting_ = false;
    current_.reset();
    // The hand-overs are over: the span ends with the last buffer the file takes.
    const uint64_t streamLost = wasRecording ? streamSpan_.lost() : 0;
    streamDropped_ = nullptr;
    std::thread writer = std::move(writer_);
    lock.unlock();
    if (streamLost > 0) {
        streamLost_ += streamLost;
        // Never handed over, so never in the file: the host fell behind the stream.
        Logger::Instance().log_(Error, __FILE__, __LINE__,
                                "Recording %s lost %llu bytes of events before they reached the recorder.",
                                path_.c_str(), static_cast<unsigned long long>(streamLost));
    }
    condition_.notify_all();
    if (writer.joinable()) {
        writer.join();
    }
    lock.lock();
    queue_.clear();
    queuedBytes_ = 0;
    pool_.reset();
}

bool FusionEventRecorder::isAccepting()
{
    std::lock_guard lock(mutex_);
    return accepting_;
}

std::shared_ptr<std::vector<uint8_t>> FusionEventRecorder::takeBufferLocked()
{
    // Each of the pool's buffers gets its capacity when it is first taken and keeps it: a start
    // costs nothing, and a hand-over allocates only for the pool's first buffers.
    auto buffer = pool_->acquire();
    buffer->clear();
    if (buffer->capacity() < kBufferCapacity) {
        buffer->reserve(kBufferCapacity);
    }
    return buffer;
}

void FusionEventRecorder::queueCurrentLocked()
{
    if (current_ && !current_->empty()) {
        queuedBytes_ += current_->size();
        deepestBytes_ = std::max(deepestBytes_.load(), queuedBytes_);
        queue_.push_back(std::move(current_));
    }
    current_.reset();
}

void FusionEventRecorder::handOver(const uint8_t* data, size_t size)
{
    take(data, size, nullptr);
}

void FusionEventRecorder::handOver(const uint8_t* data, size_t size, uint64_t droppedBefore)
{
    take(data, size, &droppedBefore);
}

void FusionEventRecorder::take(const uint8_t* data, size_t size, const uint64_t* droppedBefore)
{
    std::unique_lock lock(mutex_);
    if (!accepting_ || size == 0) {
        return; // before the header is out the events are not the file's, nor their gaps
    }
    // Shed by the disk or not, the buffer lies inside the recording's stretch of the stream.
    streamSpan_.add(droppedBefore ? *droppedBefore : streamDropped_ ? streamDropped_() : 0);
    if (queuedBytes_ >= queueLimit_.load()) {
        // The disk is behind: what comes now goes, so that memory stays bounded.
        accepted_ += size;
        DropWarning::Due due;
        if (dropped_.count(size, due)) {
            Logger::Instance().log_(Warn, __FILE__, __LINE__,
                                    "Writing %s is behind: %llu bytes of events dropped (%llu since the last warning).",
                                    path_.c_str(), static_cast<unsigned long long>(due.total),
                                    static_cast<unsigned long long>(due.sinceLast));
        }
        return;
    }
    if (!current_) {
        current_ = takeBufferLocked();
    }
    current_->insert(current_->end(), data, data + size);
    accepted_ += size;
    if (current_->size() > BufferBytes) {
        queueCurrentLocked();
        lock.unlock();
        condition_.notify_all();
    }
}

void FusionEventRecorder::writeHeader(DvsFileInfo& info)
{
    uint64_t videoStart = 0;
    if (withFrames_) {
        // Until the first video frame is queued, the recording stops, or the bound passes.
        std::unique_lock lock(mutex_);
        const auto deadline = std::chrono::steady_clock::now() + FirstFrameWait;
        while (recording_ && (videoStart = hooks_.videoStartTimestamp()) == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            condition_.wait_for(lock, std::chrono::milliseconds(10));
        }
        if (videoStart == 0) {
            // A last look: the frame may have come since, and after a stop of both streams it is final.
            videoStart = hooks_.videoStartTimestamp();
        }
        if (videoStart == 0 && recording_) {
            Logger::Instance().log_(Warn, __FILE__, __LINE__,
                                    "No video frame within %lld ms: the aps_start_timestamp of %s follows the first frame",
                                    static_cast<long long>(FirstFrameWait.count()), path_.c_str());
            std::string held = kApsHeld;
            held.resize(apsLineLength(), ' ');
            file_ << held << "\n";
            apsLine_ = ApsLine::Held;
        } else if (videoStart == 0) {
            apsLine_ = ApsLine::Missing;
        } else {
            file_ << "% aps_start_timestamp " << videoStart << "\n";
        }
    }
    info.dvs_start_timestamp = hooks_.currentTimestamp();
    info.aps_start_timestamp = videoStart;
    file_ << generateDvsFileHeader(info);
}

void FusionEventRecorder::writeLateApsLine()
{
    const uint64_t videoStart = hooks_.videoStartTimestamp();
    if (videoStart == 0) {
        return;
    }
    std::string digits = std::to_string(videoStart);
    digits.insert(0, ApsLineDigits - digits.size(), '0');
    const std::string line = kApsPrefix + digits;
    errno = 0;
    const auto end = file_.tellp();
    file_.seekp(0); // the held line is the file's first
    file_.write(line.data(), static_cast<std::streamsize>(line.size()));
    file_.seekp(end);
    if (!file_ || !file_.flush()) {
        writeFailed(0, "the aps_start_timestamp line");
        apsLine_ = ApsLine::Missing;
        return;
    }
    apsLine_ = ApsLine::Settled;
    Logger::Instance().log_(Info, __FILE__, __LINE__, "aps_start_timestamp %llu written into %s",
                            static_cast<unsigned long long>(videoStart), path_.c_str());
}

void FusionEventRecorder::lookForApsLine()
{
    if (!file_) {
        apsLine_ = ApsLine::Missing;
        return;
    }
    // Asked before the time is read: a first frame and the video's stop between the two would
    // otherwise leave the line held for a time that was known. A stopped video keeps its time.
    const bool framesOn = hooks_.frameRecordingOn();
    writeLateApsLine();
    if (apsLine_ == ApsLine::Held && !framesOn) {
        // The frame recording ended without a frame: a later one's time is not this file's.
        apsLine_ = ApsLine::Missing;
    }
}

void FusionEventRecorder::writeFailed(uint64_t bytes, const char* step)
{
    failed_ += bytes;
    if (!fileFailed_) {
        fileFailed_ = true;
        const int error = errno;
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Recording %s failed at %s: %s.", path_.c_str(), step,
                                error != 0 ? std::strerror(error) : "unknown error");
    }
}

void FusionEventRecorder::writerLoop(DvsFileInfo info)
{
    nameCurrentThread("klv-raw-writer");
    writeHeader(info);
    errno = 0;
    if (!file_.flush()) {
        writeFailed(0, "the header");
    }
    uint64_t lastBatch = 0; // may not be on disk until the close succeeds
    std::unique_lock lock(mutex_);
    if (recording_) {
        accepting_ = true;
    }
    const auto ready = [this] { return !queue_.empty() || !recording_; };
    while (true) {
        if (apsLine_ == ApsLine::Held) {
            condition_.wait_for(lock, kApsLook, ready);
        } else {
            condition_.wait(lock, ready);
        }
        std::deque<std::shared_ptr<std::vector<uint8_t>>> out;
        out.swap(queue_);
        const bool last = !recording_;
        lock.unlock();
        if (apsLine_ == ApsLine::Held) {
            lookForApsLine();
        }
        if (!out.empty()) {
            writeDelay_.wait();
        }
        uint64_t batch = 0;
        for (auto& buffer : out) {
            batch += buffer->size();
            errno = 0;
            if (!file_.write(reinterpret_cast<const char*>(buffer->data()), static_cast<std::streamsize>(buffer->size()))) {
                writeFailed(buffer->size(), "a write"); // a failed stream takes nothing more: each buffer counts
            }
            buffer.reset();
        }
        if (batch > 0) {
            errno = 0;
            if (file_ && !file_.flush()) {
                writeFailed(batch, "a write");
            }
            lastBatch = file_ ? batch : 0;
        }
        lock.lock();
        queuedBytes_ -= batch; // written (or failed) only now: until then the buffers are held
        if (last && queue_.empty()) {
            break;
        }
    }
    lock.unlock();
    if (apsLine_ == ApsLine::Held) {
        lookForApsLine(); // the frame may have come while the last batch was written
    }
    if (apsLine_ != ApsLine::Settled) {
        ++startTimesMissing_;
        Logger::Instance().log_(Warn, __FILE__, __LINE__,
                                "No video frame during the recording: %s has no aps_start_timestamp", path_.c_str());
        apsLine_ = ApsLine::Settled;
    }
    const bool good = static_cast<bool>(file_);
    errno = 0;
    file_.close();
    if (good && !file_) {
        writeFailed(lastBatch, "the close");
    }
    file_.clear();
}

} // namespace tavrion
