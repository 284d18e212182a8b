#include "tavrion/FusionVideoRecorder.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "BackgroundThread.h"
#include "tavrion/FusionEventRecorder.h"
#include "tavrion/Logger.h"

namespace tavrion {

namespace {

// Commits the pages of the first `count` buffers the pool hands out (it reuses the latest returned
// first), so that the fusion thread's hand-over of the first frames does not wait for page faults.
void touchBuffers(TrObjectPool<std::vector<uint8_t>>& pool, size_t count)
{
    std::vector<std::shared_ptr<std::vector<uint8_t>>> out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        out.push_back(pool.acquire());
        out.back()->resize(FusionVideoRecorder::FrameBytes);
        out.back()->clear();
    }
}

} // namespace

FusionVideoRecorder::FusionVideoRecorder() = default;

FusionVideoRecorder::~FusionVideoRecorder()
{
    shutdown();
}

void FusionVideoRecorder::launch()
{
    shutdown();
    std::lock_guard lock(mutex_);
    alive_ = true;
    looping_ = true;
    writerReady_ = false;
    writerTried_ = false;
    thread_ = std::thread([this] { loop(); });
}

void FusionVideoRecorder::requestEnd()
{
    {
        std::lock_guard lock(mutex_);
        alive_ = false;
    }
    condition_.notify_all();
}

void FusionVideoRecorder::shutdown()
{
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        alive_ = false;
        thread = std::move(thread_);
    }
    condition_.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
}

void FusionVideoRecorder::queueLocked(Job job)
{
    if (job.kind == Job::Frame) {
        queuedBytes_ += FrameBytes;
        deepestBytes_ = std::max(deepestBytes_.load(), queuedBytes_);
    }
    jobs_.push_back(std::move(job));
    deepest_ = std::max(deepest_.load(), jobs_.size());
}

size_t FusionVideoRecorder::pendingFrames()
{
    std::lock_guard lock(mutex_);
    return queuedBytes_ / FrameBytes;
}

int FusionVideoRecorder::start(const std::string& dir, const std::string& name)
{
    std::lock_guard control(controlMutex_);
    auto result = std::make_shared<std::promise<int>>();
    auto answer = result->get_future();
    const std::string path = dir + "/" + name + ".mp4";
    bool backlog = false;
    {
        std::lock_guard lock(mutex_);
        if (recording_) {
            Logger::Instance().log_(Info, __FILE__, __LINE__, "Do not save again while saving.");
            return -1;
        }
        if (!alive_) {
            Logger::Instance().log_(Error, __FILE__, __LINE__, "Cannot record frames: the video writer is not available.");
            return -1;
        }
        // Behind an earlier recording's backlog the start does not wait for its turn: it checks
        // here that the file can be made, and the video thread reports a later failure.
        backlog = writerReady_ && (!jobs_.empty() || busy_);
        if (backlog && !std::ofstream(path, std::ios::binary | std::ios::app)) {
            Logger::Instance().log_(Error, __FILE__, __LINE__, "Cannot record frames into %s: the file cannot be written.",
                                    path.c_str());
            return -1;
        }
        queueLocked({Job::Open, path, nullptr, 0, backlog ? nullptr : result});
    }
    condition_.notify_all();
    if (!backlog && answer.get() != 0) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Cannot record frames into %s: %s.", path.c_str(),
                                writerReady_ ? "the file cannot be written" : "no video writer");
        return -1;
    }
    auto pool = makeReservedBufferPool(PoolBuffers, FrameBytes);
    touchBuffers(*pool, TouchedBuffers);
    recordingPath_ = path;
    streamDropsAtStart_ = streamDrops_ ? streamDrops_() : 0;
    std::lock_guard lock(mutex_);
    pool_ = std::move(pool);
    startTimestamp_ = 0;
    recording_ = true;
    return 0;
}

void FusionVideoRecorder::setStreamDrops(std::function<uint64_t()> drops)
{
    std::lock_guard control(controlMutex_);
    streamDrops_ = std::move(drops);
}

void FusionVideoRecorder::stop()
{
    std::lock_guard control(controlMutex_);
    uint64_t lost = 0;
    {
        std::lock_guard lock(mutex_);
        if (!recording_) {
            return;
        }
        recording_ = false;
        pool_.reset(); // queued frames keep their buffers
        lost = std::exchange(framesLostHere_, 0);
    }
    // Counted before the close is queued: a recording seen saved has counted them.
    const uint64_t drops = streamDrops_ ? streamDrops_() : 0;
    if (drops > streamDropsAtStart_) {
        lost += drops - streamDropsAtStart_;
    }
    if (lost > 0) {
        lostInStream_ += lost;
        Logger::Instance().log_(Error, __FILE__, __LINE__,
                                "Recording %s lost %llu of its frames before they reached the recorder.", recordingPath_.c_str(),
                                static_cast<unsigned long long>(lost));
    }
    {
        std::lock_guard lock(mutex_);
        if (!looping_) {
            return; // the ended thread finished the video, and no later thread has a file for a Close
        }
        queueLocked({Job::Close, {}, nullptr, 0, nullptr});
        ++closesPending_;
    }
    condition_.notify_all();
}

void FusionVideoRecorder::lose(uint64_t frames)
{
    std::lock_guard lock(mutex_);
    if (recording_) {
        framesLostHere_ += frames;
    }
}

bool FusionVideoRecorder::isSaving()
{
    std::lock_guard lock(mutex_);
    // A thread that has ended runs nothing more: waiting for it would never end.
    return closesPending_ > 0 && looping_;
}

bool FusionVideoRecorder::isLooping()
{
    std::lock_guard lock(mutex_);
    return looping_;
}

bool FusionVideoRecorder::waitIdle(std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, limit, [this] { return jobs_.empty() && !busy_; });
}

uint64_t FusionVideoRecorder::startTimestamp()
{
    std::lock_guard lock(mutex_);
    return startTimestamp_;
}

void FusionVideoRecorder::handOver(const uint8_t* nv12, size_t size, uint64_t exposureEnd)
{
    std::shared_ptr<std::vector<uint8_t>> buffer;
    {
        std::lock_guard lock(mutex_);
        if (!recording_) {
            return;
        }
        if (!alive_) {
            ++framesLostHere_; // the video thread has ended, or is ending: no video takes it
            return;
        }
        if (queuedBytes_ + FrameBytes > queueLimit_.load()) {
            // The encoder is behind: the newest frame goes, so that memory stays bounded.
            DropWarning::Due due;
            if (dropped_.count(1, due)) {
                Logger::Instance().log_(Warn, __FILE__, __LINE__,
                                        "The video encoder is behind: %llu frames dropped (%llu since the last warning).",
                                        static_cast<unsigned long long>(due.total),
                                        static_cast<unsigned long long>(due.sinceLast));
            }
            return;
        }
        buffer = pool_->acquire();
    }
    // The copy runs outside the lock: the encoder never waits for it, nor it for the encoder.
    buffer->assign(nv12, nv12 + std::min(size, FrameBytes));
    buffer->resize(FrameBytes);
    {
        std::lock_guard lock(mutex_);
        if (!recording_) {
            return; // stopped meanwhile
        }
        if (!alive_) {
            ++framesLostHere_;
            return;
        }
        if (startTimestamp_ == 0) {
            startTimestamp_ = exposureEnd;
            Logger::Instance().log_(Info, __FILE__, __LINE__, "Mp4 offset: %lld", static_cast<long long>(exposureEnd));
        }
        const auto pts = static_cast<int64_t>(exposureEnd - startTimestamp_);
        queueLocked({Job::Frame, {}, std::move(buffer), pts, nullptr});
        ++queuedFrames_;
    }
    condition_.notify_all();
}

void FusionVideoRecorder::recordingFailed(const char* reason)
{
    if (!fileFailed_) {
        fileFailed_ = true;
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Recording %s failed: %s.", filePath_.c_str(), reason);
    }
}

void FusionVideoRecorder::run(Job& job)
{
    switch (job.kind) {
    case Job::Open:
        if (!writerTried_) {
            makeWriter();
        }
        filePath_ = job.path;
        fileFrames_ = 0;
        fileFramesFailed_ = 0;
        fileFailed_ = false;
        fileOpen_ = writer_ && writer_->setOutputFile(job.path) == 0;
        if (job.result) {
            job.result->set_value(fileOpen_ ? 0 : -1); // the start reports it
            fileFailed_ = !fileOpen_;
        } else if (!fileOpen_) {
            discardUnopened();
            recordingFailed(writer_ ? "the file cannot be opened" : "no video writer");
        }
        break;
    case Job::Frame: {
        ++fileFrames_;
        if (!fileOpen_) {
            ++fileFramesFailed_;
            ++failed_;
            break;
        }
        encodeDelay_.wait();
        const auto begin = std::chrono::steady_clock::now();
        const int result = writer_->nv12ToVideo(job.frame->data(), job.pts);
        encodeNanos_ += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - begin).count();
        if (result == 0) {
            ++encoded_;
        } else if (result == -1) {
            ++fileFramesFailed_;
            ++failed_;
            recordingFailed("a frame could not be encoded or written");
        }
        break;
    }
    case Job::Close:
        finishFile();
        break;
    }
}

void FusionVideoRecorder::finishFile()
{
    if (fileOpen_) {
        const bool finished = writer_->flushAndCloseVideo() == 0;
        if (fileFrames_ == fileFramesFailed_) {
            discardFrameless();
        } else if (!finished) {
            // The file is not a finished video: none of its frames can be played.
            failed_ += fileFrames_ - fileFramesFailed_;
            recordingFailed("the video could not be finished");
        }
    }
    fileOpen_ = false;
}

void FusionVideoRecorder::discardFrameless()
{
    // A video without a frame has no video stream: no reader opens it.
    std::error_code error;
    std::filesystem::remove(filePath_, error);
    if (error) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Recording %s got no frame, and it could not be removed: %s.",
                                filePath_.c_str(), error.message().c_str());
    } else {
        Logger::Instance().log_(Warn, __FILE__, __LINE__, "Recording %s got no frame: the video is not kept.",
                                filePath_.c_str());
    }
}

void FusionVideoRecorder::discardUnopened()
{
    // Only the start's own check made it, empty: anything with bytes in it is not ours to remove.
    std::error_code error;
    if (std::filesystem::is_regular_file(filePath_, error) && std::filesystem::file_size(filePath_, error) == 0 && !error) {
        std::filesystem::remove(filePath_, error);
    }
}

void FusionVideoRecorder::makeWriter()
{
    writerTried_ = true;
    auto writer = std::make_shared<DataToVideoConverter>();
    writer->setConverterFmt(AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P);
    writer->setConverterFrameSize(2160, 3840, 2160, 3840);
    if (writer->initVideoConverter() < 0) {
        Logger::Instance().log_(Error, __FILE__, __LINE__,
                                "Video converter initialization failed, please confirm that the input file is correct.");
        writer.reset();
    }
    writer_ = writer;
    writerReady_ = writer_ != nullptr;
}

void FusionVideoRecorder::loop()
{
    // The encoder's own threads start from this one (at the first recording): all of them yield to
    // the acquisition threads, since the video queue may grow for a while, the frame and event rings may not.
    lowerCurrentThreadPriority(EncoderPriorityDrop);
    nameCurrentThread("klv-video");
    std::unique_lock lock(mutex_);
    while (true) {
        condition_.wait(lock, [this] { return !jobs_.empty() || !alive_; });
        if (jobs_.empty() && fileOpen_) {
            // Ended while a recording runs: its video is finished now, as the writer goes with
            // this thread. A stop meanwhile queues its Close, which then finds the file done.
            busy_ = true;
            lock.unlock();
            finishFile();
            lock.lock();
            busy_ = false;
            continue;
        }
        if (jobs_.empty()) {
            break; // ended, and nothing is pending
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        if (job.kind == Job::Frame) {
            queuedBytes_ -= FrameBytes;
        }
        busy_ = true;
        lock.unlock();
        run(job);
        lock.lock();
        busy_ = false;
        if (job.kind == Job::Close) {
            // After run(): a recording seen saved has counted every frame it lost.
            --closesPending_;
        }
        if (jobs_.empty()) {
            idle_.notify_all();
        }
    }
    looping_ = false;
    idle_.notify_all();
    lock.unlock();
    writer_.reset();
    writerReady_ = false;
}

} // namespace tavrion
