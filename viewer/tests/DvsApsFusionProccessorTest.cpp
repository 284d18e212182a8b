#include "DvsApsFusionProccessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using tavrion::ApsFrame;
using tavrion::DvsApsFusionProccessor;
using tavrion::Event2D;
using tavrion::EventTriggerIn;

namespace {

// The combined camera's time relations at 30 frames/s: frame n has its edge at n * P, its window
// ends 25,720 us after the edge and its sync follows the edge by 1 ms.
constexpr tavrion::u64 kPeriod = 33333;
constexpr tavrion::u64 kWindowTail = 25720;
constexpr tavrion::u64 kSyncAfter = 1000;
// A bounced or doubled sync edge follows its sync by this much.
constexpr tavrion::u64 kBounceAfter = 500;

tavrion::u64 frameEnd(tavrion::u64 n)
{
    return n * kPeriod + kWindowTail;
}

tavrion::u64 syncTime(tavrion::u64 n, tavrion::u64 after = kSyncAfter)
{
    return n * kPeriod + after;
}

// Plays a script against the pairing and writes down which frame met which events.
// Tokens: Fn frame n; Zn frame n of time 0; Sn rising sync of frame n; Bn a bounce of it; sn falling
// sync; en an event tagged n; C clear. A pair reads "n:tags" ("n:-" for an empty batch).
class Script {
public:
    // `syncAfter`: how long a sync follows its frame's edge on this device.
    explicit Script(bool withCallback = true, tavrion::u64 syncAfter = kSyncAfter)
        : pairing_(2, 64), syncAfter_(syncAfter)
    {
        if (withCallback) {
            pairing_.addFusionDataCallback([this](ApsFrame& f, Event2D* b, Event2D* e) {
                std::ostringstream s;
                s << f.beginTimestamp << ':';
                if (b == e) {
                    s << '-';
                }
                for (Event2D* i = b; i != e; ++i) {
                    s << (i == b ? "" : ",") << i->timestamp;
                }
                pairs_.push_back(s.str());
            });
        }
    }
    std::vector<std::string> run(const std::string& script)
    {
        std::istringstream in(script);
        std::string token;
        while (in >> token) {
            const char kind = token[0];
            const tavrion::u64 n = token.size() > 1 ? std::stoull(token.substr(1)) : 0;
            switch (kind) {
            case 'F': pairing_.addApsData(ApsFrame(4, 2, n, frameEnd(n))); break;
            case 'Z': pairing_.addApsData(ApsFrame(4, 2, n, 0)); break;
            case 'S': pairing_.addSyncSignal(EventTriggerIn(0, 1, syncTime(n, syncAfter_))); break;
            case 'B': pairing_.addSyncSignal(EventTriggerIn(0, 1, syncTime(n, syncAfter_) + kBounceAfter)); break;
            case 's': pairing_.addSyncSignal(EventTriggerIn(0, 0, syncTime(n, syncAfter_))); break;
            case 'e': {
                const Event2D ev(1, 1, 1, n);
                pairing_.addDvsData(&ev, &ev + 1);
                break;
            }
            case 'C': pairing_.clear(); break;
            default: ADD_FAILURE() << "bad token " << token;
            }
        }
        return std::exchange(pairs_, {});
    }
    DvsApsFusionProccessor& pairing() { return pairing_; }

private:
    DvsApsFusionProccessor pairing_;
    tavrion::u64 syncAfter_;
    std::vector<std::string> pairs_;
};

using Pairs = std::vector<std::string>;

// A stream whose frames reach the pairing `lag` syncs after their own (a start-up stall), then
// keep that distance: every frame must still meet its own batch.
std::string laggedStream(int lag, int frames)
{
    std::string script;
    for (int n = 1; n <= frames + lag; ++n) {
        if (n <= frames) {
            script += " e" + std::to_string(n) + " S" + std::to_string(n);
        }
        if (n > lag) {
            script += " F" + std::to_string(n - lag);
        }
    }
    return script;
}

Pairs ownPairs(int frames)
{
    Pairs pairs;
    for (int n = 1; n <= frames; ++n) {
        pairs.push_back(std::to_string(n) + ":" + std::to_string(n));
    }
    return pairs;
}

} // namespace

TEST(DvsApsFusionProccessor, PairsFramesWithTheirBatches)
{
    struct Case {
        const char* name;
        const char* script;
        Pairs want;
        tavrion::u64 syncAfter = kSyncAfter;
    };
    const std::vector<Case> cases = {
        {"in order", "e1 F1 S1 e2 F2 S2 e3 F3 S3", {"1:1", "2:2", "3:3"}},
        {"sync first", "e1 S1 F1 e2 S2 F2", {"1:1", "2:2"}},
        {"F1 F2 then one sync", "e1 F1 F2 S1", {"1:1"}},
        {"F1 F2, one sync, then the next", "e1 F1 F2 S1 e2 S2", {"1:1", "2:2"}},
        {"two syncs then a frame", "e1 S1 e2 S2 F1", {"1:1"}},
        {"two syncs then two frames", "e1 S1 e2 S2 F1 F2", {"1:1", "2:2"}},
        {"empty batch", "e1 F1 S1 F2 S2", {"1:1", "2:-"}},
        {"polarity 0", "e1 F1 s1 e2 S1", {"1:1,2"}},
        {"lost sync", "e1 F1 S1 e2 F2 e3 F3 S3 e4 F4 S4", {"1:1", "3:2,3", "4:4"}},
        {"lost frame", "e1 F1 S1 e2 F2 S2 e3 S3 e4 F4 S4", {"1:1", "2:2", "4:4"}},
        {"bursts of 3 and 3", "e1 F1 S1 F2 F3 F4 e2 S2 e3 S3 e4 S4", {"1:1", "2:2", "3:3", "4:4"}},
        {"syncs of a burst first", "e1 F1 S1 e2 S2 e3 S3 e4 S4 F2 F3 F4", {"1:1", "2:2", "3:3", "4:4"}},
        {"stall of syncs then their return", "e1 F1 S1 e2 F2 F3 F4 F5 F6 F7 e8 F8 S8 e9 F9 S9", {"1:1", "8:2,8", "9:9"}},
        {"five frames before the first sync", "F1 F2 F3 F4 F5 e1 S1 e2 S2 e3 S3 e4 S4 e5 S5",
         {"1:1", "2:2", "3:3", "4:4", "5:5"}},
        {"a frame six periods late in mid-stream",
         "e1 S1 F1 e2 S2 F2 e3 S3 e4 S4 e5 S5 e6 S6 e7 S7 e8 S8 e9 S9 F3 F4 F5 F6 F7 F8 F9 e10 S10 F10",
         {"1:1", "2:2", "3:3", "4:4", "5:5", "6:6", "7:7", "8:8", "9:9", "10:10"}},
        {"a lost sync while frames come late", "e1 S1 e2 S2 e3 S3 F1 F2 e4 e5 S5 F3 F4 F5 e6 S6 F6",
         {"1:1", "2:2", "3:3", "5:4,5", "6:6"}},
        {"a lost frame while frames come late", "e1 S1 e2 S2 e3 S3 F1 e4 S4 F3 F4", {"1:1", "3:3", "4:4"}},
        {"frames of time 0 come without events", "e1 Z1 S1 e2 Z2 S2 e3 Z3 S3", {"1:-", "2:-", "3:-"}},
        {"a frame of time 0 among timed ones", "e1 F1 S1 e2 Z2 S2 e3 F3 S3", {"1:1", "2:-", "3:3"}},
        {"a bounced sync does not shrink the period",
         "e1 F1 S1 B1 e2 F2 S2 e3 F3 S3 e4 F4 S4 e5 F5 S5 e6 F6 S6 e7 F7 S7 e8 F8 S8 e9 F9 S9 e10 F10 S10",
         {"1:1", "2:2", "3:3", "4:4", "5:5", "6:6", "7:7", "8:8", "9:9", "10:10"}},
        {"a bounced sync on a device whose sync lags 5 ms", "e1 F1 F2 S1 B1 e2 S2 e3 F3 S3 e4 F4 S4 e5 F5 S5",
         {"1:1", "2:2", "3:3", "4:4", "5:5"}, 5000},
        {"first sync lost, first frame late, no period yet", "e1 e2 S2 F1 F2 e3 S3 F3", {"2:1,2", "3:3"}},
        {"clear", "e1 F1 e2 C e3 F3 S3 e4 F4 S4", {"3:3", "4:4"}},
        {"clear drops what waits", "e1 F1 F2 S1 C F3 e3 S3", {"1:1", "3:3"}},
    };
    for (const Case& k : cases) {
        Script script(true, k.syncAfter);
        EXPECT_EQ(script.run(k.script), k.want) << k.name;
    }
    // The first frame after 0, 5, 6 and 9 syncs.
    for (const int lag : {0, 5, 6, 9}) {
        Script script;
        EXPECT_EQ(script.run(laggedStream(lag, 15)), ownPairs(15)) << "first frame after " << lag << " syncs";
    }
}

TEST(DvsApsFusionProccessor, WithoutCallbackPairsAreStillTaken)
{
    Script script(false);
    script.run("e1 F1 S1 e2 F2 S2");
    const auto c = script.pairing().counters();
    EXPECT_EQ(c.pairs, 2u);
    EXPECT_EQ(c.queuedFrames, 0u);
    EXPECT_EQ(c.queuedBatches, 0u);
}

TEST(DvsApsFusionProccessor, LossesAreCounted)
{
    Script script;
    script.run("e1 F1 S1 e2 F2 e3 F3 S3 e4 S4 e5 F5 S5");
    const auto c = script.pairing().counters();
    EXPECT_EQ(c.droppedFrames, 1u);  // F2 lost its sync
    EXPECT_EQ(c.droppedBatches, 1u); // batch 4 lost its frame
    EXPECT_EQ(c.pairs, 3u);
}

// Ten seconds of a camera whose sync edges stopped: 30 frames/s, 10 million events/s.
TEST(DvsApsFusionProccessor, QueuesAndTheBatchStayBoundedWithoutSyncs)
{
    constexpr std::size_t kCap = 200000;
    DvsApsFusionProccessor pairing(2, kCap);
    int delivered = 0;
    pairing.addFusionDataCallback([&](ApsFrame&, Event2D*, Event2D*) { ++delivered; });
    std::vector<Event2D> range(20000, Event2D(5, 5, 1, 0));
    const std::size_t rangesPerFrame = 10000000 / 30 / range.size(); // 16
    std::size_t appended = 0;
    std::size_t maxBatch = 0;
    for (int f = 0; f < 300; ++f) {
        for (std::size_t r = 0; r < rangesPerFrame; ++r) {
            pairing.addDvsData(range.data(), range.data() + range.size());
            appended += range.size();
        }
        pairing.addApsData(ApsFrame(8, 4, 0, frameEnd(tavrion::u64(f + 1))));
        const auto c = pairing.counters();
        EXPECT_LE(c.queuedFrames, DvsApsFusionProccessor::kFrameLimit);
        EXPECT_EQ(c.queuedBatches, 0u);
        maxBatch = std::max(maxBatch, c.currentBatchSize);
    }
    const auto c = pairing.counters();
    EXPECT_LE(maxBatch, kCap);
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(c.droppedFrames, 300u - DvsApsFusionProccessor::kFrameLimit);
    EXPECT_EQ(c.droppedEvents + c.currentBatchSize, appended);
    // The sync returns and pairing resumes with the frame of that sync.
    pairing.addSyncSignal(EventTriggerIn(0, 1, syncTime(300)));
    EXPECT_EQ(delivered, 1);
}

// Ten seconds of syncs whose frames stopped: the batches of the last few seconds stay, so a frame
// that comes almost that late still meets its own; one later than that finds its batch gone.
TEST(DvsApsFusionProccessor, BatchesStayForSecondsOfDeviceTime)
{
    Script script;
    std::string syncs;
    for (int n = 1; n <= 300; ++n) {
        syncs += " e" + std::to_string(n) + " S" + std::to_string(n);
    }
    EXPECT_TRUE(script.run(syncs).empty());
    auto c = script.pairing().counters();
    const std::size_t kept = DvsApsFusionProccessor::kBatchKeepUs / kPeriod + 1;
    EXPECT_EQ(c.queuedBatches, kept);
    EXPECT_EQ(c.queuedEvents, kept);
    EXPECT_EQ(c.droppedBatches, 300u - kept);
    EXPECT_EQ(script.run("F100 F181 F182"), (Pairs{"181:181", "182:182"}));
    c = script.pairing().counters();
    EXPECT_EQ(c.droppedFrames, 1u);
    EXPECT_EQ(c.droppedBatches, 300u - kept + (181 - (301 - kept)));
}

// A 4 s frame stall while the syncs go on, then the frames return in a burst that a slow picture
// thread holds for a while: once it lets go, the pools keep no more than their own counts idle.
TEST(DvsApsFusionProccessor, AfterAStallThePoolsKeepOnlyTheirOwnCount)
{
    constexpr std::size_t kPoolCount = 2;
    DvsApsFusionProccessor pairing(kPoolCount, 64);
    std::vector<std::pair<ApsFrame, DvsApsFusionProccessor::Batch>> held;
    pairing.addFusionPairCallback(
        [&](ApsFrame& f, const DvsApsFusionProccessor::Batch& b) { held.emplace_back(f, b); });
    const Event2D ev(1, 1, 1, 0);
    const tavrion::u64 stallSyncs = DvsApsFusionProccessor::kBatchKeepUs / kPeriod;
    for (tavrion::u64 n = 1; n <= stallSyncs; ++n) {
        pairing.addDvsData(&ev, &ev + 1);
        pairing.addSyncSignal(EventTriggerIn(0, 1, syncTime(n)));
    }
    EXPECT_EQ(pairing.counters().queuedBatches, stallSyncs);
    constexpr tavrion::u64 kBurst = 30;
    for (tavrion::u64 n = stallSyncs - kBurst + 1; n <= stallSyncs; ++n) {
        pairing.addApsData(ApsFrame(4, 2, n, frameEnd(n)));
    }
    ASSERT_EQ(held.size(), kBurst);
    held.clear();
    const auto c = pairing.counters();
    EXPECT_EQ(c.queuedBatches, 0u);
    EXPECT_EQ(c.idleBatches, kPoolCount);
    EXPECT_EQ(c.idleFrameBuffers, DvsApsFusionProccessor::kFrameLimit + 3);
}

// Large batches during a stall: what the kept ones reserved, not their events, meets the bound.
TEST(DvsApsFusionProccessor, KeptBatchesAreBoundedByTheMemoryTheyReserve)
{
    constexpr std::size_t kCap = std::size_t(1) << 20;
    DvsApsFusionProccessor pairing(2, kCap);
    // Half the cap and one event more: the batch reserves twice what its events take.
    const std::vector<Event2D> range(kCap / 2, Event2D(1, 1, 1, 0));
    for (tavrion::u64 n = 1; n <= 17; ++n) {
        pairing.addDvsData(range.data(), range.data() + range.size());
        pairing.addDvsData(range.data(), range.data() + 1);
        pairing.addSyncSignal(EventTriggerIn(0, 1, syncTime(n)));
        const auto c = pairing.counters();
        EXPECT_LE(c.queuedBytes, DvsApsFusionProccessor::kBatchKeepBytes) << "after sync " << n;
        EXPECT_GE(c.queuedBytes, c.queuedEvents * sizeof(Event2D));
    }
    EXPECT_GT(pairing.counters().droppedBatches, 0u);
}

// A frame stall at 100 thousand events/s, 5 frames/s, with the default pool and cap: the batches
// of the last 4 s stay, whatever came before. After a burst of 10 million events/s whose frames
// came late (so that every pooled batch grew to its 32 MiB), the batches the burst left in the
// pool give back what they reserved rather than spend the bound on a few hundred kilobytes each.
TEST(DvsApsFusionProccessor, AStallKeepsItsSecondsAfterABurst)
{
    constexpr tavrion::u64 kSlowPeriod = 200000;
    constexpr std::size_t kRange = 65536;
    const std::vector<Event2D> range(kRange, Event2D(1, 1, 1, 0));
    struct Case {
        const char* name;
        std::size_t burstRanges; // per batch: 30 ranges are 10 million events/s; none: 100 thousand
    };
    for (const Case& c : {Case{"no burst", 0}, Case{"after a 10 M events/s burst", 30}}) {
        SCOPED_TRACE(c.name);
        DvsApsFusionProccessor pairing;
        std::vector<tavrion::u64> paired; // the sync time of each batch handed on
        pairing.addFusionPairCallback([&](ApsFrame& f, const DvsApsFusionProccessor::Batch& b) {
            paired.push_back(f.beginTimestamp);
            EXPECT_EQ(b->size(), c.burstRanges == 0 || f.beginTimestamp > 12 ? 20000u : kRange * c.burstRanges);
        });
        tavrion::u64 n = 0;
        const auto sync = [&](std::size_t ranges, std::size_t extra) {
            for (std::size_t r = 0; r < ranges; ++r) {
                pairing.addDvsData(range.data(), range.data() + range.size());
            }
            pairing.addDvsData(range.data(), range.data() + extra);
            ++n;
            pairing.addSyncSignal(EventTriggerIn(0, 1, n * kSlowPeriod + kSyncAfter));
        };
        const auto frame = [&](tavrion::u64 k) {
            pairing.addApsData(ApsFrame(4, 2, k, k * kSlowPeriod + kWindowTail));
        };
        // The burst: twelve batches before their frames come.
        for (int b = 0; b < 12; ++b) {
            sync(c.burstRanges, c.burstRanges == 0 ? 20000 : 0);
        }
        for (tavrion::u64 k = 1; k <= 12; ++k) {
            frame(k);
        }
        EXPECT_EQ(pairing.counters().queuedBatches, 0u);
        // The stall: 100 thousand events/s, no frames for 5 s.
        const std::size_t kept = DvsApsFusionProccessor::kBatchKeepUs / kSlowPeriod + 1;
        for (std::size_t s = 1; s <= 25; ++s) {
            sync(0, 20000);
            ASSERT_EQ(pairing.counters().queuedBatches, std::min(s, kept)) << "after stall sync " << s;
        }
        // The burst's batches are gone: the kept ones reserve what their events need.
        EXPECT_LE(pairing.counters().queuedBytes, kept * 2 * 20000 * sizeof(Event2D));
        // A frame 2 s late meets its own batch.
        paired.clear();
        frame(n - 10);
        EXPECT_EQ(paired, std::vector<tavrion::u64>{n - 10});
    }
}

// Frames are copied: the camera reuses its picture after the call, and a pooled copy is not
// reused while the picture thread still holds the frame handed on.
TEST(DvsApsFusionProccessor, AFrameHandedOnKeepsItsOwnPixels)
{
    DvsApsFusionProccessor pairing(2, 64);
    std::vector<ApsFrame> held;
    pairing.addFusionPairCallback([&](ApsFrame& f, const DvsApsFusionProccessor::Batch&) { held.push_back(f); });
    ApsFrame camera(4, 2);
    for (tavrion::u64 n = 1; n <= 30; ++n) {
        std::fill(camera.data(), camera.data() + camera.getDataSize(), tavrion::u8(n));
        camera.endTimestamp = frameEnd(n);
        pairing.addApsData(camera);
        std::fill(camera.data(), camera.data() + camera.getDataSize(), tavrion::u8(0));
        pairing.addSyncSignal(EventTriggerIn(0, 1, syncTime(n)));
        if (held.size() > 3) {
            held.erase(held.begin()); // the picture thread lets the oldest go
        }
        ASSERT_FALSE(held.empty());
        for (const ApsFrame& f : held) {
            const tavrion::u8 own = tavrion::u8((f.endTimestamp - kWindowTail) / kPeriod);
            EXPECT_TRUE(std::all_of(f.data(), f.data() + f.getDataSize(), [&](tavrion::u8 b) { return b == own; }))
                << "frame " << int(own) << " after frame " << n;
        }
    }
}

TEST(DvsApsFusionProccessor, OversizedRangeKeepsItsNewestEvents)
{
    DvsApsFusionProccessor pairing(1, 4);
    std::vector<std::uint64_t> got;
    pairing.addFusionDataCallback([&](ApsFrame&, Event2D* b, Event2D* e) {
        for (Event2D* i = b; i != e; ++i) {
            got.push_back(i->timestamp);
        }
    });
    std::vector<Event2D> range;
    for (int i = 0; i < 6; ++i) {
        range.emplace_back(0, 0, 1, i);
    }
    pairing.addDvsData(range.data(), range.data() + range.size());
    pairing.addApsData(ApsFrame(2, 2, 0, frameEnd(1)));
    pairing.addSyncSignal(EventTriggerIn(0, 1, syncTime(1)));
    EXPECT_EQ(got, (std::vector<std::uint64_t>{2, 3, 4, 5}));
    EXPECT_EQ(pairing.counters().droppedEvents, 2u);
}

TEST(DvsApsFusionProccessorStress, ClearWhileTheEventThreadDelivers)
{
    DvsApsFusionProccessor pairing(3, 1000);
    std::atomic<bool> stop{false};
    std::atomic<int> pairs{0};
    pairing.addFusionDataCallback([&](ApsFrame&, Event2D* b, Event2D* e) { pairs += e >= b; });
    std::thread events([&] {
        std::vector<Event2D> range(50, Event2D(1, 2, 1, 0));
        for (tavrion::u64 n = 1; !stop.load(); ++n) {
            pairing.addDvsData(range.data(), range.data() + range.size());
            if (n % 4 == 0) {
                pairing.addSyncSignal(EventTriggerIn(0, 1, n * kPeriod));
            }
        }
    });
    std::thread frames([&] {
        for (tavrion::u64 n = 1; !stop.load(); ++n) {
            pairing.addApsData(ApsFrame(4, 4, 0, n * kPeriod));
        }
    });
    for (int i = 0; i < 2000; ++i) {
        pairing.clear();
    }
    stop.store(true);
    events.join();
    frames.join();
    EXPECT_LE(pairing.counters().currentBatchSize, 1000u);
}
