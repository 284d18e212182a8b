#pragma once

#include <tavrion/ApsFrame.h>
#include <tavrion/Event2D.h>
#include <tavrion/EventTriggerIn.h>
#include <tavrion/TrObjectPool.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tavrion {

// Pairs the combined camera's frames with the events recorded up to each frame's sync edge
// (a trigger of polarity 1). The first pair after construction or clear() is taken in arrival
// order and teaches the offset D = frame time - sync time; once the frame period P is known
// (the smallest positive step between successive frame times), the oldest frame and the oldest
// closed batch pair only when their difference lies within P/2 of D, and whichever of the two
// is more than P/2 too early lost its partner and is dropped. Frames of time 0 go in order.
//
// Bounds: at most kQueueLimit frames and closed batches each (the oldest dropped), and a batch
// of at most `batchCapacity` events (an append that would pass it empties the batch first).
//
// Threads: every operation takes one mutex; callbacks run with it held and must not call back.
// addApsData clones the frame before it takes the mutex.
class DvsApsFusionProccessor {
public:
    using Batch = std::shared_ptr<std::vector<Event2D>>;
    using FusionCallback = std::function<void(ApsFrame&, Event2D*, Event2D*)>;
    // The pair handed on as it is: the frame and the batch's owner.
    using PairCallback = std::function<void(ApsFrame&, const Batch&)>;

    static constexpr std::size_t kQueueLimit = 4;

    explicit DvsApsFusionProccessor(std::size_t poolCount = 10, std::size_t batchCapacity = 0x300000);
    ~DvsApsFusionProccessor();
    DvsApsFusionProccessor(const DvsApsFusionProccessor&) = delete;
    DvsApsFusionProccessor& operator=(const DvsApsFusionProccessor&) = delete;

    void addApsData(ApsFrame frame);
    void addDvsData(const Event2D* begin, const Event2D* end);
    void addSyncSignal(const EventTriggerIn& trigger);
    void addFusionDataCallback(FusionCallback callback);
    void addFusionPairCallback(PairCallback callback);
    void removeFusionDataCallback();
    void clear();

    struct Counters {
        std::uint64_t pairs = 0;
        std::uint64_t droppedFrames = 0;  // queue overflow or lost sync
        std::uint64_t droppedBatches = 0; // queue overflow or lost frame
        std::uint64_t droppedEvents = 0;  // emptied by the batch cap
        std::size_t queuedFrames = 0;
        std::size_t queuedBatches = 0;
        std::size_t deepestFrameQueue = 0;
        std::size_t currentBatchSize = 0;
    };
    Counters counters() const;

private:
    struct Closed {
        Batch events;
        u64 syncTime = 0;
    };
    void fusionData();
    void deliver(ApsFrame& frame, const Batch& batch);
    Batch freshBatch();
    void warnOverflow(const char* what);

    std::unique_ptr<TrObjectPool<std::vector<Event2D>>> pool_;
    std::size_t capacity_;
    std::deque<Closed> closed_;
    Batch current_;
    std::deque<ApsFrame> frames_;
    FusionCallback callback_;
    PairCallback pairCallback_;
    mutable std::mutex mutex_;

    // Pairing by time; reset by clear().
    bool haveOffset_ = false;
    std::int64_t offset_ = 0; // D
    u64 period_ = 0;          // P, 0 while unknown
    u64 lastFrameTime_ = 0;

    Counters counters_;
    std::chrono::steady_clock::time_point lastWarning_{};
};

} // namespace tavrion
