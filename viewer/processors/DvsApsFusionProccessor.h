#pragma once

#include <tavrion/ApsFrame.h>
#include <tavrion/Event2D.h>
#include <tavrion/EventTriggerIn.h>
#include <tavrion/TrObjectPool.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tavrion {

// Pairs the combined camera's frames with the events recorded up to each frame's sync edge (a
// trigger of polarity 1), by device time alone. A frame carries its exposure window, which ends the
// camera's fixed window tail after the frame's edge; its batch is the one closed by the first sync
// at or after that edge, within half a frame period. A batch whose sync is older than the front
// frame's edge lost its frame; a frame whose first sync from its edge on comes more than half a
// period after the edge lost its own. Both are dropped and counted. Nothing is learned from the
// order of arrival, so a late frame or an overflow costs pictures, never alignment. A frame
// without times (window 0, 0) is handed on at once with no events: none can be told its own.
//
// The period is the smaller of the median recent steps between sync times and between frame edges
// (a lost edge doubles one step, a bounced one splits one: neither moves a median). The match
// tolerance is half of it but never less than kSyncLagUs; until a period is known a frame takes
// only a sync within kSyncLagUs of its edge.
//
// Bounds: closed batches are kept for kBatchKeepUs of device time behind the newest sync and while
// the memory they reserved stays within kBatchKeepBytes, so that a frame seconds late still meets
// its own; at most kFrameLimit frames wait for their syncs. The oldest entry goes first. A batch
// holds at most `batchCapacity` events (an append that would pass it empties the batch first) and
// reserves what its events need, up to that cap.
//
// Batches come from a pool of `poolCount` vectors, and frames are copied into pooled pixel buffers,
// each sized once and reused once every copy of the frame handed on is gone: no per-frame
// allocation on the camera's thread. Vectors and buffers that come back while the pool already
// holds its count idle are freed, and so is a batch that reserved far more than the recent batches
// need (batchFits), so a stall or a burst leaves no memory behind and a burst's batches do not
// spend the kept batches' bound after it.
//
// Threads: every operation takes one mutex; callbacks run with it held and must not call back.
// addApsData copies the frame before it takes the mutex.
class DvsApsFusionProccessor {
public:
    using Batch = std::shared_ptr<std::vector<Event2D>>;
    using FusionCallback = std::function<void(ApsFrame&, Event2D*, Event2D*)>;
    // The pair handed on as it is: the frame and the batch's owner.
    using PairCallback = std::function<void(ApsFrame&, const Batch&)>;

    static constexpr std::size_t kFrameLimit = 8;
    // The longest lag of a sync after its frame's edge taken without a known period: half the
    // shortest period the camera runs at (200 frames/s).
    static constexpr u64 kSyncLagUs = 2500;
    static constexpr u64 kBatchKeepUs = 4'000'000;
    static constexpr std::size_t kBatchKeepBytes = std::size_t(256) << 20;
    // A batch may reserve about this many times the recent need before it gives its memory back;
    // one that reserved at most kSmallBatchEvents always stays.
    static constexpr std::size_t kBatchSlack = 8;
    static constexpr std::size_t kSmallBatchEvents = 65536;

    explicit DvsApsFusionProccessor(std::size_t poolCount = 10, std::size_t batchCapacity = 0x300000);
    ~DvsApsFusionProccessor();
    DvsApsFusionProccessor(const DvsApsFusionProccessor&) = delete;
    DvsApsFusionProccessor& operator=(const DvsApsFusionProccessor&) = delete;

    // The device time of the exposure edge of a frame with its window's end `endTimestamp`.
    static u64 edgeOf(u64 endTimestamp);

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
        std::uint64_t droppedBatches = 0; // queue bounds or lost frame
        std::uint64_t droppedEvents = 0;  // emptied by the batch cap
        std::uint64_t framesWithoutTimes = 0;
        std::size_t queuedFrames = 0;
        std::size_t queuedBatches = 0;
        std::size_t queuedEvents = 0; // in the closed batches
        std::size_t queuedBytes = 0;  // reserved by the closed batches
        std::size_t idleBatches = 0;  // in the batch pool
        std::size_t idleFrameBuffers = 0;
        std::size_t deepestFrameQueue = 0;
        std::size_t deepestBatchQueue = 0;
        std::size_t currentBatchSize = 0;
    };
    Counters counters() const;

private:
    struct Closed {
        Batch events;
        u64 syncTime = 0;
        std::size_t bytes = 0; // reserved when it closed
    };
    struct Waiting {
        ApsFrame frame;
        u64 edge = 0;
    };
    // The middle of the last N values added (the upper middle of an even count).
    template <std::size_t N>
    class RecentMedian {
    public:
        void add(u64 value)
        {
            values_[next_] = value;
            next_ = (next_ + 1) % N;
            count_ = std::min(count_ + 1, N);
        }
        u64 median() const
        {
            if (count_ == 0) {
                return 0;
            }
            std::array<u64, N> sorted = values_;
            const auto end = sorted.begin() + static_cast<std::ptrdiff_t>(count_);
            const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(count_ / 2);
            std::nth_element(sorted.begin(), middle, end);
            return *middle;
        }
        void clear()
        {
            next_ = 0;
            count_ = 0;
        }

    private:
        std::array<u64, N> values_{};
        std::size_t next_ = 0;
        std::size_t count_ = 0;
    };
    // The median of a few recent positive steps of a series of device times.
    class Steps {
    public:
        void add(u64 t);
        // A bounced edge makes one short step and the one after it short of a period; a lost one
        // makes a double: the middle of the recent steps is neither.
        u64 median() const { return steps_.median(); }
        void clear();

    private:
        RecentMedian<8> steps_;
        u64 last_ = 0;
        bool any_ = false;
    };

    void fusionData();
    void deliver(ApsFrame& frame, const Batch& batch);
    void dropFrontBatch();
    void boundBatches();
    u64 period() const;
    u64 matchTolerance() const;
    Batch freshBatch();
    // Whether a batch that reserved `capacity` events may be kept while batches need `need`.
    static bool batchFits(std::size_t capacity, std::size_t need);
    ApsFrame pooledCopy(const ApsFrame& frame);
    void warnOverflow(const char* what);

    // The median event count of the last few closed batches; shared with the pool's check, which
    // runs on whichever thread lets a batch go. Before pool_, which is made with it.
    const std::shared_ptr<std::atomic<std::size_t>> batchNeed_;
    RecentMedian<4> batchSizes_;
    std::unique_ptr<TrObjectPool<std::vector<Event2D>>> pool_;
    std::unique_ptr<TrObjectPool<std::vector<u8>>> framePool_;
    std::size_t capacity_;
    std::deque<Closed> closed_;
    std::size_t closedEvents_ = 0;
    std::size_t closedBytes_ = 0;
    Batch current_;
    const Batch noEvents_;
    std::deque<Waiting> frames_;
    FusionCallback callback_;
    PairCallback pairCallback_;
    mutable std::mutex mutex_;

    // Device-time steps; reset by clear().
    Steps syncSteps_;
    Steps frameSteps_;

    Counters counters_;
    std::chrono::steady_clock::time_point lastWarning_{};
};

} // namespace tavrion
