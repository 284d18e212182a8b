#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavrion/FramePairing.h"

using namespace tavrion;
using namespace std::chrono_literals;

namespace {

// One arrival: a window of frame k, or frame k itself, at a time in milliseconds.
struct Arrival {
    char kind; // 'w' window, 'f' frame
    int k;
    int ms;
};

struct PairingCase {
    const char* name;
    std::vector<Arrival> arrivals;
    std::vector<int> paired; // frame k of each pair, in order; each pair's window must be frame k's
    FramePairing::Counters expected;
};

constexpr uint64_t kPeriodUs = 100'000;

FramePairing::Frame frameOf(int k)
{
    return std::make_shared<std::vector<uint8_t>>(1, static_cast<uint8_t>(k));
}

// Frame k's exposure window: the edges come one period apart.
ExposureWindow windowOf(int k)
{
    const uint64_t end = 1'000'000 + static_cast<uint64_t>(k) * kPeriodUs;
    return {end - 10'200 - 25'720, end};
}

class PairingTable : public testing::TestWithParam<PairingCase> {};

TEST_P(PairingTable, PairsEachFrameWithItsOwnWindow)
{
    const auto& c = GetParam();
    FramePairing pairing;
    const auto origin = FramePairing::Clock::time_point{} + 1h;
    std::vector<int> paired;
    for (const auto& a : c.arrivals) {
        const auto t = origin + std::chrono::milliseconds(a.ms);
        if (a.kind == 'w') {
            // The camera knows when each edge happened, however late its window comes.
            pairing.pushWindow(windowOf(a.k), windowOf(a.k).end, origin + std::chrono::milliseconds(100 * a.k));
        } else {
            pairing.pushFrame(frameOf(a.k), t);
        }
        while (auto pair = pairing.takePair(t)) {
            const int k = (*pair->frame)[0];
            EXPECT_EQ(pair->window, windowOf(k)) << "frame " << k << " got another frame's window";
            paired.push_back(k);
        }
    }
    // Choices that wait for a second frame are made once their time has come.
    const auto later = origin + std::chrono::milliseconds(c.arrivals.back().ms) + 1s;
    while (auto pair = pairing.takePair(later)) {
        const int k = (*pair->frame)[0];
        EXPECT_EQ(pair->window, windowOf(k)) << "frame " << k << " got another frame's window";
        paired.push_back(k);
    }
    EXPECT_EQ(paired, c.paired);
    const auto& got = pairing.counters();
    EXPECT_EQ(got.windowsLostFrame, c.expected.windowsLostFrame);
    EXPECT_EQ(got.framesLostEdge, c.expected.framesLostEdge);
    EXPECT_EQ(got.paired, c.paired.size());
}

// Steady arrivals: window k at 100 k ms, frame k `lag` ms later, minus the left-out entries.
std::vector<Arrival> steady(int n, int lag, std::vector<Arrival> leaveOut = {})
{
    std::vector<Arrival> out;
    for (int k = 0; k < n; ++k) {
        Arrival w{'w', k, 100 * k};
        Arrival f{'f', k, 100 * k + lag};
        for (const Arrival* a : lag >= 0 ? std::vector<const Arrival*>{&w, &f} : std::vector<const Arrival*>{&f, &w}) {
            bool skip = false;
            for (const auto& l : leaveOut) {
                skip = skip || (l.kind == a->kind && l.k == a->k);
            }
            if (!skip) {
                out.push_back(*a);
            }
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const Arrival& x, const Arrival& y) { return x.ms < y.ms; });
    return out;
}

// The same arrivals with frame k moved to `ms` (a host that held it back).
std::vector<Arrival> heldBack(std::vector<Arrival> arrivals, std::vector<std::pair<int, int>> frames)
{
    for (auto& a : arrivals) {
        for (const auto& [k, ms] : frames) {
            if (a.kind == 'f' && a.k == k) {
                a.ms = ms;
            }
        }
    }
    std::stable_sort(arrivals.begin(), arrivals.end(), [](const Arrival& x, const Arrival& y) { return x.ms < y.ms; });
    return arrivals;
}

FramePairing::Counters lost(uint64_t windowsLostFrame, uint64_t framesLostEdge)
{
    FramePairing::Counters c;
    c.windowsLostFrame = windowsLostFrame;
    c.framesLostEdge = framesLostEdge;
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PairingTable,
    testing::Values(
        PairingCase{"InOrder", steady(6, 50), {0, 1, 2, 3, 4, 5}, lost(0, 0)},
        PairingCase{"FrameFirst", steady(6, -30), {0, 1, 2, 3, 4, 5}, lost(0, 0)},
        PairingCase{"WindowFirstByMostOfAPeriod", steady(6, 90), {0, 1, 2, 3, 4, 5}, lost(0, 0)},
        PairingCase{"BurstsOfFiveAndFive",
                    {{'w', 0, 0}, {'w', 1, 0}, {'w', 2, 0}, {'w', 3, 0}, {'w', 4, 0},
                     {'f', 0, 5}, {'f', 1, 5}, {'f', 2, 5}, {'f', 3, 5}, {'f', 4, 5}},
                    {0, 1, 2, 3, 4},
                    lost(0, 0)},
        // The first window after a start comes more than half a period late; the others on time.
        PairingCase{"FirstWindowLateByMoreThanHalfAPeriod",
                    {{'f', 0, 50}, {'w', 0, 60}, {'w', 1, 100}, {'f', 1, 150}, {'w', 2, 200}, {'f', 2, 250},
                     {'w', 3, 300}, {'f', 3, 350}},
                    {0, 1, 2, 3},
                    lost(0, 0)},
        // Frame 3 comes 65 ms late, after the next window: it still takes its own.
        PairingCase{"AFrameLateByMoreThanHalfAPeriod",
                    {{'w', 0, 0}, {'f', 0, 50}, {'w', 1, 100}, {'f', 1, 150}, {'w', 2, 200}, {'f', 2, 250},
                     {'w', 3, 300}, {'w', 4, 400}, {'f', 3, 415}, {'f', 4, 450}, {'w', 5, 500}, {'f', 5, 550}},
                    {0, 1, 2, 3, 4, 5},
                    lost(0, 0)},
        PairingCase{"ThreeFramesAndOneWindow", {{'f', 0, 0}, {'f', 1, 1}, {'f', 2, 2}, {'w', 0, 3}}, {0}, lost(0, 0)},
        PairingCase{"OneLostFrame", steady(6, 50, {{'f', 3, 0}}), {0, 1, 2, 4, 5}, lost(1, 0)},
        PairingCase{"FirstFrameAfterAStartLost", steady(5, 50, {{'f', 0, 0}}), {1, 2, 3, 4}, lost(1, 0)},
        PairingCase{"OneLostEdge", steady(6, 50, {{'w', 3, 0}}), {0, 1, 2, 4, 5}, lost(0, 1)},
        PairingCase{"LostEdgeThenLostFrame", steady(8, 50, {{'w', 2, 0}, {'f', 5, 0}}), {0, 1, 3, 4, 6, 7},
                    lost(1, 1)},
        // A stall of the host: frames 5 and 6 come together, frame 5 one and a half periods late.
        PairingCase{"ABurstAfterAStallKeepsTheOrder", heldBack(steady(10, 50), {{5, 700}, {6, 701}}),
                    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, lost(0, 0)},
        PairingCase{"ALateFrameAloneIsHeldUntilItsFollowerCanTell", heldBack(steady(10, 50), {{5, 640}}),
                    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, lost(0, 0)},
        PairingCase{"ALostFrameBeforeALateOne", heldBack(steady(10, 50, {{'f', 5, 0}}), {{6, 680}}),
                    {0, 1, 2, 3, 4, 6, 7, 8, 9}, lost(1, 0)},
        PairingCase{"ABurstOverALostEdge", heldBack(steady(10, 50, {{'w', 5, 0}}), {{5, 700}, {6, 701}}),
                    {0, 1, 2, 3, 4, 6, 7, 8, 9}, lost(0, 1)},
        PairingCase{"ABurstWhoseSecondEdgeIsLost", heldBack(steady(10, 50, {{'w', 6, 0}}), {{5, 700}, {6, 701}}),
                    {0, 1, 2, 3, 4, 5, 7, 8, 9}, lost(0, 1)},
        // A stall right after the start holds the first frames back (so the least delay of the
        // first pairs is long), then the device loses a frame: it is still found.
        PairingCase{"AStallAtTheStartThenALostFrame",
                    heldBack(steady(14, 50, {{'f', 5, 0}}), {{0, 430}, {1, 431}, {2, 432}, {3, 433}}),
                    {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13}, lost(1, 0)},
        // A stall of six periods: the frames held come together, then the rest on time.
        PairingCase{"ALongStallKeepsTheOrder",
                    heldBack(steady(12, 50), {{0, 600}, {1, 601}, {2, 602}, {3, 603}, {4, 604}, {5, 605}}),
                    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, lost(0, 0)},
        // Frames the host delays on their own, one of them right after a frame the device lost.
        PairingCase{"ALostFrameAmongLateOnes",
                    heldBack(steady(16, 50, {{'f', 8, 0}}), {{3, 440}, {10, 1130}, {13, 1390}}),
                    {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15}, lost(1, 0)}),
    [](const testing::TestParamInfo<PairingCase>& info) { return std::string(info.param.name); });

TEST(FramePairing, QueuesStayBoundedAndCountWhatOverflows)
{
    FramePairing pairing;
    const auto t = FramePairing::Clock::now();
    for (int k = 0; k < 20; ++k) {
        pairing.pushFrame(frameOf(k), t + std::chrono::milliseconds(k));
    }
    EXPECT_EQ(pairing.queuedFrames(), FramePairing::MaxQueued);
    EXPECT_EQ(pairing.counters().framesOverflowed, 12u);
    const int windows = static_cast<int>(FramePairing::MaxQueuedWindows) + 3;
    for (int k = 0; k < windows; ++k) {
        pairing.pushWindow(windowOf(k), windowOf(k).end, t);
    }
    EXPECT_EQ(pairing.queuedWindows(), FramePairing::MaxQueuedWindows);
    EXPECT_EQ(pairing.counters().windowsOverflowed, 3u);
    pairing.clear();
    EXPECT_FALSE(pairing.ready());
    EXPECT_FALSE(pairing.lag());
}

} // namespace
