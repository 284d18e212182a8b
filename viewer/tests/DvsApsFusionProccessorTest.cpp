#include "DvsApsFusionProccessor.h"

#include <gtest/gtest.h>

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

constexpr tavrion::u64 kPeriod = 33333;

// Plays a script against the pairing and writes down which frame met which events.
// Tokens: Fn frame n at n * P; Zn frame n of time 0; Sn rising sync at n * P + 1 ms; sn falling
// sync; en an event tagged n; C clear. A pair reads "n:tags" ("n:-" for an empty batch).
class Script {
public:
    explicit Script(bool withCallback = true) : pairing_(2, 64)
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
            case 'F': pairing_.addApsData(ApsFrame(4, 2, n, n * kPeriod)); break;
            case 'Z': pairing_.addApsData(ApsFrame(4, 2, n, 0)); break;
            case 'S': pairing_.addSyncSignal(EventTriggerIn(0, 1, n * kPeriod + 1000)); break;
            case 's': pairing_.addSyncSignal(EventTriggerIn(0, 0, n * kPeriod + 1000)); break;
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
    std::vector<std::string> pairs_;
};

using Pairs = std::vector<std::string>;

} // namespace

TEST(DvsApsFusionProccessor, PairsFramesWithTheirBatches)
{
    struct Case {
        const char* name;
        const char* script;
        Pairs want;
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
        {"frames of time 0", "e1 Z1 S1 e2 Z2 S2 e3 Z3 S3", {"1:1", "2:2", "3:3"}},
        {"clear", "e1 F1 e2 C e3 F3 S3 e4 F4 S4", {"3:3", "4:4"}},
        {"clear drops what waits", "e1 F1 F2 S1 C F3 e3 S3", {"1:1", "3:3"}},
    };
    for (const Case& k : cases) {
        Script script;
        EXPECT_EQ(script.run(k.script), k.want) << k.name;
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
        pairing.addApsData(ApsFrame(8, 4, 0, tavrion::u64(f + 1) * kPeriod));
        const auto c = pairing.counters();
        EXPECT_LE(c.queuedFrames, DvsApsFusionProccessor::kQueueLimit);
        EXPECT_LE(c.queuedBatches, DvsApsFusionProccessor::kQueueLimit);
        maxBatch = std::max(maxBatch, c.currentBatchSize);
    }
    const auto c = pairing.counters();
    EXPECT_LE(maxBatch, kCap);
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(c.droppedFrames, 300u - DvsApsFusionProccessor::kQueueLimit);
    EXPECT_EQ(c.droppedEvents + c.currentBatchSize, appended);
    // The sync returns and pairing resumes.
    pairing.addSyncSignal(EventTriggerIn(0, 1, 300 * kPeriod + 1000));
    EXPECT_EQ(delivered, 1);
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
    pairing.addApsData(ApsFrame(2, 2, 0, kPeriod));
    pairing.addSyncSignal(EventTriggerIn(0, 1, kPeriod + 1000));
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
