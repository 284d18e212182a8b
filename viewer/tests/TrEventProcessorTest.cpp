/*
 * Drives TrEventProcessor against a scripted FakeRecording and checks both what it reports through
 * its signals and what it asks the reader for. ProcessorProbe receives every signal queued on the
 * test thread, so tests pump events through waitFor and settle before reading the probe's vectors.
 * The fixture's reader factory counts every reader it is asked for and gives one only for paths
 * ending in ".raw". The fake logs each request as a kind letter with t and dt, and takeRequests
 * drains that log, so each test compares only the requests made after its own setup.
 * EventCounters, which turns events into per-pixel counts and colours, is also tested on its own.
 */
#include "FakeDvsFileReader.h"
#include "FusionTestSupport.h"
#include "QtMessageLog.h"
#include "TrEventProcessor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

using tavrion::Event2D;

namespace {

// Records the processor's signals on the test thread: every connection is queued, so the
// processor's own threads never touch the test's state.
struct ProcessorProbe : QObject {
    // Each vector gains one entry per signal, in arrival order; tests clear the ones they compare
    // before the step under test.
    std::vector<QImage> images;
    std::vector<uint64_t> positions;
    std::vector<uint64_t> starts;
    std::vector<uint64_t> ends;
    std::vector<bool> playStatus;
    std::vector<bool> loadingStatus;
    std::vector<std::pair<QString, int>> toasts;
    std::vector<QString> localTimes;
    std::vector<std::vector<std::pair<uint64_t, uint8_t>>> triggerLists;

    explicit ProcessorProbe(TrEventProcessor& p)
    {
        // Queued delivery means the lambdas run only while the test thread processes events, so
        // the probe's vectors are read and written on that thread alone.
        const auto q = Qt::QueuedConnection;
        connect(&p, &TrEventProcessor::signalEventImage, this, [this](QImage i) { images.push_back(i); }, q);
        connect(&p, &TrEventProcessor::signalRealTimeTimeStamp, this, [this](uint64_t t) { positions.push_back(t); }, q);
        connect(&p, &TrEventProcessor::signalStartTimeStamp, this, [this](uint64_t t) { starts.push_back(t); }, q);
        connect(&p, &TrEventProcessor::signalEndTimeStamp, this, [this](uint64_t t) { ends.push_back(t); }, q);
        connect(&p, &TrEventProcessor::signalPlayStatus, this, [this](bool b) { playStatus.push_back(b); }, q);
        connect(&p, &TrEventProcessor::signalLoadingStatus, this, [this](bool b) { loadingStatus.push_back(b); }, q);
        connect(&p, &TrEventProcessor::signalShowLeftBottomTips, this,
                [this](QString tips, TrMessageType type, QString) { toasts.emplace_back(tips, int(type)); }, q);
        connect(&p, &TrEventProcessor::signalLocalTime, this, [this](QString s) { localTimes.push_back(s); }, q);
        connect(&p, &TrEventProcessor::signalTriggerList, this,
                [this](std::vector<std::pair<uint64_t, uint8_t>> l) { triggerLists.push_back(l); }, q);
    }
};

using fusiontest::waitFor;

// Lets queued signals that are already on their way arrive.
void settle()
{
    // Twenty rounds of at most 5 ms of event processing plus a 2 ms sleep, giving the processor's
    // threads time to post signals that are still in flight.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The colour source returns this same scheme on every call, so rendered pixels can be compared
// with its members exactly.
const EventCounters::Colours kColours{QColor(255, 0, 0), QColor(0, 0, 255), QColor(112, 112, 112)};

class ProcessorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 101 events, one every 1000 from 1000 to 101000 inclusive, each at x = t / 1000 (1 to
        // 101), y = 10, polarity 1.
        rec = std::make_shared<FakeRecording>();
        rec->start = 1000;
        rec->end = 101000;
        for (tavrion::u64 t = rec->start; t <= rec->end; t += 1000) {
            rec->events.emplace_back(tavrion::u16(t / 1000), 10, 1, t);
        }
        processor.setColourSource([] { return kColours; });
        // readersMade is counted before the extension check, so refused paths count too; a path
        // such as "a.mp4" yields nullptr and its load fails.
        processor.setReaderFactory([this](const std::string& path) -> std::unique_ptr<tavrion::DvsFileReader> {
            ++readersMade;
            if (path.size() < 4 || path.substr(path.size() - 4) != ".raw") {
                return nullptr;
            }
            return std::make_unique<FakeDvsFileReader>(rec);
        });
    }

    // Opens the fake recording and waits until the load has reported its range.
    void open()
    {
        processor.loadFile("/recordings/a.raw");
        // Loading counts as finished only once the last loading status is false and the processor
        // no longer reports loading.
        ASSERT_TRUE(waitFor([&] { return !probe.loadingStatus.empty() && !probe.loadingStatus.back() && !processor.isLoading(); }));
        settle();
        ASSERT_TRUE(processor.hasRecording());
        // Requests made during the load are dropped, so a test's expectations start from the first
        // call it makes itself.
        rec->takeRequests();
    }

    std::shared_ptr<FakeRecording> rec;
    TrEventProcessor processor;
    // Declared after processor, so it is built once processor exists and destroyed before it.
    ProcessorProbe probe{processor};
    int readersMade = 0;
};

} // namespace

TEST(EventCounters, IndexWrapsPastTheRowAndDropsPastTheBuffer)
{
    EventCounters counters(1280, 720);
    // Events are (x, y, polarity, t). The index is y * 1280 + x, so x = 1290 on row 0 lands at
    // column 10 of row 1; (0, 720) gives 921600, one past the buffer, and (65535, 65535) lies far
    // beyond it.
    const Event2D events[] = {{1290, 0, 1, 5}, {0, 720, 0, 6}, {65535, 65535, 1, 7}, {3, 4, 0, 8}};
    counters.add(std::begin(events), std::end(events));
    EXPECT_EQ(counters.at(10, 1, 1), 1);
    EXPECT_EQ(counters.at(3, 4, 0), 1);
    std::size_t total = 0;
    for (auto c : counters.data()) {
        total += c;
    }
    EXPECT_EQ(total, 2u); // the two events past the buffer were dropped
}

TEST(EventCounters, ColoursFollowTheCappedCounts)
{
    // (c0, c1) per pixel, and the colour it must take.
    struct Case { int c0, c1; QColor expected; };
    // Case i uses pixel (i, 1). The table implies that a pixel is on only when its polarity-1
    // count exceeds its polarity-0 count once both are capped: (1, 2) is on, the tie (2, 2) and
    // the capped tie (7, 5), which becomes (3, 3), are off, and (0, 0) stays background.
    const Case cases[] = {
        {0, 0, kColours.background}, {2, 2, kColours.off}, {1, 2, kColours.on},
        {3, 0, kColours.off},        {7, 5, kColours.off}, {5, 4, kColours.off},
    };
    EventCounters counters(8, 2);
    std::vector<Event2D> events;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        // Each event is at x = i, y = 1 and t = 1, so row 0 gets no events and must stay
        // background.
        for (int n = 0; n < cases[i].c0; ++n) events.emplace_back(tavrion::u16(i), 1, 0, 1);
        for (int n = 0; n < cases[i].c1; ++n) events.emplace_back(tavrion::u16(i), 1, 1, 1);
    }
    counters.add(events.data(), events.data() + events.size());
    QImage image;
    counters.draw(image, kColours);
    ASSERT_EQ(image.size(), QSize(8, 2));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        EXPECT_EQ(image.pixelColor(i, 1), cases[i].expected) << "case " << i;
        EXPECT_EQ(image.pixelColor(i, 0), kColours.background);
    }
    EXPECT_EQ(counters.at(0, 1, 0), 0);
    EXPECT_EQ(counters.at(4, 1, 0), 3); // 7 events cap at 3
}

TEST_F(ProcessorFixture, LiveBatchesRenderInTheSchemeColours)
{
    const Event2D events[] = {{5, 6, 1, 777}, {7, 8, 0, 778}};
    processor.addEvents(std::begin(events), std::end(events));
    processor.updateImage();
    ASSERT_TRUE(waitFor([&] { return !probe.images.empty(); }));
    const QImage& image = probe.images.back();
    EXPECT_EQ(image.size(), QSize(1280, 720));
    EXPECT_EQ(image.pixelColor(5, 6), kColours.on);
    EXPECT_EQ(image.pixelColor(7, 8), kColours.off);
    EXPECT_EQ(image.pixelColor(0, 0), kColours.background);
    ASSERT_FALSE(probe.positions.empty());
    EXPECT_EQ(probe.positions.back(), 777u); // the first event of the last batch

    // The fill buffer starts empty after each request.
    processor.requestRender();
    // The second image is rendered with no new events, so the pixel lit before must be back to the
    // background.
    ASSERT_TRUE(waitFor([&] { return probe.images.size() >= 2; }));
    EXPECT_EQ(probe.images.back().pixelColor(5, 6), kColours.background);
}

TEST_F(ProcessorFixture, LoadReportsRangeTriggersAndStartsPlaying)
{
    // The reported trigger list pairs each fake trigger's third field with its second, in file
    // order, and drops the first.
    rec->triggers = {{0, 1, 2000}, {0, 0, 2500}};
    processor.loadFile("/recordings/a.raw");
    ASSERT_TRUE(waitFor([&] { return probe.playStatus.size() >= 2; }));
    settle();
    // loadFile first reports that play has stopped; the load's end then reports play started, and
    // the position sits at the recording's start.
    EXPECT_EQ(probe.playStatus.front(), false); // from loadFile
    EXPECT_EQ(probe.playStatus.back(), true);   // when the load ends
    EXPECT_EQ(probe.loadingStatus, (std::vector<bool>{true, false}));
    EXPECT_EQ(probe.starts, std::vector<uint64_t>{1000});
    EXPECT_EQ(probe.ends, std::vector<uint64_t>{101000});
    ASSERT_EQ(probe.triggerLists.size(), 1u);
    EXPECT_EQ(probe.triggerLists[0], (std::vector<std::pair<uint64_t, uint8_t>>{{2000, 1}, {2500, 0}}));
    EXPECT_EQ(processor.playPosition(), 1000u);
}

TEST_F(ProcessorFixture, UnreadableTriggersStillLoad)
{
    // Failure to read triggers only logs a message; the range is still reported and no trigger
    // list is sent.
    rec->throwOnTriggers = true;
    QtMessageLog::clear();
    open();
    EXPECT_TRUE(probe.triggerLists.empty());
    EXPECT_TRUE(QtMessageLog::contains("No triggers found in file or error reading triggers."));
    EXPECT_EQ(probe.ends, std::vector<uint64_t>{101000});
}

TEST_F(ProcessorFixture, FailedLoadsOpenNothing)
{
    struct Case { const char* path; bool loadResult; bool throws; };
    // Three ways to fail: a path the factory refuses, a load that returns false, and a load that
    // throws. The same processor is reused, so an earlier failure must not block the next attempt.
    const Case cases[] = {{"/recordings/a.mp4", true, false}, {"/recordings/a.raw", false, false},
                          {"/recordings/a.raw", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        rec->loadResult = c.loadResult;
        rec->throwOnLoad = c.throws;
        probe.toasts.clear();
        probe.starts.clear();
        probe.playStatus.clear();
        QtMessageLog::clear();
        processor.loadFile(c.path);
        ASSERT_TRUE(waitFor([&] { return !probe.toasts.empty() && !processor.isLoading(); }));
        settle();
        EXPECT_EQ(probe.toasts.back().first, "Failed to load raw file.");
        // The toast type arrives as an int; 2 is what every failed load must send.
        EXPECT_EQ(probe.toasts.back().second, 2);
        EXPECT_TRUE(probe.starts.empty());
        EXPECT_EQ(std::count(probe.playStatus.begin(), probe.playStatus.end(), true), 0);
        EXPECT_FALSE(probe.loadingStatus.back());
        EXPECT_TRUE(QtMessageLog::contains("Load raw file failed."));
        EXPECT_FALSE(processor.hasRecording());
        QtMessageLog::clear();
        // With no recording open, stepping, seeking and resetting each log "not raw file." once,
        // three in all.
        processor.nextFrame();
        processor.setPlayPos(5000);
        processor.slotPlaybackReset();
        EXPECT_EQ(QtMessageLog::count("not raw file."), 3);
    }
}

TEST_F(ProcessorFixture, CloseDuringALoadWaitsForTheLoaderAndReportsNothingOfIt)
{
    // holdLoad keeps the fake's load blocked until release, so the close below arrives while the
    // loader is still running.
    rec->holdLoad = true;
    processor.loadFile("/recordings/a.raw");
    ASSERT_TRUE(waitFor([&] { std::lock_guard<std::mutex> l(rec->mutex); return rec->loadEntered; }));
    // An empty path closes the recording even mid-load and reports play stopped a second time.
    processor.loadFile("");
    ASSERT_TRUE(waitFor([&] { return probe.playStatus.size() >= 2; }));
    EXPECT_EQ(probe.playStatus, (std::vector<bool>{false, false}));
    processor.loadFile("/recordings/b.raw"); // ignored: still loading
    rec->release();
    ASSERT_TRUE(waitFor([&] { return !processor.isLoading(); }));
    settle();
    EXPECT_EQ(probe.loadingStatus, (std::vector<bool>{true, false}));
    EXPECT_TRUE(probe.starts.empty());
    EXPECT_EQ(std::count(probe.playStatus.begin(), probe.playStatus.end(), true), 0);
    EXPECT_FALSE(processor.hasRecording());
    // Only one reader was ever made, which shows that the b.raw request never reached the factory.
    EXPECT_EQ(readersMade, 1);
}

TEST_F(ProcessorFixture, PlaySequenceAsksForEachWindowAndReturnsToTheStart)
{
    // start 1000, end 101000: a range that is not a multiple of the interval.
    struct Case { bool loop; };
    for (const Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.loop);
        open();
        probe.playStatus.clear();
        // The interval is 1000000 / 30 = 33333. Windows start at 1000, 34333, 67666 and 100999;
        // the last runs only to the end point inclusive, 101000 - 100999 + 1 = 2, and is followed
        // by a seek back to 1000.
        processor.setFps(30); // interval 33333
        processor.slotPlayLoop(c.loop);
        processor.slotPlaybackCtrl(true);
        if (!c.loop) {
            ASSERT_TRUE(waitFor([&] { return !probe.playStatus.empty(); }));
            EXPECT_EQ(probe.playStatus, std::vector<bool>{false});
        } else {
            ASSERT_TRUE(waitFor([&] {
                std::lock_guard<std::mutex> l(rec->mutex);
                return rec->requests.size() >= 8;
            }));
            processor.slotPlaybackCtrl(false);
        }
        EXPECT_FALSE(processor.isPlaying());
        const auto requests = rec->takeRequests();
        const std::vector<std::tuple<char, uint64_t, uint64_t>> expected = {
            {'T', 1000, 33333}, {'T', 34333, 33333}, {'T', 67666, 33333},
            {'T', 100999, 2}, // the last, shorter window up to the end point
            {'S', 1000, 0},   // back to the start
        };
        ASSERT_GE(requests.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(requests[i].kind, std::get<0>(expected[i])) << i;
            EXPECT_EQ(requests[i].t, std::get<1>(expected[i])) << i;
            EXPECT_EQ(requests[i].dt, std::get<2>(expected[i])) << i;
        }
        if (c.loop) {
            // In loop mode the request after the seek back to the start is again a window starting
            // at 1000.
            EXPECT_EQ(requests[5].t, 1000u); // and on from the start
        } else {
            EXPECT_EQ(requests.size(), expected.size());
            EXPECT_EQ(processor.playPosition(), 1000u);
        }
        processor.slotPlayLoop(false);
    }
}

TEST_F(ProcessorFixture, PlayFromPastTheEndPointReadsNothingLongerThanAWindow)
{
    struct Case { const char* name; bool dragUpperBelow; };
    for (const Case c : {Case{"seek near the end", false}, Case{"upper handle below the position", true}}) {
        SCOPED_TRACE(c.name);
        open();
        processor.slotSetUpperTimeStamp(101000);
        probe.playStatus.clear();
        if (c.dragUpperBelow) {
            processor.setPlayPos(50000);
            processor.slotSetUpperTimeStamp(60000);
        } else {
            // 33333 / 2 = 16666, so the seek goes to 84334; the seek's window then leaves the
            // position at 84334 + 33333 = 117667, past the end point.
            processor.setPlayPos(101000 - 33333 / 2); // the position lands past the end point
        }
        rec->takeRequests();
        processor.slotPlaybackCtrl(true);
        ASSERT_TRUE(waitFor([&] { return !probe.playStatus.empty(); }));
        settle();
        EXPECT_EQ(probe.playStatus, std::vector<bool>{false});
        for (const auto& r : rec->takeRequests()) {
            // Whichever way the position got past the end point, play stops at once with a single
            // false, no window read is longer than the interval, and the position returns to the
            // start.
            EXPECT_TRUE(r.kind != 'T' || r.dt <= 33333) << r.t << " " << r.dt;
        }
        EXPECT_EQ(processor.playPosition(), 1000u);
    }
}

// An interval longer than the rest of the range (fps 1 over 100 ms) makes the first window the
// last one: it still holds the accumulation time only, not the rest of the recording.
TEST_F(ProcessorFixture, TheLastWindowIsNoLongerThanTheAccumulationTime)
{
    // At fps 1 the interval is 1000000, far beyond the 100000 range, so the first window is also
    // the last; it must stay within the 20000 accumulation time.
    open();
    processor.setFps(1);
    processor.setAccTime(20000);
    probe.playStatus.clear();
    processor.slotPlaybackCtrl(true);
    ASSERT_TRUE(waitFor([&] { return !probe.playStatus.empty(); }));
    settle();
    const auto requests = rec->takeRequests();
    ASSERT_FALSE(requests.empty());
    for (const auto& r : requests) {
        EXPECT_TRUE(r.kind != 'T' || r.dt <= 20000) << r.t << " " << r.dt;
    }
}

TEST_F(ProcessorFixture, StepsSeekAndResetKeepToTheRange)
{
    open();
    processor.setFps(30);
    // Back from the start stays at the start.
    processor.preFrame();
    EXPECT_EQ(processor.playPosition(), 1000u);
    // Forward moves by the interval and shows the window of the accumulation time.
    processor.nextFrame();
    EXPECT_EQ(processor.playPosition(), 34333u);
    // Seeks outside the range change nothing.
    processor.setPlayPos(999);
    processor.setPlayPos(101001);
    EXPECT_EQ(processor.playPosition(), 34333u);
    // A seek shows [t, t + acc) and leaves the position after it.
    processor.setPlayPos(50000);
    EXPECT_EQ(processor.playPosition(), 83333u);
    // Forward where position + acc reaches the end point does nothing.
    processor.nextFrame();
    EXPECT_EQ(processor.playPosition(), 83333u);
    processor.slotPlaybackReset();
    EXPECT_EQ(processor.playPosition(), 1000u);
    settle();
    ASSERT_FALSE(probe.playStatus.empty());
    EXPECT_FALSE(probe.playStatus.back());
    EXPECT_EQ(probe.positions.back(), 1000u);

    const auto requests = rec->takeRequests();
    // An exact count: the steps that are refused must not add any request at all.
    const std::vector<std::tuple<char, uint64_t, uint64_t>> expected = {
        {'S', 1000, 0}, {'t', 1000, 33333},       // step back at the start
        {'T', 1000, 33333},                       // step forward
        {'S', 50000, 0}, {'T', 50000, 33333},     // seek
        {'S', 1000, 0}, {'T', 1000, 33333},       // reset
    };
    ASSERT_EQ(requests.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(requests[i].kind, std::get<0>(expected[i])) << i;
        EXPECT_EQ(requests[i].t, std::get<1>(expected[i])) << i;
        EXPECT_EQ(requests[i].dt, std::get<2>(expected[i])) << i;
    }
}

TEST_F(ProcessorFixture, FailedSeekLeavesThePosition)
{
    open();
    // With the fake's seek failing, the position must stay at 1000 and the error must be logged.
    rec->seekResult = false;
    QtMessageLog::clear();
    processor.setPlayPos(50000);
    EXPECT_EQ(processor.playPosition(), 1000u);
    EXPECT_TRUE(QtMessageLog::contains("seek time err."));
}

TEST_F(ProcessorFixture, FpsSetsTheIntervalAndIgnoresNonPositiveValues)
{
    // The interval is 1000000 / fps in integer division: 33 gives 30303 and 30000 gives 33. Zero
    // and -5 leave the previous 30303 in place.
    const std::pair<int, uint64_t> cases[] = {{30, 33333}, {33, 30303}, {0, 30303}, {-5, 30303}, {30000, 33}};
    for (const auto& [fps, interval] : cases) {
        processor.setFps(fps);
        EXPECT_EQ(processor.interval(), interval) << fps;
    }
}

TEST_F(ProcessorFixture, LocalTimeIsTheRecordingDatePlusTheOffset)
{
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 4;
    tm.tm_mday = 1;
    tm.tm_hour = 10;
    tm.tm_isdst = -1;
    // The date is built in local time with tm_mon counted from zero and tm_isdst = -1, letting
    // mktime decide daylight saving.
    rec->info.date = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    rec->info.dvs_start_timestamp = 1000;
    open();
    // The shown time is the recording date plus (t - start) microseconds: 1501000 - 1000 =
    // 1500000, i.e. 1.5 s later; 0 is 1000 before the start, i.e. 1 ms earlier.
    EXPECT_EQ(processor.localTimeString(1501000), "2024-05-01 10:00:01.500000");
    EXPECT_EQ(processor.localTimeString(0), "2024-05-01 09:59:59.999000"); // before the start reads earlier
}

// Another maker's camera writes "% Date" and no start time: the window shows the recording's day, not 1970.
TEST(TrEventProcessorRecording, ACapitalDateLineShowsTheRecordingsDate)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("other-maker.raw");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Header lines followed by raw event words. The file is closed when this block ends,
        // before it is loaded.
        file.write("% Date 2020-09-25 07:48:29\n% evt 3.0\n% format EVT3;height=720;width=1280\n% end\n");
        const unsigned char words[] = {0x01, 0x80, 0x03, 0x00, 0x04, 0x28}; // TIME_HIGH 1, ADDR_Y 3, ADDR_X 4
        file.write(reinterpret_cast<const char*>(words), sizeof(words));
    }
    // No reader factory is set on this processor, unlike the fixture's.
    TrEventProcessor processor;
    processor.setColourSource([] { return kColours; });
    ProcessorProbe probe(processor);
    processor.loadFile(path);
    ASSERT_TRUE(waitFor([&] { return !probe.localTimes.empty(); }));
    EXPECT_TRUE(probe.localTimes.front().startsWith("2020-09-25 07:48:29.")) << probe.localTimes.front().toStdString();
    // An empty path closes the recording before the processor and then the temporary folder are
    // destroyed.
    processor.loadFile(QString());
}

TEST_F(ProcessorFixture, CutAndExportToastOnlyOnSuccess)
{
    struct Case { bool cut; bool ok; const char* toast; };
    // Cuts and exports must each report loading on and then off; only a successful one sends a
    // toast, with type 0.
    const Case cases[] = {{true, true, "Export raw file success!"}, {true, false, nullptr},
                          {false, true, "Export video success!"}, {false, false, nullptr}};
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cut ? "cut " : "export ") + (c.ok ? "ok" : "fails"));
        rec->cutResult = rec->exportResult = c.ok;
        probe.toasts.clear();
        probe.loadingStatus.clear();
        if (c.cut) {
            processor.slotCutRawFile("/out/a.raw", "/out", 2000, 9000);
        } else {
            processor.slotExportVideo("/out/a.mp4", "/out", 2000, 9000);
        }
        ASSERT_TRUE(waitFor([&] { return probe.loadingStatus.size() >= 2; }));
        settle();
        EXPECT_EQ(probe.loadingStatus, (std::vector<bool>{true, false}));
        if (c.toast) {
            ASSERT_EQ(probe.toasts.size(), 1u);
            EXPECT_EQ(probe.toasts[0].first, c.toast);
            EXPECT_EQ(probe.toasts[0].second, 0);
        } else {
            EXPECT_TRUE(probe.toasts.empty());
        }
        const auto requests = rec->takeRequests();
        const char kind = c.cut ? 'C' : 'E';
        // The slot's time arguments reach the fake unchanged, as t = 2000 and dt = 9000, in
        // exactly one request of the matching kind.
        EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                                [&](const auto& r) { return r.kind == kind && r.t == 2000 && r.dt == 9000; }), 1);
    }
    // One reader from open() and one for each of the four tasks: 5.
    EXPECT_EQ(readersMade, 5); // the playing reader and one of its own per task
}

// Run under ThreadSanitizer now and then: the GUI thread's setters race with nothing.
TEST_F(ProcessorFixture, PlaybackToleratesSettingsChangingUnderIt)
{
    open();
    processor.slotPlayLoop(true);
    processor.slotPlaybackCtrl(true);
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        for (int i = 0; !stop.load(); ++i) {
            processor.setFps(1 + i % 100);
            // Over the run the accumulation time ranges from 1 to 1 + 49999 = 50000, fps from 1 to
            // 100, the lower bound from 1000 to 1499 and the upper bound from 60000 to 99999.
            processor.setAccTime(1 + (i * 977) % 50000);
            processor.slotSetLowerTimeStamp(1000 + i % 500);
            processor.slotSetUpperTimeStamp(60000 + i % 40000);
        }
    });
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300) {
        // The test thread keeps delivering the probe's queued signals for 300 ms while the changer
        // thread runs.
        QCoreApplication::processEvents();
    }
    stop = true;
    changer.join();
    processor.slotPlaybackCtrl(false);
    EXPECT_FALSE(processor.isPlaying());
    for (const auto& r : rec->takeRequests()) {
        // However the settings interleave, no window read may exceed the largest accumulation time
        // that was set, 50000.
        EXPECT_TRUE(r.kind != 'T' || r.dt <= 50000);
    }
}
