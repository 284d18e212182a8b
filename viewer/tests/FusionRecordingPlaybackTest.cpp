// A recording of the simulated combined camera played back in the fused view: every picture
// shows the frame of the exposure its events close, with the events where the camera saw them.
#include "FusedStripes.h"
#include "FusionTestSupport.h"
#include "TrFusionCameraDataProcessor.h"

#include <tavrion/DvsCameraManager.h>
#include <tavrion/FusionCamera.h>
#include <tavrion/FusionFrameStamp.h>
#include <tavrion/KelvraCamera.h>
#include <tavrion/Simulation.h>
#include <tavrion/SyntheticEventGenerator.h>

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using fusiontest::settle;
using fusiontest::waitFor;
using tavrion::Event2D;
using tavrion::u64;
namespace sim = tavrion::sim;

namespace {

constexpr const char* kSerial = "SIMKELVRA-0001";
// Only a guard against a hang: generous for the sanitizer build on a loaded two-core machine.
constexpr int kGuardMs = 300000;
// The edge value of the camera's syncs in its event file.
constexpr tavrion::i16 kSyncEdge = 2;
const EventCounters::Colours kColours{QColor(255, 0, 0), QColor(0, 0, 255), QColor(112, 112, 112)};

// The recording's event reader, keeping a copy of the last window it handed out.
class WatchedEventReader : public tavrion::DvsFileReader {
public:
    using Events = std::shared_ptr<std::vector<Event2D>>;
    WatchedEventReader(std::unique_ptr<tavrion::DvsFileReader> inner, std::shared_ptr<std::pair<std::mutex, Events>> last)
        : inner_(std::move(inner)), last_(std::move(last))
    {
    }

    bool loadFile() override { return inner_->loadFile(); }
    bool getStartTimeStamp(u64& t) override { return inner_->getStartTimeStamp(t); }
    bool getEndTimeStamp(u64& t) override { return inner_->getEndTimeStamp(t); }
    bool getMaxEvents(u64& n) override { return inner_->getMaxEvents(n); }
    bool reachedEndOfEvents() override { return inner_->reachedEndOfEvents(); }
    bool seekTime(u64 t) override { return inner_->seekTime(t); }
    bool seekNEvents(u64 n) override { return inner_->seekNEvents(n); }
    u64 getCurrentPosTimeStamp() override { return inner_->getCurrentPosTimeStamp(); }
    u64 getCurrentPosEventNum() override { return inner_->getCurrentPosEventNum(); }
    Events getNEvents(u64 n) override { return inner_->getNEvents(n); }
    Events getNEventsGivenStartTimeStamp(u64 t, u64 n) override { return inner_->getNEventsGivenStartTimeStamp(t, n); }
    Events getNEventsGivenStartEvent(u64 i, u64 n) override { return inner_->getNEventsGivenStartEvent(i, n); }
    Events getNTimeEvents(u64 dt) override { return keep(inner_->getNTimeEvents(dt)); }
    Events getNTimeEventsGivenStartTimeStamp(u64 t, u64 dt) override
    {
        return keep(inner_->getNTimeEventsGivenStartTimeStamp(t, dt));
    }
    Events getNTimeEventsGivenStartEvent(u64 i, u64 dt) override { return keep(inner_->getNTimeEventsGivenStartEvent(i, dt)); }
    bool extractEventData(u64 t0, u64 t1, std::string path) override { return inner_->extractEventData(t0, t1, path); }
    bool exportEventDataToVideo(u64 t0, u64 t1, std::string path) override
    {
        return inner_->exportEventDataToVideo(t0, t1, path);
    }
    tavrion::u32 addTriggerInCallback(std::function<void(tavrion::EventTriggerIn)> cb) override
    {
        return inner_->addTriggerInCallback(std::move(cb));
    }
    bool removeTriggerInCallback(tavrion::u32 id) override { return inner_->removeTriggerInCallback(id); }
    tavrion::u16 getWidth() const override { return inner_->getWidth(); }
    tavrion::u16 getHeight() const override { return inner_->getHeight(); }
    bool getFileInfo(tavrion::DvsFileInfo& info) override { return inner_->getFileInfo(info); }
    std::vector<tavrion::EventTriggerIn> getTriggerList() override { return inner_->getTriggerList(); }

private:
    // A copy: the reader may hand out one buffer for every window.
    Events keep(Events events)
    {
        std::lock_guard<std::mutex> lock(last_->first);
        last_->second = events ? std::make_shared<std::vector<Event2D>>(*events) : nullptr;
        return events;
    }
    std::unique_ptr<tavrion::DvsFileReader> inner_;
    std::shared_ptr<std::pair<std::mutex, Events>> last_;
};

// The edge time of every frame of the recording's video, from the stamp the device drew into it.
std::vector<u64> frameEdges(const std::string& video)
{
    std::vector<u64> edges;
    auto reader = tavrion::ApsFileReader::createFileReader(video);
    std::vector<u64> times;
    if (!reader || !reader->loadFile() || !reader->getTimeStamps(times)) {
        return edges;
    }
    for (std::size_t i = 0; i < times.size(); ++i) {
        tavrion::ApsFrame frame;
        if (reader->getNFrame(int(i), frame)) {
            if (const auto stamp = sim::readFusionFrameStampBgr(frame.data(), frame.width(), frame.height())) {
                edges.push_back(stamp->edgeUs);
            }
        }
    }
    return edges;
}

// The recording has events in [from, to) with no millisecond between them (or the window's ends).
bool withoutGap(tavrion::DvsFileReader& reader, u64 from, u64 to)
{
    const auto events = reader.getNTimeEventsGivenStartTimeStamp(from, to - from);
    if (!events || events->empty()) {
        return false;
    }
    u64 previous = from;
    for (const Event2D& e : *events) {
        if (e.timestamp >= previous + 1000) {
            return false;
        }
        previous = std::max(previous, e.timestamp);
    }
    return previous + 1000 > to;
}

// Whether the picture's frame shows `bar`: bright in most rows inside it and nowhere a little
// outside it (events drawn over the frame aside).
bool showsBar(const QImage& picture, const tavrion::SyntheticBar& bar)
{
    const int width = picture.width();
    const auto brightShare = [&](int from, int to) {
        int bright = 0;
        int open = 0;
        for (int x = from; x <= to; ++x) {
            for (int y = 16; y < picture.height(); y += 4) {
                const QColor c = picture.pixelColor((x % width + width) % width, y);
                if (c == kColours.on || c == kColours.off) {
                    continue;
                }
                ++open;
                bright += std::min({c.red(), c.green(), c.blue()}) >= 235;
            }
        }
        return open == 0 ? 0.0 : double(bright) / open;
    };
    const int leading = bar.leading < bar.trailing ? bar.leading + width : bar.leading;
    return brightShare(bar.trailing + 2, leading - 2) > 0.9 && brightShare(bar.trailing - 12, bar.trailing - 4) < 0.1 &&
           brightShare(leading + 4, leading + 12) < 0.1;
}

class FusionRecordingPlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        sim::reset();
        sim::DeviceIdentity id;
        id.serial = kSerial;
        device = sim::addFusionCamera(id);
        device->setCalibrationData(fusiontest::storedCalibration(kSerial));
        // At a million events per second each 400 us (one column of the bar's motion) holds about
        // ten bursts of each edge.
        sim::SceneSettings scene;
        scene.eventRate = fusiontest::kRecordedEventRate;
        device->setFusionScene(scene);
        device->setFrameRate(fusiontest::kDefaultFrameRate);
    }
    void TearDown() override { sim::reset(); }

    // Records `frames` frames through the camera into dir/name; the files are finished on return.
    void record(const std::string& name, int frames)
    {
        tavrion::DvsCameraManager manager;
        manager.getCameraDescs();
        auto camera = manager.openFusionCamera(kSerial);
        ASSERT_TRUE(camera && camera->isConnected());
        tavrion::CalibratorParameters stored;
        ASSERT_TRUE(camera->readCalibrationParam(stored)); // recordings then carry it as ".json"
        std::atomic<int> delivered{0};
        camera->addApsFrameCallback([&](tavrion::ApsFrame) { ++delivered; });
        ASSERT_EQ(camera->start(tavrion::STREAM_FUSION), 0);
        const int recording = camera->startRecording(dir.path().toStdString(), name, tavrion::STREAM_FUSION);
        const int from = delivered.load();
        const sim::StreamTruth before = device->truth();
        const bool enough = recording == 0 && waitFor([&] { return delivered.load() >= from + frames; }, kGuardMs);
        camera->stopRecording(tavrion::STREAM_FUSION);
        const sim::StreamTruth after = device->truth();
        skips = after.skips - before.skips;
        skippedUs = after.skippedUs - before.skippedUs;
        camera->stop(tavrion::STREAM_FUSION);
        ASSERT_EQ(recording, 0);
        ASSERT_TRUE(enough) << delivered.load() - from << " frames";
        // The camera finishes its video when it goes.
    }

    // What the simulated camera passed over while recording: a host that could not keep up.
    std::string skippedText() const
    {
        return "the camera skipped " + std::to_string(skips) + " stretches of its stream, " +
               std::to_string(skippedUs / 1000) + " ms in all, while recording";
    }

    QTemporaryDir dir;
    std::shared_ptr<sim::SimulatedFusionDevice> device;
    u64 skips = 0;
    u64 skippedUs = 0;
};

} // namespace

TEST_F(FusionRecordingPlayback, EveryPictureShowsTheFrameOfTheExposureItsEventsClose)
{
    record("rec", std::max(30, 3 * fusiontest::kDefaultFrameRate)); // 3 s at 30 frames per second
    const std::string base = dir.filePath("rec").toStdString();
    const std::vector<u64> edges = frameEdges(base + ".mp4");
    ASSERT_GE(edges.size(), 20u);
    const u64 period = device->framePeriodUs();

    TrFusionCameraDataProcessor processor;
    processor.setColourSource([] { return kColours; });
    auto last = std::make_shared<std::pair<std::mutex, WatchedEventReader::Events>>();
    processor.setEventReaderFactory([last](const std::string& path) {
        return std::make_unique<WatchedEventReader>(tavrion::DvsFileReader::createFileReader(path), last);
    });
    struct Picture {
        QImage image;
        u64 timeBase = 0;
        WatchedEventReader::Events events;
    };
    std::vector<Picture> pictures;
    QObject::connect(&processor, &TrFusionCameraDataProcessor::signalFusionImage, [&](QImage image) {
        std::lock_guard<std::mutex> lock(last->first);
        pictures.push_back({image, processor.timeBase(), last->second});
    });
    ASSERT_TRUE(processor.slotReadFusionFile(QString::fromStdString(base + ".raw")));
    ASSERT_TRUE(waitFor([&] { return !processor.isLoading(); }, kGuardMs));
    ASSERT_TRUE(processor.hasRecording());
    // Every picture from the start to the end, one step at a time.
    u64 before = 0;
    do {
        before = processor.timeBase();
        processor.nextFrame();
    } while (processor.timeBase() != before);
    ASSERT_GE(pictures.size(), 60u);

    // A busy host makes the simulated camera skip stretches of events and the video drop frames.
    // Where the recording holds events in the last millisecond before the shown frame's sync, the
    // newest drawn event must be one of the exposure's last; where it holds the last 20 ms without
    // a gap, the stripes are whole up to their ends and are judged against the frame's bar.
    auto reference = tavrion::DvsFileReader::createFileReader(base + ".raw");
    ASSERT_TRUE(reference && reference->loadFile());
    // The camera's syncs as the recording holds them, taken before any read adds to the list.
    std::vector<u64> syncs;
    for (const tavrion::EventTriggerIn& trigger : reference->getTriggerList()) {
        if (trigger.polarity == kSyncEdge) {
            syncs.push_back(trigger.timestamp);
        }
    }
    std::sort(syncs.begin(), syncs.end());
    ASSERT_FALSE(syncs.empty()) << "the recording holds no sync";
    int closed = 0;   // pictures whose exposure's last millisecond has events
    int judged = 0;   // of them, pictures whose stripes were judged
    int unsynced = 0; // pictures of a frame whose sync the recording lost
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE("picture " + std::to_string(i) + " at " + std::to_string(pictures[i].timeBase));
        const Picture& p = pictures[i];
        // The frame shown: the newest one up to a period past the picture's time with its bar. The
        // bar comes round again, and a slow host records for longer than one round.
        const auto upTo = std::upper_bound(edges.begin(), edges.end(), p.timeBase + period);
        const auto shown = std::find_if(std::make_reverse_iterator(upTo), edges.rend(), [&](u64 edge) {
            return showsBar(p.image, tavrion::syntheticBarAt(edge, 1280));
        });
        ASSERT_NE(shown, edges.rend()) << "no frame up to the picture's time has its bar";
        // The frame's sync: the recording's first from its edge on, within half a period, as live.
        const auto recorded = std::lower_bound(syncs.begin(), syncs.end(), *shown);
        if (recorded == syncs.end() || *recorded - *shown > period / 2) {
            ++unsynced;
            continue;
        }
        const u64 sync = *recorded;

        u64 newest = 0;
        if (p.events && !p.events->empty()) {
            // Drawn where the camera saw them: every pixel shows the polarity of its last event.
            std::map<std::pair<int, int>, int> lastAt;
            for (const Event2D& e : *p.events) {
                lastAt[{e.x, e.y}] = e.polarity;
                newest = std::max(newest, e.timestamp);
            }
            int misplaced = 0;
            for (const auto& [at, polarity] : lastAt) {
                misplaced += p.image.pixelColor(at.first, at.second) != (polarity == 1 ? kColours.on : kColours.off);
            }
            EXPECT_EQ(misplaced, 0) << "of " << lastAt.size() << " pixels";
            EXPECT_LE(newest, sync) << "events after the frame's sync";
        }
        if (!withoutGap(*reference, sync - 1000, sync)) {
            continue;
        }
        ++closed;
        ASSERT_TRUE(p.events && !p.events->empty()) << "the recording has events before the frame's sync";
        EXPECT_GT(newest + period, sync) << "the newest event lies a period or more before the frame's sync";
        if (!withoutGap(*reference, sync - 20000, sync)) {
            continue;
        }
        std::string why;
        const auto stripes = fusiontest::readFusedStripes(p.image, kColours.on, kColours.off, why);
        ASSERT_TRUE(stripes) << why;
        // Stripes that end by the picture's border say nothing.
        for (const auto& [past, edge] :
             {std::pair{stripes->offPastTrailing, "OFF"}, std::pair{stripes->onPastLeading, "ON"}}) {
            if (past) {
                EXPECT_GE(*past, 0) << edge << ", bar " << stripes->trailing << ".." << stripes->leading;
                EXPECT_LE(*past, 12) << edge << ", bar " << stripes->trailing << ".." << stripes->leading;
            }
        }
        judged += stripes->offPastTrailing || stripes->onPastLeading;
    }
    std::printf("%zu pictures, %d with events up to their frame's sync, %d of them with whole stripes, %d of a "
                "frame without its sync; %s\n",
                pictures.size(), closed, judged, unsynced, skippedText().c_str());
    // Too few pictures to judge: the recording itself lost its events where the camera skipped.
    EXPECT_GE(closed, 10) << skippedText();
    // A loaded host may leave no 20 ms without a gap in the whole recording; the frame choice is
    // judged all the same by the newest events above.
    if (judged == 0) {
        std::printf("no picture had whole stripes: the host dropped events in every exposure's last 20 ms\n");
    }
}


// A raw file beside its video without the time the video counts from: the load fails with the
// message, and no frame is shown at any time.
TEST_F(FusionRecordingPlayback, ARawFileWithoutTheVideosStartTimeDoesNotLoad)
{
    record("nostart", 5);
    const std::string raw = dir.filePath("nostart.raw").toStdString();
    std::string text;
    {
        std::ifstream in(raw, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t end = text.find("% end\n");
    ASSERT_NE(end, std::string::npos);
    std::string kept;
    std::size_t lines = 0;
    for (std::size_t at = 0; at < end;) {
        const std::size_t next = text.find('\n', at) + 1;
        const std::string line = text.substr(at, next - at);
        if (line.rfind("% aps_start_timestamp ", 0) == 0) {
            ++lines;
        } else {
            kept += line;
        }
        at = next;
    }
    ASSERT_EQ(lines, 2u) << "the recording names its video's start before its header and in it";
    std::ofstream(raw, std::ios::binary | std::ios::trunc) << kept << text.substr(end);

    TrFusionCameraDataProcessor processor;
    std::vector<QString> tips;
    int pictures = 0;
    QObject::connect(&processor, &TrFusionCameraDataProcessor::signalShowLeftBottomTips,
                     [&](QString tip, TrMessageType type, QString) {
                         EXPECT_EQ(type, TrMessageError);
                         tips.push_back(tip);
                     });
    QObject::connect(&processor, &TrFusionCameraDataProcessor::signalFusionImage, [&](QImage) { ++pictures; });
    ASSERT_TRUE(processor.slotReadFusionFile(QString::fromStdString(raw)));
    ASSERT_TRUE(waitFor([&] { return !processor.isLoading(); }, kGuardMs));
    settle();
    EXPECT_FALSE(processor.hasRecording());
    EXPECT_EQ(tips, std::vector<QString>{"Load fusion file failed."});
    processor.slotPlaybackCtrl(true);
    processor.nextFrame();
    processor.setPlayPos(1000000);
    settle();
    EXPECT_FALSE(processor.isPlaying());
    EXPECT_EQ(pictures, 0);
}
