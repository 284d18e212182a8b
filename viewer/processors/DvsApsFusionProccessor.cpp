#include "DvsApsFusionProccessor.h"

#include <QDebug>

#include <algorithm>
#include <utility>

namespace tavrion {

DvsApsFusionProccessor::DvsApsFusionProccessor(std::size_t poolCount, std::size_t batchCapacity)
    : pool_(TrObjectPoolFactory::createUniqueTrObjectPool<std::vector<Event2D>>(poolCount)),
      capacity_(std::max<std::size_t>(batchCapacity, 1))
{
    // Reserve every pooled vector now, so the event thread never waits for a first allocation.
    std::vector<Batch> warm;
    for (std::size_t i = 0; i < poolCount; ++i) {
        warm.push_back(freshBatch());
    }
    warm.clear();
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

DvsApsFusionProccessor::Batch DvsApsFusionProccessor::freshBatch()
{
    Batch batch = pool_->acquire();
    batch->clear();
    if (batch->capacity() < capacity_) {
        batch->reserve(capacity_);
    }
    return batch;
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

void DvsApsFusionProccessor::addApsData(ApsFrame frame)
{
    ApsFrame copy = frame.clone();
    std::lock_guard<std::mutex> lock(mutex_);
    const u64 t = copy.endTimestamp;
    if (t != 0) {
        if (lastFrameTime_ != 0 && t > lastFrameTime_) {
            const u64 step = t - lastFrameTime_;
            period_ = period_ == 0 ? step : std::min(period_, step);
        }
        lastFrameTime_ = t;
    }
    frames_.push_back(std::move(copy));
    if (frames_.size() > kQueueLimit) {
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
    current_->insert(current_->end(), begin, end);
}

void DvsApsFusionProccessor::addSyncSignal(const EventTriggerIn& trigger)
{
    if (trigger.polarity != 1) {
        return;
    }
    Batch next = freshBatch();
    std::lock_guard<std::mutex> lock(mutex_);
    closed_.push_back({std::exchange(current_, std::move(next)), trigger.timestamp});
    if (closed_.size() > kQueueLimit) {
        closed_.pop_front();
        ++counters_.droppedBatches;
        warnOverflow("sync signals without frames");
    }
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
    current_->clear();
    haveOffset_ = false;
    offset_ = 0;
    period_ = 0;
    lastFrameTime_ = 0;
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
    while (!frames_.empty() && !closed_.empty()) {
        ApsFrame& frame = frames_.front();
        Closed& batch = closed_.front();
        const u64 frameTime = frame.endTimestamp;
        if (haveOffset_ && frameTime != 0 && period_ != 0) {
            const std::int64_t miss = std::int64_t(frameTime - batch.syncTime) - offset_;
            const std::int64_t half = std::int64_t(period_ / 2);
            if (miss > half) {
                // The batch closed long before this frame: its own frame was lost.
                closed_.pop_front();
                ++counters_.droppedBatches;
                continue;
            }
            if (miss < -half) {
                // The frame came long before this batch's sync: its own sync was lost.
                frames_.pop_front();
                ++counters_.droppedFrames;
                continue;
            }
        } else if (!haveOffset_ && frameTime != 0) {
            offset_ = std::int64_t(frameTime - batch.syncTime);
            haveOffset_ = true;
        }
        ApsFrame taken = std::move(frame);
        Closed pair = std::move(batch);
        frames_.pop_front();
        closed_.pop_front();
        deliver(taken, pair.events);
    }
}

DvsApsFusionProccessor::Counters DvsApsFusionProccessor::counters() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    Counters c = counters_;
    c.queuedFrames = frames_.size();
    c.queuedBatches = closed_.size();
    c.currentBatchSize = current_->size();
    return c;
}

} // namespace tavrion
