#include "tavrion/DvsFileRecorder.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "FileRecorder/PlainRecordOutput.h"
#include "FileRecorder/RecordOutput.h"
#include "tavrion/DvsFileHeader.h"
#include "tavrion/Logger.h"
#include "tavrion/SerialFileName.h"

namespace tavrion {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kCacheFileSuffix = "tavrion.raw.tmp";
constexpr std::size_t kSaveChunk = 4 * 1048576;

unsigned long long ull(u64 value)
{
    return static_cast<unsigned long long>(value);
}

void removeFile(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (ec) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Error deleting file: %s", path.c_str());
    }
}

// Writes and flushes; a failure is logged with the system's reason and closes the file.
bool writeOrClose(RecordOutput& out, const std::string& path, const u8* data, std::size_t size)
{
    if (out.write(data, size) && out.flush()) {
        return true;
    }
    Logger::Instance().log_(Error, __FILE__, __LINE__, "Cannot write recording %s: %s", path.c_str(),
        out.lastError().c_str());
    out.close();
    return false;
}


} // namespace

DvsFileRecorder::DvsFileRecorder() : DvsFileRecorder(PlainRecordOutput::factory()) {}

DvsFileRecorder::DvsFileRecorder(std::function<std::unique_ptr<RecordOutput>()> outputs)
    // Empty buffers: each gets its room when first taken. Every camera a discovery finds builds a
    // recorder, and filling the pool here cost a discovery tens of milliseconds per camera.
    : pool_(kPoolBuffers, false), outputs_(std::move(outputs))
{
    std::lock_guard<std::mutex> guard(lock_);
    current_buffer_ = freshBufferLocked();
}

DvsFileRecorder::~DvsFileRecorder()
{
    if (recording_) {
        stopRecording();
    }
    // A save restarts the cache when it ends; that cache is stopped right below.
    if (save_thread_.joinable()) {
        save_thread_.join();
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        deferred_cache_requests_.clear();
        caching_ = false;
        recording_ = false;
        handOverLocked();
    }
    signal_.notify_all();
    if (cache_thread_.joinable()) {
        cache_thread_.join();
    }
    removeListedCacheFiles();
    if (writer_thread_.joinable()) {
        writer_thread_.join();
    }
    std::lock_guard<std::mutex> guard(lock_);
    time_source_ = nullptr;
}

void DvsFileRecorder::setTimeStampCallback(std::function<u64()> source)
{
    std::lock_guard<std::mutex> guard(lock_);
    time_source_ = std::move(source);
}

void DvsFileRecorder::setStreamLossCallback(std::function<u64()> source)
{
    std::lock_guard<std::mutex> guard(lock_);
    stream_loss_source_ = std::move(source);
}

void DvsFileRecorder::setFileInfo(const DvsFileInfo& info)
{
    std::lock_guard<std::mutex> guard(lock_);
    file_info_ = info;
}

bool DvsFileRecorder::isWorking()
{
    return recording_ || caching_;
}

void DvsFileRecorder::writeData(const std::vector<u8>& raw)
{
    append(raw, nullptr);
}

void DvsFileRecorder::writeData(const std::vector<u8>& raw, u64 droppedBefore)
{
    append(raw, &droppedBefore);
}

void DvsFileRecorder::append(const std::vector<u8>& raw, const u64* droppedBefore)
{
    if (raw.empty()) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Nobody takes buffers now: the next start would drop them anyway.
        if (!recording_ && !caching_) {
            return;
        }
        const u64 now = timeLocked();
        const u64 stamp = droppedBefore ? *droppedBefore : streamLossLocked();
        stream_span_.add(stamp);
        if (current_buffer_->empty()) {
            current_date_ = now;
            current_loss_mark_ = stamp;
        }
        current_buffer_->insert(current_buffer_->end(), raw.begin(), raw.end());
        // At low rates a buffer fills slowly: the cache still changes files every second.
        const bool due = caching_ && now > current_date_ && now - current_date_ > kCacheFileSpan;
        if (current_buffer_->size() <= kHandOverSize && !due) {
            return;
        }
        handOverLocked();
    }
    signal_.notify_one();
}

DvsFileRecorder::Statistics DvsFileRecorder::statistics()
{
    std::lock_guard<std::mutex> guard(lock_);
    Statistics s;
    s.queued_bytes = queued_bytes_;
    s.peak_queued_bytes = peak_queued_bytes_;
    s.dropped_bytes = dropped_bytes_;
    s.failed_bytes = failed_bytes_;
    s.recordings_finished = recordings_finished_;
    s.last_recording_lost_bytes = last_recording_lost_;
    return s;
}

void DvsFileRecorder::setQueueLimit(std::size_t bytes)
{
    std::lock_guard<std::mutex> guard(lock_);
    queue_limit_ = bytes;
}

DvsFileRecorder::Buffer DvsFileRecorder::freshBufferLocked()
{
    Buffer buffer = pool_.acquire();
    buffer->clear();
    buffer->reserve(kBufferReserve);
    return buffer;
}

void DvsFileRecorder::handOverLocked()
{
    const std::size_t size = current_buffer_->size();
    if (size == 0) {
        return;
    }
    if (queued_bytes_ >= queue_limit_) {
        dropLocked(size);
        pending_hole_ += size;
        current_buffer_->clear();
        return;
    }
    queue_.push_back({std::move(current_buffer_), current_date_, timeLocked(), pending_hole_, current_loss_mark_});
    pending_hole_ = 0;
    const std::size_t queued = queued_bytes_ += size;
    if (queued > peak_queued_bytes_) {
        peak_queued_bytes_ = queued;
    }
    current_buffer_ = freshBufferLocked();
}

void DvsFileRecorder::dropLocked(std::size_t bytes)
{
    dropped_bytes_ += bytes;
    const auto now = Clock::now();
    if (!drop_warned_ || now - last_drop_warning_ >= std::chrono::seconds(1)) {
        drop_warned_ = true;
        last_drop_warning_ = now;
        Logger::Instance().log_(Warn, __FILE__, __LINE__,
            "Recorder queue full (%zu bytes waiting for the disk): %llu bytes dropped so far",
            queued_bytes_.load(), ull(dropped_bytes_));
    }
}

u64 DvsFileRecorder::timeLocked() const
{
    return time_source_ ? time_source_() : 0;
}

u64 DvsFileRecorder::streamLossLocked() const
{
    return stream_loss_source_ ? stream_loss_source_() : 0;
}

std::deque<DvsFileRecorder::Queued> DvsFileRecorder::takeQueueLocked()
{
    std::deque<Queued> taken;
    taken.swap(queue_);
    return taken;
}

void DvsFileRecorder::discardQueueLocked()
{
    queue_.clear();
    queued_bytes_ = 0;
    pending_hole_ = 0;
}

void DvsFileRecorder::release(const Buffer& buffer)
{
    // Taken buffers count against the bound until they are written. No lock: the writer must not
    // wait for an append that is faulting in fresh pages.
    queued_bytes_ -= buffer->size();
}

// ---- cache mode switching ----

void DvsFileRecorder::setFileCacheTime(u16 count, std::string dir)
{
    std::lock_guard<std::mutex> control(control_);
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (recording_ || saving_) {
            deferred_cache_requests_.push_back({count, dir});
            Logger::Instance().log_(Info, __FILE__, __LINE__,
                "File cache change (%u files in %s) applied once the recording has been written",
                static_cast<unsigned>(count), dir.c_str());
            return;
        }
    }
    if (save_thread_.joinable()) {
        save_thread_.join();
    }
    applyCacheTime(count, dir);
}

void DvsFileRecorder::applyCacheTime(u16 count, const std::string& dir)
{
    if (count == 0) {
        cache_enabled_ = false;
        stopCacheThread();
        cache_directory_ = dir;
        return;
    }
    if (caching_) {
        return;
    }
    if (dir.empty()) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "File cache not switched on: no cache folder given");
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Cannot create cache folder %s: %s", dir.c_str(),
            ec.message().c_str());
    }
    cache_directory_ = dir;
    cache_count_ = count;
    cache_enabled_ = true;
    if (!ec) {
        removeStaleCacheFiles(dir);
    }
    startCacheThread();
}

void DvsFileRecorder::removeStaleCacheFiles(const std::string& dir)
{
    // Cache files of this serial that an earlier run left behind (a crash during a cached
    // recording leaves them numbered from the count up, where no later cycle reaches).
    std::string prefix;
    {
        std::lock_guard<std::mutex> guard(lock_);
        prefix = serialForFileName(file_info_.serial_number) + "_";
    }
    const std::string suffix = kCacheFileSuffix;
    // Every step by error code: a folder that fails to be read keeps its stale files for a later
    // sweep, and the cache is switched on all the same.
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0
            || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        const auto digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        if (digits.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code kind;
        if (!entry.is_regular_file(kind)) {
            continue;
        }
        Logger::Instance().log_(Info, __FILE__, __LINE__, "Removing stale cache file: %s", entry.path().c_str());
        removeFile(entry.path().string());
    }
    if (ec) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Cannot read cache folder %s: %s", dir.c_str(),
            ec.message().c_str());
    }
}

void DvsFileRecorder::applyDeferredCacheRequests()
{
    std::deque<CacheRequest> requests;
    {
        std::lock_guard<std::mutex> guard(lock_);
        requests.swap(deferred_cache_requests_);
    }
    for (const CacheRequest& request : requests) {
        applyCacheTime(request.count, request.dir);
    }
}

void DvsFileRecorder::startCacheThread()
{
    if (cache_thread_.joinable()) {
        cache_thread_.join();
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        current_cache_file_.reset();
        next_cache_file_due_ = false;
        file_number_ = 0;
        discardQueueLocked();
        current_buffer_ = freshBufferLocked();
        caching_ = true;
    }
    cache_thread_ = std::thread(&DvsFileRecorder::cacheLoop, this);
}

void DvsFileRecorder::stopCacheThread()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        caching_ = false;
        handOverLocked();
    }
    signal_.notify_all();
    if (cache_thread_.joinable()) {
        cache_thread_.join();
    }
}

void DvsFileRecorder::removeListedCacheFiles()
{
    std::deque<CacheFile> listed;
    {
        std::lock_guard<std::mutex> guard(lock_);
        listed.swap(cache_files_);
    }
    for (const CacheFile& file : listed) {
        removeFile(file.path);
    }
}

// ---- recording ----

void DvsFileRecorder::setOutputs(std::function<std::unique_ptr<RecordOutput>()> outputs)
{
    std::lock_guard<std::mutex> guard(lock_);
    outputs_ = std::move(outputs);
}

std::unique_ptr<RecordOutput> DvsFileRecorder::newOutput()
{
    std::lock_guard<std::mutex> guard(lock_);
    return outputs_();
}

bool DvsFileRecorder::startRecording(std::string path, DvsFileInfo& info)
{
    std::lock_guard<std::mutex> control(control_);
    if (saving_) {
        return false;
    }
    if (recording_) {
        Logger::Instance().log_(Warn, __FILE__, __LINE__, "A recording is running already; %s not started",
            path.c_str());
        return false;
    }
    if (save_thread_.joinable()) {
        save_thread_.join();
    }
    if (writer_thread_.joinable()) {
        writer_thread_.join();
    }

    auto output = newOutput();
    if (!output->open(path)) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Cannot open recording %s: %s", path.c_str(),
            output->lastError().c_str());
        return false;
    }
    u64 headerBytes = 0;
    if (!cache_enabled_) {
        Logger::Instance().log_(Info, __FILE__, __LINE__, "Start recording file ts: %llu",
            ull(info.dvs_start_timestamp));
        const std::string header = generateDvsFileHeader(info);
        if (!writeOrClose(*output, path, reinterpret_cast<const u8*>(header.data()), header.size())) {
            return false;
        }
        headerBytes = header.size();
    }
    output_path_ = std::move(path);
    output_ = std::move(output);
    output_bytes_ = headerBytes;

    std::lock_guard<std::mutex> guard(lock_);
    file_info_ = info;
    lost_at_start_ = dropped_bytes_ + failed_bytes_;
    if (!cache_enabled_) {
        stream_span_.clear(); // a cached recording counts from its oldest kept file instead
        discardQueueLocked();
        current_buffer_ = freshBufferLocked();
        recording_ = true;
        writer_thread_ = std::thread(&DvsFileRecorder::writerLoop, this);
    } else {
        // The cache thread keeps writing, now without dropping files.
        recording_ = true;
    }
    return true;
}

bool DvsFileRecorder::stopRecording()
{
    std::lock_guard<std::mutex> control(control_);
    if (saving_) {
        return false;
    }
    if (!recording_) {
        return true;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        recording_ = false;
        caching_ = false;
        handOverLocked();
    }
    signal_.notify_all();

    if (!cache_enabled_) {
        u64 streamLost = 0;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Its last buffer is in: writeData takes nothing more until the next start.
            streamLost = stream_span_.lost();
            if (time_source_) {
                Logger::Instance().log_(Info, __FILE__, __LINE__, "Stop recording file ts: %llu", ull(timeLocked()));
            }
        }
        if (writer_thread_.joinable()) {
            writer_thread_.join();
        }
        const u64 lost = dropped_bytes_ + failed_bytes_ - lost_at_start_ + streamLost;
        finishRecording(lost, streamLost);
        applyDeferredCacheRequests();
        return lost == 0;
    }

    if (cache_thread_.joinable()) {
        cache_thread_.join();
    }
    if (save_thread_.joinable()) {
        save_thread_.join();
    }
    saving_ = true;
    save_thread_ = std::thread(&DvsFileRecorder::saveLoop, this);
    return true;
}

bool DvsFileRecorder::writeOutput(const u8* data, std::size_t size)
{
    if (!writeOrClose(*output_, output_path_, data, size)) {
        return false;
    }
    output_bytes_ += size;
    return true;
}

u64 DvsFileRecorder::closeOutput()
{
    // Writes into a file whose folder was removed all succeed: only its missing name tells.
    const bool linked = output_->isLinked();
    if (output_->close() && linked) {
        return 0;
    }
    // The system took the bytes but could not keep them: none of the recording can be trusted.
    Logger::Instance().log_(Error, __FILE__, __LINE__, "Cannot close recording %s: %s", output_path_.c_str(),
        linked ? output_->lastError().c_str() : "the file was removed while it was written");
    const u64 lost = output_bytes_ > 0 ? output_bytes_ : 1;
    failed_bytes_ += lost;
    return lost;
}

void DvsFileRecorder::finishRecording(u64 lost, u64 streamLost)
{
    if (streamLost > 0) {
        Logger::Instance().log_(Error, __FILE__, __LINE__,
            "Recording %s lost %llu bytes of the stream before they reached the recorder (the host fell behind)",
            output_path_.c_str(), ull(streamLost));
    }
    if (lost > 0) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Recording %s is missing %llu bytes",
            output_path_.c_str(), ull(lost));
    }
    std::lock_guard<std::mutex> guard(lock_);
    ++recordings_finished_;
    last_recording_lost_ = lost;
}

void DvsFileRecorder::writerLoop()
{
    bool failed = false;
    for (;;) {
        std::deque<Queued> taken;
        {
            std::unique_lock<std::mutex> guard(lock_);
            signal_.wait(guard, [this] { return !queue_.empty() || !recording_; });
            if (queue_.empty()) {
                break;
            }
            taken = takeQueueLocked();
        }
        for (const Queued& item : taken) {
            const std::vector<u8>& buffer = *item.buffer;
            if (!failed && !writeOutput(buffer.data(), buffer.size())) {
                failed = true;
            }
            if (failed) {
                failed_bytes_ += buffer.size();
            }
            release(item.buffer);
        }
    }
    closeOutput();
}

// ---- cache thread ----

void DvsFileRecorder::cacheLoop()
{
    removeListedCacheFiles();
    Logger::Instance().log_(Info, __FILE__, __LINE__, "Start cache loop");
    for (;;) {
        std::deque<Queued> taken;
        {
            std::unique_lock<std::mutex> guard(lock_);
            signal_.wait(guard, [this] { return !queue_.empty() || (!recording_ && !caching_); });
            if (queue_.empty()) {
                break;
            }
            taken = takeQueueLocked();
        }
        for (const Queued& item : taken) {
            cacheBuffer(item);
            release(item.buffer);
        }
    }
    closeCacheFile();
    Logger::Instance().log_(Info, __FILE__, __LINE__, "End cache loop");
}

void DvsFileRecorder::cacheBuffer(const Queued& item)
{
    const std::vector<u8>& buffer = *item.buffer;
    const u64 date = item.date;
    const u64 now = item.time;
    u64 holeBefore = item.hole_before;
    // A buffer that begins after the file's second has passed starts the next file.
    if (current_cache_file_ && date >= *current_cache_file_ && date - *current_cache_file_ > kCacheFileSpan) {
        rotateCacheFile();
    }
    // A file starts with the date of its first buffer: the time of its first byte, which a reader
    // takes as the time to decode the recording from.
    if (!current_cache_file_) {
        const bool first = !next_cache_file_due_;
        if (first) {
            file_number_ = 0;
        }
        next_cache_file_due_ = false;
        const std::string path = openCacheFile(date, holeBefore, item.loss_mark);
        holeBefore = 0; // in front of the file, not inside it
        if (first) {
            Logger::Instance().log_(Info, __FILE__, __LINE__, "Start save cache file: %s", path.c_str());
        } else {
            Logger::Instance().log_(Info, __FILE__, __LINE__, "A frame of cache file was saved: %s", path.c_str());
        }
    }
    const u64 start = *current_cache_file_;
    countCacheLoss(holeBefore);
    writeCacheFile(buffer);
    // A time source that steps back starts one new file; counting goes on from its start.
    if (now >= start && now - start <= kCacheFileSpan) {
        return;
    }
    rotateCacheFile();
}

void DvsFileRecorder::rotateCacheFile()
{
    // One look at both flags, under the lock that start and stop change them under: a stop between
    // two separate reads looked like a cache that neither records nor caches but goes on.
    bool recording;
    bool caching;
    std::string unused;
    {
        std::lock_guard<std::mutex> guard(lock_);
        recording = recording_;
        caching = caching_;
        if (!recording && !caching) {
            // Stopped meanwhile: the save takes the listed files as they are, and what is left of
            // the queue goes on into this one. A new file would reuse the number (the path) of a
            // listed one and overwrite what the save is to read.
            return;
        }
        if (!recording && cache_files_.size() >= cache_count_) {
            unused = cache_files_.front().path;
            cache_files_.pop_front();
        }
    }
    closeCacheFile();
    current_cache_file_.reset();
    next_cache_file_due_ = true;
    ++file_number_;
    if (!unused.empty()) {
        Logger::Instance().log_(Info, __FILE__, __LINE__, "Delete unused buffer: %s", unused.c_str());
        // Removed now, not left for the next file of its number to overwrite: a cache stopped
        // before that would leave it behind, out of the list the clean-up goes by.
        removeFile(unused);
    }
    if (recording && file_number_ < cache_count_) {
        // Files written during a recording never reuse the numbers of the kept files.
        file_number_ += cache_count_;
        Logger::Instance().log_(Info, __FILE__, __LINE__, "Save cache file num: %d", static_cast<int>(file_number_));
    }
    if (!recording && caching && file_number_ >= cache_count_) {
        file_number_ = 0;
    }
}

std::string DvsFileRecorder::openCacheFile(u64 startTime, u64 holeBefore, u64 lossMark)
{
    std::string serial;
    {
        std::lock_guard<std::mutex> guard(lock_);
        serial = serialForFileName(file_info_.serial_number);
    }
    std::string path = cache_directory_ + "/" + serial + "_" + std::to_string(file_number_) + kCacheFileSuffix;
    current_cache_file_ = startTime;
    cache_file_bytes_ = 0;
    cache_file_path_ = path;

    cache_file_ = newOutput();
    bool opened = cache_file_->open(path);
    if (!opened) {
        // The folder may have gone since the cache was switched on.
        std::error_code ec;
        if (std::filesystem::create_directories(cache_directory_, ec)) {
            opened = cache_file_->open(path);
        }
    }
    if (!opened) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Cannot open cache file %s: %s", path.c_str(),
            cache_file_->lastError().c_str());
        cache_file_.reset();
    }
    // Listed even when it failed, so that the ring keeps its numbers; the save skips what is missing.
    std::lock_guard<std::mutex> guard(lock_);
    cache_files_.push_back({path, startTime, holeBefore, 0, 0, lossMark});
    return path;
}

DvsFileRecorder::CacheFile* DvsFileRecorder::currentCacheEntryLocked()
{
    // The newest entry, unless the ring has already let the file go.
    if (cache_files_.empty() || cache_files_.back().path != cache_file_path_) {
        return nullptr;
    }
    return &cache_files_.back();
}

void DvsFileRecorder::countCacheLoss(u64 bytes)
{
    if (bytes == 0) {
        return;
    }
    std::lock_guard<std::mutex> guard(lock_);
    if (CacheFile* entry = currentCacheEntryLocked()) {
        entry->lost += bytes;
    }
}

void DvsFileRecorder::writeCacheFile(const std::vector<u8>& buffer)
{
    if (!cache_file_) {
        dropped_bytes_ += buffer.size();
        countCacheLoss(buffer.size());
        return;
    }
    if (cache_file_->write(buffer.data(), buffer.size()) && cache_file_->flush()) {
        cache_file_bytes_ += buffer.size();
        return;
    }
    Logger::Instance().log_(Error, __FILE__, __LINE__, "Cannot write cache file %s: %s", cache_file_path_.c_str(),
        cache_file_->lastError().c_str());
    failed_bytes_ += buffer.size();
    countCacheLoss(buffer.size());
    cache_file_->close();
    cache_file_.reset();
    std::lock_guard<std::mutex> guard(lock_);
    if (CacheFile* entry = currentCacheEntryLocked()) {
        entry->bytes = cache_file_bytes_;
    }
}

void DvsFileRecorder::closeCacheFile()
{
    if (!cache_file_) {
        return;
    }
    const bool closed = cache_file_->close();
    if (!closed) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Cannot close cache file %s: %s", cache_file_path_.c_str(),
            cache_file_->lastError().c_str());
        failed_bytes_ += cache_file_bytes_;
        countCacheLoss(cache_file_bytes_);
    }
    cache_file_.reset();
    std::lock_guard<std::mutex> guard(lock_);
    if (CacheFile* entry = currentCacheEntryLocked()) {
        // A file lost whole is counted as lost, not again as missing from the recording.
        entry->bytes = closed ? cache_file_bytes_ : 0;
    }
}

// ---- save thread ----

void DvsFileRecorder::saveLoop()
{
    // The files stay listed: the cache removes them when it starts again, so that the recording is
    // complete without waiting for the removals.
    std::deque<CacheFile> files;
    DvsFileInfo info;
    u64 lost = 0;
    u64 streamLost = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        files = cache_files_;
        info = file_info_;
        lost = pending_hole_; // shed at the stop, after the last buffer the cache took
        pending_hole_ = 0;
        // From the first byte the recording holds, its oldest kept file's, to the last buffer
        // before the stop: the kept seconds before the start count too. The span stays as the
        // stop left it until the cache starts again, after this save.
        if (!files.empty()) {
            streamLost = stream_span_.lostSince(files.front().loss_mark);
        }
    }
    lost += streamLost;
    // An empty recording still gets its header, so that readers open it.
    if (!files.empty()) {
        info.dvs_start_timestamp = files.front().start_time;
    }
    const std::string header = generateDvsFileHeader(info);
    output_bytes_ = 0;
    bool outputFailed = !writeOutput(reinterpret_cast<const u8*>(header.data()), header.size());
    if (outputFailed) {
        lost += header.size();
    }

    std::vector<u8> chunk(kSaveChunk);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const CacheFile& file = files[i];
        // The hole before the first file lies before the recording's start.
        lost += file.lost + (i > 0 ? file.hole_before : 0);
        u64 appended = 0;
        if (appendCacheFile(file.path, chunk, outputFailed, appended)) {
            Logger::Instance().log_(Info, __FILE__, __LINE__, "app file: %s", file.path.c_str());
        }
        lost += file.bytes > appended ? file.bytes - appended : 0;
    }
    lost += closeOutput();
    finishRecording(lost, streamLost);
    finishSave();
}

bool DvsFileRecorder::appendCacheFile(const std::string& path, std::vector<u8>& chunk, bool& outputFailed, u64& appended)
{
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Cannot read cache file %s", path.c_str());
        return false;
    }
    bool complete = true;
    for (;;) {
        const ssize_t n = ::read(in, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            Logger::Instance().log_(Error, __FILE__, __LINE__, "Cannot read cache file %s", path.c_str());
            complete = false;
            break;
        }
        if (n == 0) {
            break;
        }
        const auto size = static_cast<std::size_t>(n);
        if (outputFailed || !writeOutput(chunk.data(), size)) {
            outputFailed = true;
            failed_bytes_ += size;
            complete = false;
        } else {
            appended += size;
        }
    }
    ::close(in);
    return complete;
}

void DvsFileRecorder::finishSave()
{
    bool first = true;
    for (;;) {
        std::deque<CacheRequest> requests;
        {
            std::lock_guard<std::mutex> guard(lock_);
            requests.swap(deferred_cache_requests_);
        }
        // Changes asked for during the recording replace the restart with the old settings.
        if (first && requests.empty()) {
            startCacheThread();
        }
        first = false;
        for (const CacheRequest& request : requests) {
            applyCacheTime(request.count, request.dir);
        }
        // A cache that stays off leaves nothing of the saved recording behind.
        if (!caching_) {
            removeListedCacheFiles();
        }
        std::lock_guard<std::mutex> guard(lock_);
        if (deferred_cache_requests_.empty()) {
            saving_ = false;
            return;
        }
    }
}

} // namespace tavrion
