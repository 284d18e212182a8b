#include "DvsApsFusionProccessor.h"

#include <tavrion/KelvraCamera.h>

#include <QDebug>

#include <algorithm>
#include <array>
#include <utility>

namespace tavrion {

// ---------------------------------------------------------------- device-time steps

void DvsApsFusionProccessor::Steps::add(u64 t)
{
    if (any_ && t > last_) {
        steps_.add(t - last_);
    }
    if (!any_ || t > last_) {
        last_ = t;
    }
    any_ = true;
}

void DvsApsFusionProccessor::Steps::clear()
{
    steps_.clear();
    last_ = 0;
    any_ = false;
}

// ---------------------------------------------------------------- construction

DvsApsFusionProccessor::DvsApsFusionProccessor(std::size_t poolCount, std::size_t batchCapacity)
    // Batches and frame buffers made beyond the pools' counts (while frames stall, or the picture
    // thread holds a burst) are freed when they come back.
    : batchNeed_(std::make_shared<std::atomic<std::size_t>>(0)),
      pool_(TrObjectPoolFactory::createUniqueTrObjectPoolKeepingIdle<std::vector<Event2D>>(
          poolCount,
          [need = batchNeed_](const std::vector<Event2D>& batch) {
              return batchFits(batch.capacity(), need->load(std::memory_order_relaxed));
          })),
      // Empty until the first frames: each buffer is sized by the first frame it takes.
      framePool_(TrObjectPoolFactory::createUniqueTrObjectPoolKeepingIdle<std::vector<u8>>(kFrameLimit + 3)),
      capacity_(std::max<std::size_t>(batchCapacity, 1)),
      noEvents_(std::make_shared<std::vector<Event2D>>())
{
    current_ = freshBatch();
}

DvsApsFusionProccessor::~DvsApsFusionProccessor()
{
    std::lock_guard<std::mutex> lock(mutex_);
    callback_ = nullptr;
    pairCallback_ = nullptr;
    closed_.clear();
    frames_.clear();
    current_.reset();
}

u64 DvsApsFusionProccessor::edgeOf(u64 endTimestamp)
{
    return endTimestamp > KelvraCamera::WindowTailUs ? endTimestamp - KelvraCamera::WindowTailUs : 0;
}

// A batch grows by doubling, so it reserves less than twice the most events it ever held: at a
// steady rate (no batch above about kBatchSlack / 2 times the median) every batch fits and is
// reused as it is, with no reallocation; the check is a comparison per batch taken and given
// back. Only once the need fell far below what a batch reserved (the end of a burst, a stop) does
// that batch give its memory back. The need is the median of the last four batches, so one
// bounced or lost sync (a short or a double batch) does not move it.
bool DvsApsFusionProccessor::batchFits(std::size_t capacity, std::size_t need)
{
    return capacity <= kSmallBatchEvents || capacity / kBatchSlack <= need;
}

DvsApsFusionProccessor::Batch DvsApsFusionProccessor::freshBatch()
{
    // Not reserved up to the cap: a closed batch costs the bound what it reserved, so a batch holds
    // only what its events needed (the pooled ones keep it for the next). The pool hands out its
    // newest idle batch first: those that went idle during a burst are passed over once the need
    // has fallen, and the pool deletes each as it goes back.
    const std::size_t need = batchNeed_->load(std::memory_order_relaxed);
    Batch batch = pool_->acquire();
    for (std::size_t left = pool_->size(); left > 0 && !batchFits(batch->capacity(), need); --left) {
        batch = pool_->acquire();
    }
    if (!batchFits(batch->capacity(), need)) {
        std::vector<Event2D>().swap(*batch);
    }
    batch->clear();
    return batch;
}

ApsFrame DvsApsFusionProccessor::pooledCopy(const ApsFrame& frame)
{
    const std::shared_ptr<std::vector<u8>> pixels = framePool_->acquire();
    const u64 size = frame.getDataSize();
    if (pixels->size() != size) {
        pixels->resize(size); // once per buffer while the frame size stays
    }
    if (size > 0 && frame.data() != nullptr) {
        std::copy_n(frame.data(), size, pixels->data());
    }
    return ApsFrame(frame.width(), frame.height(), frame.beginTimestamp, frame.endTimestamp,
                    std::shared_ptr<u8[]>(pixels, pixels->data()), size);
}

void DvsApsFusionProccessor::warnOverflow(const char* what)
{
    const auto now = std::chrono::steady_clock::now();
    if (lastWarning_ == std::chrono::steady_clock::time_point{} || now - lastWarning_ >= std::chrono::seconds(1)) {
        lastWarning_ = now;
        qWarning().noquote() << "Fusion pairing:" << what << "- dropped frames" << counters_.droppedFrames
                             << "batches" << counters_.droppedBatches << "events" << counters_.droppedEvents;
    }
}

// ---------------------------------------------------------------- hand-over

void DvsApsFusionProccessor::addApsData(ApsFrame frame)
{
    ApsFrame copy = pooledCopy(frame);
    std::lock_guard<std::mutex> lock(mutex_);
    if (copy.endTimestamp == 0) {
        ++counters_.framesWithoutTimes;
        deliver(copy, noEvents_);
        return;
    }
    const u64 edge = edgeOf(copy.endTimestamp);
    frameSteps_.add(edge);
    frames_.push_back({std::move(copy), edge});
    if (frames_.size() > kFrameLimit) {
        frames_.pop_front();
        ++counters_.droppedFrames;
        warnOverflow("frames without sync signals");
    }
    counters_.deepestFrameQueue = std::max(counters_.deepestFrameQueue, frames_.size());
    fusionData();
}

void DvsApsFusionProccessor::addDvsData(const Event2D* begin, const Event2D* end)
{
    if (begin == nullptr || end <= begin) {
        return;
    }
    std::size_t n = std::size_t(end - begin);
    std::lock_guard<std::mutex> lock(mutex_);
    if (n > capacity_) {
        counters_.droppedEvents += n - capacity_;
        begin = end - capacity_;
        n = capacity_;
    }
    if (current_->size() + n > capacity_) {
        counters_.droppedEvents += current_->size();
        current_->clear();
        warnOverflow("a batch reached its cap without a sync signal");
    }
    const std::size_t needed = current_->size() + n;
    if (needed > current_->capacity()) {
        // Doubling, but never past the cap.
        current_->reserve(std::min(capacity_, std::max(needed, 2 * current_->capacity())));
    }
    current_->insert(current_->end(), begin, end);
}

void DvsApsFusionProccessor::addSyncSignal(const EventTriggerIn& trigger)
{
    if (trigger.polarity != 1) {
        return;
    }
    Batch next = freshBatch();
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t bytes = current_->capacity() * sizeof(Event2D);
    batchSizes_.add(current_->size());
    batchNeed_->store(static_cast<std::size_t>(batchSizes_.median()), std::memory_order_relaxed);
    closedEvents_ += current_->size();
    closedBytes_ += bytes;
    closed_.push_back({std::exchange(current_, std::move(next)), trigger.timestamp, bytes});
    syncSteps_.add(trigger.timestamp);
    boundBatches();
    counters_.deepestBatchQueue = std::max(counters_.deepestBatchQueue, closed_.size());
    fusionData();
}

void DvsApsFusionProccessor::addFusionDataCallback(FusionCallback callback)
{
    std::lock_guard<std::mutex> lock(mutex_);
    callback_ = std::move(callback);
}

void DvsApsFusionProccessor::addFusionPairCallback(PairCallback callback)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pairCallback_ = std::move(callback);
}

void DvsApsFusionProccessor::removeFusionDataCallback()
{
    std::lock_guard<std::mutex> lock(mutex_);
    callback_ = nullptr;
    pairCallback_ = nullptr;
}

void DvsApsFusionProccessor::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.clear();
    closed_.clear();
    closedEvents_ = 0;
    closedBytes_ = 0;
    current_->clear();
    syncSteps_.clear();
    frameSteps_.clear();
    // A new stream: the batches that come back from this one give back what they reserved.
    batchSizes_.clear();
    batchNeed_->store(0, std::memory_order_relaxed);
}

// ---------------------------------------------------------------- pairing

u64 DvsApsFusionProccessor::period() const
{
    const u64 syncs = syncSteps_.median();
    const u64 frames = frameSteps_.median();
    if (syncs == 0 || frames == 0) {
        return std::max(syncs, frames);
    }
    return std::min(syncs, frames);
}

u64 DvsApsFusionProccessor::matchTolerance() const
{
    // Half a period tells a frame's own sync from the next frame's; with no period known yet only
    // a sync close after the edge can be told its own.
    return std::max(period() / 2, kSyncLagUs);
}

void DvsApsFusionProccessor::dropFrontBatch()
{
    closedEvents_ -= closed_.front().events->size();
    closedBytes_ -= closed_.front().bytes;
    closed_.pop_front();
    ++counters_.droppedBatches;
}

void DvsApsFusionProccessor::boundBatches()
{
    // The newest batch stays: its frame is the one most likely still to come.
    const u64 newest = closed_.back().syncTime;
    while (closed_.size() > 1 &&
           (newest - std::min(newest, closed_.front().syncTime) > kBatchKeepUs || closedBytes_ > kBatchKeepBytes)) {
        dropFrontBatch();
        warnOverflow("sync signals without frames");
    }
}

void DvsApsFusionProccessor::deliver(ApsFrame& frame, const Batch& batch)
{
    ++counters_.pairs;
    if (callback_) {
        Event2D* data = batch->data();
        callback_(frame, data, data + batch->size());
    }
    if (pairCallback_) {
        pairCallback_(frame, batch);
    }
}

void DvsApsFusionProccessor::fusionData()
{
    while (!frames_.empty()) {
        Waiting& frame = frames_.front();
        // Frames come in device order: a batch closed before this frame's edge belonged to a frame
        // that is gone.
        while (!closed_.empty() && closed_.front().syncTime < frame.edge) {
            dropFrontBatch();
        }
        if (closed_.empty()) {
            return; // its sync has not come yet
        }
        if (closed_.front().syncTime - frame.edge > matchTolerance()) {
            // The first sync from its edge on belongs to a later frame: its own was lost.
            frames_.pop_front();
            ++counters_.droppedFrames;
            continue;
        }
        Waiting taken = std::move(frame);
        Closed batch = std::move(closed_.front());
        frames_.pop_front();
        closed_.pop_front();
        closedEvents_ -= batch.events->size();
        closedBytes_ -= batch.bytes;
        deliver(taken.frame, batch.events);
    }
}

DvsApsFusionProccessor::Counters DvsApsFusionProccessor::counters() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    Counters c = counters_;
    c.queuedFrames = frames_.size();
    c.queuedBatches = closed_.size();
    c.queuedEvents = closedEvents_;
    c.queuedBytes = closedBytes_;
    c.idleBatches = pool_->size();
    c.idleFrameBuffers = framePool_->size();
    c.currentBatchSize = current_->size();
    return c;
}

} // namespace tavrion
