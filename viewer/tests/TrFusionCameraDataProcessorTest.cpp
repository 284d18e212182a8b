#include "FakeDvsFileReader.h"
#include "FusionTestSupport.h"
#include "QtMessageLog.h"
#include "TrFusionCameraDataProcessor.h"

#include "AppConfig.h"

#include <tavrion/JsonUtils.h>
#include <tavrion/KelvraCamera.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>

using fusiontest::FakeApsFileReader;
using fusiontest::FakeVideo;
using fusiontest::settle;
using fusiontest::waitFor;
using tavrion::ApsFrame;
using tavrion::Event2D;
using tavrion::EventTriggerIn;

namespace {

const EventCounters::Colours kColours{QColor(255, 0, 0), QColor(0, 0, 255), QColor(112, 112, 112)};

// Queued relay of the processor's signals onto the test thread.
struct FusionProbe : QObject {
    std::vector<QImage> images;
    std::vector<uint64_t> times;
    std::vector<uint64_t> starts;
    std::vector<uint64_t> ends;
    std::vector<bool> playStatus;
    std::vector<bool> loadingStatus;
    std::vector<std::pair<QString, int>> toasts;
    int finished = 0;

    explicit FusionProbe(TrFusionCameraDataProcessor& p)
    {
        using P = TrFusionCameraDataProcessor;
        const auto q = Qt::QueuedConnection;
        connect(&p, &P::signalFusionImage, this, [this](QImage i) { images.push_back(i); }, q);
        connect(&p, &P::signalTimeStamp, this, [this](uint64_t t) { times.push_back(t); }, q);
        connect(&p, &P::signalStartTimeStamp, this, [this](uint64_t t) { starts.push_back(t); }, q);
        connect(&p, &P::signalEndTimeStamp, this, [this](uint64_t t) { ends.push_back(t); }, q);
        connect(&p, &P::signalPlayStatus, this, [this](bool b) { playStatus.push_back(b); }, q);
        connect(&p, &P::signalLoadingStatus, this, [this](bool b) { loadingStatus.push_back(b); }, q);
        connect(&p, &P::signalPalyFileFinished, this, [this] { ++finished; }, q);
        connect(&p, &P::signalShowLeftBottomTips, this,
                [this](QString tips, TrMessageType type, QString) { toasts.emplace_back(tips, int(type)); }, q);
    }
};

// Frames of 128 x 72 mapped onto the event grid at a tenth: every picture is one solid colour.
tavrion::CalibratorParameters smallFrameSet()
{
    tavrion::CalibratorParameters p;
    p.dvsCols = 1280;
    p.dvsRows = 720;
    p.apsCols = 128;
    p.apsRows = 72;
    p.affine_matrix["1"] = {2, 3, 6, {0.1, 0, 0, 0, 0.1, 0}};
    p.affine_matrix["0"] = {2, 3, 6, {10, 0, 0, 0, 10, 0}};
    return p;
}

class FusionProcessorTest : public ::testing::Test {
protected:
    FusionProcessorTest() : probe(processor)
    {
        processor.setColourSource([] { return kColours; });
        auto set = smallFrameSet();
        EXPECT_TRUE(processor.loadCalibrationParam(set));
        processor.setFrameReaderFactory([this](const std::string& path) {
            framePaths.push_back(path);
            return std::make_unique<FakeApsFileReader>(video);
        });
        processor.setEventReaderFactory([this](const std::string& path) {
            eventPaths.push_back(path);
            return std::make_unique<FakeDvsFileReader>(recording);
        });
        // A set from 5,000,000 to 9,000,000 with frames every 33,333 us from its offset.
        recording->info.aps_start_timestamp = 5000000;
        recording->start = 5000000;
        recording->end = 9000000;
        for (tavrion::u64 t = 0; t <= 4000000; t += 33333) {
            video->times.push_back(t);
        }
    }
    ~FusionProcessorTest() override { settle(); }

    void loadSet()
    {
        ASSERT_TRUE(processor.slotReadFusionFile(dir.filePath("rec.raw")));
        ASSERT_TRUE(waitFor([&] { return !processor.isLoading() && !probe.loadingStatus.empty() && !probe.loadingStatus.back(); }));
        settle();
    }
    static int blueOf(const QImage& image, int x = 10, int y = 10) { return image.pixelColor(x, y).blue(); }

    // One move of the playback and the picture it must show.
    enum Op { Next, Back, Seek, Reset, Offset, Fps };
    struct Step {
        Op op;
        double arg; // the time of a seek, the horizontal offset, or the pictures per second
        int corner; // blue at (10, 10): the frame's number + 1, 0 where the offset leaves it black, -1: no picture
        int centre; // blue at (640, 360)
    };
    void runSteps(const std::vector<Step>& steps)
    {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& step = steps[i];
            const std::size_t before = probe.images.size();
            switch (step.op) {
            case Next: processor.nextFrame(); break;
            case Back: processor.preFrame(); break;
            case Seek: processor.setPlayPos(uint64_t(step.arg)); break;
            case Reset: processor.slotPlaybackReset(); break;
            case Offset: processor.slotSetApsOffset(step.arg, 0); break;
            case Fps: processor.setFps(int(step.arg)); break;
            }
            settle();
            if (step.corner < 0) {
                EXPECT_EQ(probe.images.size(), before);
                continue;
            }
            ASSERT_EQ(probe.images.size(), before + 1);
            EXPECT_EQ(blueOf(probe.images.back()), step.corner);
            EXPECT_EQ(blueOf(probe.images.back(), 640, 360), step.centre);
        }
        EXPECT_FALSE(video->overlapped->load());
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeVideo> video = std::make_shared<FakeVideo>();
    std::shared_ptr<FakeRecording> recording = std::make_shared<FakeRecording>();
    std::vector<std::string> framePaths;
    std::vector<std::string> eventPaths;
    TrFusionCameraDataProcessor processor;
    FusionProbe probe;
};

// The combined camera's frame n: its edge at n periods, its window ending the window tail later.
tavrion::u64 liveFrameEnd(tavrion::u64 n)
{
    return n * 33333 + tavrion::KelvraCamera::WindowTailUs;
}

// Paired frames of the frame sensor: solid blue frames of 128 x 72.
void feedPair(TrFusionCameraDataProcessor& p, tavrion::u64 n, const std::vector<Event2D>& events)
{
    ApsFrame frame(128, 72, n, liveFrameEnd(n));
    std::memset(frame.data(), 40, frame.getDataSize());
    if (!events.empty()) {
        p.accumulateEvents(events.data(), events.data() + events.size());
        p.addDvsData(events.data(), events.data() + events.size());
    }
    p.addApsData(frame);
    p.addSyncSignal(EventTriggerIn(0, 1, n * 33333 + 1000));
}

} // namespace

TEST_F(FusionProcessorTest, LiveViewsFollowTheViewType)
{
    std::vector<Event2D> events;
    const auto add = [&](int x, int y, int p, int n) {
        for (int i = 0; i < n; ++i) {
            events.emplace_back(x, y, p, 0);
        }
    };
    add(2, 2, 0, 2), add(2, 2, 1, 2);   // tie: on
    add(0, 1, 1, 1);                    // on
    add(3, 2, 0, 3), add(3, 2, 1, 2);   // off
    add(12, 11, 0, 12), add(12, 11, 1, 11); // both capped at 10: on
    add(1280, 719, 1, 1), add(5, 720, 1, 1), add(65535, 65535, 0, 1); // outside the grid

    processor.slotSetViewerType(TrFusionCameraDataProcessor::EVENTS);
    feedPair(processor, 1, events);
    ASSERT_TRUE(waitFor([&] { return probe.images.size() == 1; }));
    const QImage view0 = probe.images[0];
    EXPECT_EQ(view0.pixelColor(2, 2), kColours.on);
    EXPECT_EQ(view0.pixelColor(0, 1), kColours.on);
    EXPECT_EQ(view0.pixelColor(3, 2), kColours.off);
    EXPECT_EQ(view0.pixelColor(12, 11), kColours.on);
    EXPECT_EQ(view0.pixelColor(100, 100), kColours.background);
    EXPECT_EQ(probe.times.back(), liveFrameEnd(1));

    // Fused without a connected camera: nothing.
    processor.slotSetViewerType(TrFusionCameraDataProcessor::FUSED);
    feedPair(processor, 2, events);
    settle();
    EXPECT_EQ(probe.images.size(), 1u);

    // Frames: always, the warped frame without events.
    processor.slotSetViewerType(TrFusionCameraDataProcessor::FRAMES);
    feedPair(processor, 3, events);
    ASSERT_TRUE(waitFor([&] { return probe.images.size() == 2; }));
    EXPECT_EQ(probe.images[1].pixelColor(2, 2), QColor(40, 40, 40));
    EXPECT_EQ(probe.images[1].size(), QSize(1280, 720));
}

TEST_F(FusionProcessorTest, SlowPicturesNeverHoldTheCameraThreads)
{
    // The picture is held until the camera side has handed over everything: if any hand-over
    // waited on the picture, the feeder below could not finish while it is held.
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool released = false;
        std::atomic<bool> entered{false};
        std::atomic<int> drawn{0};
        void release()
        {
            {
                std::lock_guard lock(m);
                released = true;
            }
            cv.notify_all();
        }
    };
    // Shared with the picture thread, which may call the hook again after the test body.
    const auto gate = std::make_shared<Gate>();
    processor.setPictureHook([gate] {
        gate->entered = true;
        std::unique_lock lock(gate->m);
        gate->cv.wait_for(lock, std::chrono::seconds(60), [&] { return gate->released; });
        ++gate->drawn;
    });
    struct Releaser {
        std::shared_ptr<Gate> gate;
        ~Releaser() { gate->release(); }
    } releaser{gate};

    processor.slotSetViewerType(TrFusionCameraDataProcessor::FRAMES);
    std::vector<Event2D> range(10000, Event2D(3, 3, 1, 0));
    auto feeder = std::async(std::launch::async, [&] {
        for (tavrion::u64 n = 1; n <= 30; ++n) {
            processor.addApsData(ApsFrame(128, 72, n, liveFrameEnd(n)));
            for (int r = 0; r < 33; ++r)
                processor.addDvsData(range.data(), range.data() + range.size());
            processor.addSyncSignal(EventTriggerIn(0, 1, n * 33333 + 1000));
        }
    });
    ASSERT_EQ(feeder.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    ASSERT_TRUE(waitFor([&] { return gate->entered.load(); }));
    EXPECT_EQ(gate->drawn.load(), 0);
    EXPECT_GT(processor.replacedPairs(), 0u);

    gate->release();
    ASSERT_TRUE(waitFor([&] { return gate->drawn.load() >= 1 && !probe.images.empty(); }));
}

TEST_F(FusionProcessorTest, PlaybackWalksTheSetAlongItsTimeBase)
{
    loadSet();
    EXPECT_EQ(framePaths, std::vector<std::string>{dir.filePath("rec.mp4").toStdString()});
    EXPECT_EQ(eventPaths, std::vector<std::string>{dir.filePath("rec.raw").toStdString()});
    ASSERT_EQ(probe.starts, std::vector<uint64_t>{5000000});
    ASSERT_EQ(probe.ends, std::vector<uint64_t>{9000000});
    ASSERT_EQ(probe.playStatus, std::vector<bool>{true});

    // The first step, at 5,033,333, shows the frame whose exposure closed last: the second, whose
    // sync came at 5,008,613.
    processor.nextFrame();
    settle();
    ASSERT_EQ(probe.times.size(), 2u);
    EXPECT_EQ(probe.times.back(), 5033333u);
    EXPECT_EQ(blueOf(probe.images.back()), 2);
    processor.nextFrame();
    settle();
    EXPECT_EQ(blueOf(probe.images.back()), 3);

    // A seek back and one ahead choose the frame at or before the time.
    processor.setPlayPos(5000000 + 10 * 33333 + 5);
    settle();
    EXPECT_EQ(blueOf(probe.images.back()), 11);
    processor.preFrame();
    settle();
    EXPECT_EQ(blueOf(probe.images.back()), 10);
    // Before the first frame: no picture.
    const std::size_t before = probe.images.size();
    processor.setPlayPos(100);
    settle();
    EXPECT_EQ(probe.images.size(), before);
    // Back never goes below the start point.
    processor.slotPlaybackReset();
    processor.preFrame();
    EXPECT_EQ(processor.timeBase(), 5000000u);
}

// After a step forward the frame after the next one is read and warped ahead. Steps, seeks back
// and forth, a reset and moved offsets still show the frames the frame choice names, each warped
// with the calibration of the step that reads it; the reader is never called twice at once.
TEST_F(FusionProcessorTest, ReadingAheadKeepsThePicturesOfTheFrameChoice)
{
    constexpr double kTenth = 5000000 + 10 * 33333 + 5;
    loadSet();
    runSteps({
        {Next, 0, 2, 2},
        {Next, 0, 3, 3},
        {Seek, kTenth, 11, 11}, // drops the frame read ahead
        {Next, 0, 12, 12},
        {Offset, -5, -1, -1},
        {Next, 0, 13, 13},      // read before the offset moved, as without reading ahead
        {Next, 0, 0, 14},       // read ahead before it moved: warped again with it
        {Offset, 0, -1, -1},
        {Back, 0, 13, 13},
        {Next, 0, 14, 14},
        {Seek, 100, -1, -1},    // before the first frame
        {Reset, 0, 1, 1},
        {Next, 0, 2, 2},
    });
}

// Closing, loading anew and destroying the processor wait for a read under way on the frame
// reader, which is dropped only after it; the next set plays from its first frame.
TEST_F(FusionProcessorTest, CloseAndLoadWaitForAReadUnderWay)
{
    // The first step reads the frame it shows; the second moves on to the frame read with it.
    const auto stepTwice = [&] {
        processor.nextFrame();
        processor.nextFrame(); // the read of the frame after the next one is now under way
    };
    // Set before the load: the load starts a read-ahead that reads the delay on its own thread.
    video->readDelayMs = 150;
    loadSet();
    stepTwice();
    EXPECT_FALSE(processor.slotReadFusionFile(""));
    EXPECT_FALSE(processor.hasRecording());

    loadSet();
    stepTwice();
    ASSERT_TRUE(processor.slotReadFusionFile(dir.filePath("rec.raw")));
    ASSERT_TRUE(waitFor([&] { return !processor.isLoading() && processor.hasRecording(); }));
    settle();
    const std::size_t before = probe.images.size();
    processor.nextFrame();
    settle();
    ASSERT_EQ(probe.images.size(), before + 1);
    EXPECT_EQ(blueOf(probe.images.back()), 2); // as the first step of the first load
    EXPECT_FALSE(video->overlapped->load());
    // The fixture's processor is destroyed with a read under way.
    processor.nextFrame();
}

// The play thread reads ahead too: stepping, seeking and resetting from the GUI thread while it
// plays stop it and take over the reader one thread at a time.
TEST_F(FusionProcessorTest, PlayingAndSteppingNeverShareTheFrameReader)
{
    video->readDelayMs = 2; // before the load, whose read-ahead reads it
    loadSet();
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const std::size_t before = probe.images.size();
        processor.slotPlaybackCtrl(true);
        ASSERT_TRUE(waitFor([&] { return probe.images.size() >= before + 3; }));
        switch (round % 3) {
        case 0: processor.setPlayPos(5000000 + uint64_t(round) * 400000 + 7); break;
        case 1: processor.nextFrame(); break;
        case 2: processor.slotPlaybackReset(); break;
        }
        processor.preFrame();
        EXPECT_FALSE(processor.isPlaying());
    }
    settle();
    EXPECT_FALSE(video->overlapped->load());
}

// A picture holds the events up to its frame's sync and none after, drawn at their own x as live
// draws them; those outside the grid are left out.
TEST_F(FusionProcessorTest, FilePicturesDrawTheEventsTheirFramesSyncClosesWhereLiveDoes)
{
    // The first step (5,033,333) shows the second frame: its sync came at 5,008,613, so its
    // events are those of [4,975,280, 5,008,613).
    recording->start = 4900000;
    recording->events.emplace_back(400, 700, 0, 4975279);
    recording->events.emplace_back(401, 700, 0, 4975280);
    for (const int x : {0, 100, 1279, 1280, 1300, 2047}) {
        for (const int y : {719, 720}) {
            recording->events.emplace_back(x, y, 1, 5005000);
        }
    }
    recording->events.emplace_back(300, 700, 1, 5008612);
    recording->events.emplace_back(301, 700, 1, 5008613);
    recording->events.emplace_back(302, 700, 1, 5033000);
    loadSet();
    processor.nextFrame();
    settle();
    ASSERT_FALSE(probe.images.empty());
    const QImage picture = probe.images.back();
    const QColor frame(0, 0, 2);
    for (const int x : {0, 100, 1279}) {
        EXPECT_EQ(picture.pixelColor(x, 719), kColours.on) << x;
    }
    int drawn = 0;
    for (int x = 0; x < 1280; ++x) {
        drawn += picture.pixelColor(x, 719) == kColours.on;
    }
    EXPECT_EQ(drawn, 3);
    EXPECT_EQ(picture.pixelColor(1180, 719), frame);
    EXPECT_EQ(picture.pixelColor(400, 700), frame);
    EXPECT_EQ(picture.pixelColor(401, 700), kColours.off);
    EXPECT_EQ(picture.pixelColor(300, 700), kColours.on);
    EXPECT_EQ(picture.pixelColor(301, 700), frame);
    EXPECT_EQ(picture.pixelColor(302, 700), frame);
}

// The first exposures of a recording began before its first event: their pictures hold the
// events the file has of them, read from its first event on.
TEST_F(FusionProcessorTest, APictureFromBeforeTheFirstEventHoldsThoseAfterIt)
{
    recording->refuseBeforeStart = true;
    recording->events.emplace_back(10, 10, 1, 5000000);
    recording->events.emplace_back(20, 10, 0, 5008612);
    loadSet();
    processor.nextFrame(); // the second frame, with the events of [4,975,280, 5,008,613)
    settle();
    ASSERT_FALSE(probe.images.empty());
    EXPECT_EQ(probe.images.back().pixelColor(10, 10), kColours.on);
    EXPECT_EQ(probe.images.back().pixelColor(20, 10), kColours.off);
}

// The frame shown is the one the time base names after every kind of move, reached in one step:
// steps of several frame periods, seeks either way, and steps back.
TEST_F(FusionProcessorTest, TheFrameShownCatchesUpInOneStep)
{
    // Frame n's sync comes at 5,000,000 + 33,333 n - 24,720.
    loadSet();
    runSteps({
        {Fps, 10, -1, -1},
        {Next, 0, 4, 4},           // 5,100,000: frame 3
        {Next, 0, 7, 7},           // 5,200,000: frame 6
        {Fps, 30, -1, -1},
        {Next, 0, 8, 8},           // 5,233,333
        {Seek, 5008613, 2, 2},     // the second frame's sync
        {Seek, 5008612, 1, 1},     // just before it
        {Seek, 6000000, 31, 31},
        {Next, 0, 32, 32},
        {Back, 0, 31, 31},
        {Fps, 5, -1, -1},
        {Back, 0, 25, 25},         // 5,800,000: frame 24
        {Seek, 4975279, -1, -1},   // before the first frame's sync
    });
}

// Each frame's sync is the recording's own, the first sync trigger from its edge on, however
// long the camera's lag: here 3,000 us, and frame 5's sync was lost, so it takes the usual lag.
// Each picture shows the frame its time's newest sync closes, with the events up to that sync.
TEST_F(FusionProcessorTest, RecordedSyncsNameEachPicturesFrameAndWindow)
{
    // Frame n's edge comes at 4,974,280 + 33,333 n; its sync 3,000 us later.
    const auto edge = [](tavrion::u64 n) { return 4974280 + 33333 * n; };
    recording->start = 4900000; // the first frame's window is read too
    for (tavrion::u64 n = 0; n < video->times.size(); ++n) {
        recording->triggers.emplace_back(0, 1, edge(n));
        recording->triggers.emplace_back(0, 0, edge(n) + 500);
        if (n != 5) {
            recording->triggers.emplace_back(0, 2, edge(n) + 3000);
        }
    }
    loadSet();
    struct Case {
        tavrion::u64 seek;
        int frame; // -1: no picture
        tavrion::u64 closes;
    };
    const Case cases[] = {
        {edge(0) + 2999, -1, 0},
        {edge(0) + 3000, 0, edge(0) + 3000},
        {edge(2) + 2999, 1, edge(1) + 3000},   // after the usual lag, before its own sync
        {edge(2) + 3000, 2, edge(2) + 3000},
        {edge(5) + 999, 4, edge(4) + 3000},
        {edge(5) + 1000, 5, edge(5) + 1000},   // its sync lost: the usual lag
        {edge(6) + 2999, 5, edge(5) + 1000},
        {edge(6) + 3000, 6, edge(6) + 3000},
        {edge(40) + 3000, 40, edge(40) + 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seek);
        recording->takeRequests();
        const std::size_t before = probe.images.size();
        processor.setPlayPos(c.seek);
        settle();
        if (c.frame < 0) {
            EXPECT_EQ(probe.images.size(), before);
            continue;
        }
        ASSERT_EQ(probe.images.size(), before + 1);
        EXPECT_EQ(blueOf(probe.images.back()), c.frame + 1);
        const auto requests = recording->takeRequests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().kind, 'T');
        EXPECT_EQ(requests.back().t + requests.back().dt, c.closes);
    }
}

// The video holds one more frame than the events cover: its edge and its sync lie past the end.
// Stepping, playing and seeking never take the position past the end, and the last picture shows
// the newest frame whose sync the events hold.
TEST_F(FusionProcessorTest, TheEndOfTheEventsEndsThePlayback)
{
    // Frame 120's edge comes at 8,974,240; frame 119's sync at 8,941,907.
    recording->end = 8974000;
    for (tavrion::u64 n = 0; n < 120; ++n) {
        recording->triggers.emplace_back(0, 2, 4974280 + 33333 * n + 1000);
    }
    loadSet();
    processor.setFps(1); // steps of a second: the last one reaches past the end
    for (const int way : {0, 1, 2}) {
        SCOPED_TRACE(way);
        processor.slotPlaybackReset();
        settle();
        probe.times.clear();
        const std::size_t before = probe.images.size();
        const std::uint64_t dropped = processor.droppedPictures();
        if (way == 0) {
            for (int i = 0; i < 6; ++i) {
                processor.nextFrame();
            }
        } else if (way == 1) {
            processor.slotPlaybackCtrl(true);
            ASSERT_TRUE(waitFor([&] { return !processor.isPlaying(); }));
        } else {
            processor.setPlayPos(9100000);
        }
        settle();
        ASSERT_GT(probe.images.size(), before);
        ASSERT_FALSE(probe.times.empty());
        EXPECT_LE(*std::max_element(probe.times.begin(), probe.times.end()), 8974000u);
        if (processor.droppedPictures() == dropped) { // a busy GUI thread may miss a played one
            EXPECT_EQ(probe.times.back(), 8974000u);
            EXPECT_EQ(blueOf(probe.images.back()), 120);
        }
    }
}

TEST_F(FusionProcessorTest, TheEndStopsOnceOrReplays)
{
    recording->end = 5000000 + 3 * 33333;
    loadSet();
    processor.slotPlaybackCtrl(true);
    ASSERT_TRUE(waitFor([&] { return probe.finished == 1 && !processor.isPlaying(); }));
    EXPECT_EQ(processor.timeBase(), 5000000u);
    settle();
    EXPECT_EQ(probe.finished, 1);

    processor.slotSetReplayFlag(true);
    processor.slotPlaybackCtrl(true);
    ASSERT_TRUE(waitFor([&] { return probe.images.size() > 8; }));
    EXPECT_TRUE(processor.isPlaying());
    processor.slotPlaybackCtrl(false);
    EXPECT_FALSE(processor.isPlaying());
    EXPECT_EQ(probe.finished, 1);
}

TEST_F(FusionProcessorTest, FailedLoadsLeaveNothingToPlay)
{
    struct Case {
        const char* name;
        std::function<void(FakeVideo&, FakeRecording&)> damage;
    };
    const std::vector<Case> cases = {
        {"damaged .raw", [](FakeVideo&, FakeRecording& r) { r.loadResult = false; }},
        {"throwing .raw", [](FakeVideo&, FakeRecording& r) { r.throwOnLoad = true; }},
        {"damaged .mp4", [](FakeVideo& v, FakeRecording&) { v.loadResult = false; }},
        {"throwing .mp4", [](FakeVideo& v, FakeRecording&) { v.throwOnLoad = true; }},
        {"unreadable first frame", [](FakeVideo& v, FakeRecording&) { v.firstReadFails = true; }},
        // Its frames would all stand at offset 0.
        {".raw without the video's start time", [](FakeVideo&, FakeRecording& r) { r.info.aps_start_timestamp = 0; }},
    };
    for (const Case& k : cases) {
        *video = FakeVideo{video->times};
        recording->loadResult = true;
        recording->throwOnLoad = false;
        recording->info.aps_start_timestamp = 5000000;
        k.damage(*video, *recording);
        probe.images.clear();
        probe.playStatus.clear();
        probe.toasts.clear();
        loadSet();
        EXPECT_FALSE(processor.hasRecording()) << k.name;
        EXPECT_TRUE(probe.playStatus.empty()) << k.name;
        ASSERT_EQ(probe.toasts.size(), 1u) << k.name;
        EXPECT_EQ(probe.toasts[0], std::make_pair(QString("Load fusion file failed."), int(TrMessageError))) << k.name;
        processor.slotPlaybackCtrl(true);
        processor.nextFrame();
        processor.preFrame();
        processor.setPlayPos(5100000);
        processor.slotPlaybackReset();
        settle();
        EXPECT_FALSE(processor.isPlaying()) << k.name;
        EXPECT_TRUE(probe.images.empty()) << k.name;
        EXPECT_EQ(processor.endPoint(), 0u) << k.name;
    }
}

TEST_F(FusionProcessorTest, ACloseCancelsARunningLoad)
{
    recording->holdLoad = true;
    ASSERT_TRUE(processor.slotReadFusionFile(dir.filePath("rec.raw")));
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(recording->mutex);
        return recording->loadEntered;
    }));
    EXPECT_FALSE(processor.slotReadFusionFile(""));
    EXPECT_FALSE(processor.isLoading());
    settle();
    probe.loadingStatus.clear();
    recording->release();
    settle();
    settle();
    EXPECT_TRUE(probe.starts.empty());
    EXPECT_TRUE(probe.playStatus.empty());
    EXPECT_TRUE(probe.loadingStatus.empty());
    EXPECT_FALSE(processor.hasRecording());
    // The next set loads as usual.
    loadSet();
    EXPECT_TRUE(processor.hasRecording());
}

TEST_F(FusionProcessorTest, BadCalibrationBesideARecordingKeepsTheOneHeld)
{
    const auto held = processor.calibrator().eventToFrame();
    const std::vector<QByteArray> documents = {
        "not json",
        R"({"camera_serial": "x"})",
    };
    for (const QByteArray& doc : documents) {
        QFile f(dir.filePath("rec.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(doc);
        f.close();
        loadSet();
        EXPECT_EQ(processor.calibrator().eventToFrame(), held) << doc.constData();
        EXPECT_TRUE(processor.hasRecording()) << doc.constData();
    }
    // Sets that parse but do not fit are refused too.
    for (int spoil = 0; spoil < 3; ++spoil) {
        auto set = smallFrameSet();
        set.affine_matrix["1"].data = {1, 0, 0, 0, 1, 0};
        if (spoil == 0) {
            set.affine_matrix["0"].data.resize(4);
        } else if (spoil == 1) {
            set.dvsCols = 640, set.dvsRows = 480;
        } else {
            set.affine_matrix.erase("1");
        }
        ASSERT_TRUE(tavrion::paramToJsonFile(set, dir.filePath("rec.json").toStdString()));
        loadSet();
        EXPECT_EQ(processor.calibrator().eventToFrame(), held) << spoil;
    }
}

TEST_F(FusionProcessorTest, ApplyWithoutACameraSavesAndReportsFailure)
{
    AppConfig* config = AppConfig::instance();
    const QString saved = config->inputRawFilePath;
    config->inputRawFilePath = dir.path();
    config->publish();
    processor.slotSetApsOffset(2.0, -1.5);
    processor.slotApplyOffset();
    settle();
    ASSERT_EQ(probe.toasts.size(), 1u);
    EXPECT_EQ(probe.toasts[0], std::make_pair(QString("Manual calibration parameters were written failed!"), int(TrMessageError)));
    tavrion::CalibratorParameters written;
    ASSERT_TRUE(tavrion::jsonFileToParam(dir.filePath("tmp_calibration_file.json").toStdString(), written));
    EXPECT_DOUBLE_EQ(written.affine_matrix.at("1").data[2], 2.0);
    EXPECT_DOUBLE_EQ(written.affine_matrix.at("1").data[5], -1.5);
    EXPECT_EQ(processor.calibrator().offsets(), std::make_pair(0.0, 0.0));
    config->inputRawFilePath = saved;
    config->publish();
}

TEST_F(FusionProcessorTest, FpsOutsideItsRangeIsIgnored)
{
    processor.setFps(30);
    EXPECT_EQ(processor.interval(), 33333u);
    for (const int fps : {0, -1, INT_MIN}) {
        processor.setFps(fps);
        EXPECT_EQ(processor.interval(), 33333u) << fps;
    }
    processor.setFps(1000001);
    EXPECT_EQ(processor.interval(), 1u);
    processor.setFps(50);
    EXPECT_EQ(processor.interval(), 20000u);
}
