#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>

#include "RecorderTestSupport.h"
#include "tavrion/BufferRing.h"
#include "tavrion/DvsFileRecorder.h"
#include "tavrion/FusionEventRecorder.h"

// Where a drop of the stream's ring counts: the ring driven by hand as the device drives it, its
// buffers taken with their stamps as the camera's thread takes them and handed to each recorder.
// Only a gap that lies inside the recording's data is its loss, and its figure is the bytes
// dropped, whenever the ring's total was read.

using namespace tavrion;
using namespace tavrion::recorder_test;

namespace {

constexpr size_t kSlots = 20;           // the event stream's ring
constexpr size_t kBufferBytes = 1000;   // every buffer full: nothing joins
constexpr u64 kPeriodUs = 10'000;       // the device time one buffer covers
constexpr u64 kT0 = 1'000'000;
constexpr u64 kFirstFrameUs = 5'000'000;

// A recorder as its camera drives it.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void start() = 0;
    // The camera's thread: one buffer taken from the ring, with its stamp, whose events end at `timeUs`.
    virtual void take(const std::vector<u8>& buffer, u64 droppedBefore, u64 timeUs) = 0;
    // The combined camera's video has its first frame.
    virtual void firstFrame() {}
    // Stops and waits until the recording is written: the bytes the stream lost inside it.
    virtual u64 stop() = 0;
};

class EventCameraSink : public Sink {
public:
    explicit EventCameraSink(bool cached) : cached_(cached)
    {
        recorder_.setTimeStampCallback([this] { return now_.load(); });
        recorder_.setFileInfo(infoFor("SN-GAP", 0));
        if (cached_) {
            recorder_.setFileCacheTime(2, dir_.file("cache"));
        }
    }
    ~EventCameraSink() override { recorder_.setFileCacheTime(0, dir_.file("cache")); }

    void start() override
    {
        // The cache lets go of its old seconds as it takes them: all taken before the start.
        ASSERT_TRUE(waitFor([&] { return recorder_.statistics().queued_bytes == 0; }));
        DvsFileInfo info = infoFor("SN-GAP", now_);
        ASSERT_TRUE(recorder_.startRecording(dir_.file("gap.raw"), info));
    }
    void take(const std::vector<u8>& buffer, u64 droppedBefore, u64 timeUs) override
    {
        now_ = timeUs; // the decoder's time, as the camera gives it
        recorder_.writeData(buffer, droppedBefore);
    }
    u64 stop() override
    {
        recorder_.stopRecording();
        EXPECT_TRUE(waitFor([&] { return !recorder_.isSaving(); }));
        const auto s = recorder_.statistics();
        EXPECT_EQ(s.recordings_finished, 1u);
        EXPECT_EQ(s.dropped_bytes + s.failed_bytes, 0u) << "the disk kept up";
        return s.last_recording_lost_bytes;
    }

private:
    bool cached_;
    TempDir dir_;
    std::atomic<u64> now_{kT0};
    DvsFileRecorder recorder_;
};

class CombinedCameraSink : public Sink {
public:
    // `withFrames`: a frame recording runs beside, and the header waits for its first frame.
    explicit CombinedCameraSink(bool withFrames)
        : withFrames_(withFrames), recorder_({[this] { return withFrames_; }, [this] { return videoStart_.load(); },
                                              [this] { return now_.load(); }})
    {
    }

    void start() override
    {
        ASSERT_EQ(recorder_.start(dir_.file("gap.raw"), DvsFileInfo{}), 0);
        if (!withFrames_) {
            ASSERT_TRUE(waitFor([&] { return recorder_.isAccepting(); }));
        }
    }
    void take(const std::vector<u8>& buffer, u64 droppedBefore, u64 timeUs) override
    {
        now_ = timeUs;
        recorder_.handOver(buffer.data(), buffer.size(), droppedBefore);
    }
    void firstFrame() override
    {
        if (!withFrames_) {
            return;
        }
        ASSERT_FALSE(recorder_.isAccepting()) << "the header's wait ran out before the first frame";
        videoStart_ = kFirstFrameUs;
        ASSERT_TRUE(waitFor([&] { return recorder_.isAccepting(); }));
    }
    u64 stop() override
    {
        recorder_.stop();
        EXPECT_EQ(recorder_.bytesDropped() + recorder_.bytesFailed(), 0u) << "the disk kept up";
        return recorder_.bytesLostInStream();
    }

private:
    const bool withFrames_;
    TempDir dir_;
    std::atomic<u64> videoStart_{0};
    std::atomic<u64> now_{kT0};
    FusionEventRecorder recorder_;
};

// The device's side of the ring and the camera thread's, one buffer at a time.
class Pump {
public:
    explicit Pump(Sink& sink) : sink_(sink) { ring_.start(); }

    void start() { sink_.start(); }
    void firstFrame() { sink_.firstFrame(); }
    // The device hands over `n` buffers; a full ring drops them.
    void deliver(size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            deviceTimeUs_ += kPeriodUs;
            auto buffer = std::make_shared<std::vector<u8>>(kBufferBytes, static_cast<u8>(deviceTimeUs_ / kPeriodUs));
            std::memcpy(buffer->data(), &deviceTimeUs_, sizeof deviceTimeUs_);
            ring_.push(std::move(buffer));
        }
    }
    // The camera's thread takes what is queued, oldest first.
    void takeAll()
    {
        u64 droppedBefore = 0;
        while (auto buffer = ring_.pop(nullptr, &droppedBefore)) {
            u64 timeUs = 0;
            std::memcpy(&timeUs, (*buffer)->data(), sizeof timeUs);
            sink_.take(**buffer, droppedBefore, timeUs);
        }
    }
    // The host keeps up for `n` buffers.
    void flow(size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            deliver(1);
            takeAll();
        }
    }
    // The stream is paused (the viewer's play button) with `queued` buffers the camera's thread
    // has not taken yet: it takes them after the stop, as the camera does before its thread ends.
    void pause(size_t queued)
    {
        deliver(queued);
        EXPECT_GE(ring_.size(), queued);
        ring_.stop();
        takeAll();
    }
    // Paused, then started again.
    void restart(size_t queued)
    {
        pause(queued);
        ring_.start();
    }
    // The camera's thread stalls: the ring fills and drops `drops` buffers. The bytes dropped.
    u64 stall(size_t drops)
    {
        const u64 before = ring_.droppedBytes();
        deliver(ring_.capacity() - ring_.size() + drops);
        EXPECT_EQ(ring_.size(), ring_.capacity());
        return ring_.droppedBytes() - before;
    }

private:
    Sink& sink_;
    BufferRing ring_{kSlots, kBufferBytes};
    u64 deviceTimeUs_ = kT0;
};

struct GapCase {
    const char* name;
    bool combinedOnly;  // a case of the combined camera's header wait
    bool withFrames;    // its header waits for the video's first frame
    bool keptByCache;   // the gap lies before the start, in the seconds a cached recording keeps
    std::function<u64(Pump&)> run; // drives the ring up to the stop; the gap the recording holds
};

TEST(RecordingStreamGap, OnlyAGapInsideTheFileIsItsLoss)
{
    const GapCase cases[] = {
        // Long enough after the stall for the cache to have let go of the second that holds it.
        {"drops wholly before the first buffer", false, false, false,
         [](Pump& p) {
             p.flow(20);
             p.stall(3);
             p.takeAll();
             p.flow(250);
             p.start();
             p.flow(20);
             return u64{0};
         }},
        {"a gap inside the file", false, false, false,
         [](Pump& p) {
             p.flow(20);
             p.start();
             p.flow(20);
             const u64 gap = p.stall(3);
             p.takeAll();
             p.flow(20);
             return gap;
         }},
        // The ring's total has grown by the gap before the start, and the stale buffers come after it.
        {"a start during a stall", false, false, false,
         [](Pump& p) {
             p.flow(20);
             const u64 gap = p.stall(3);
             p.start();
             p.takeAll();
             p.flow(20);
             return gap;
         }},
        // Only a cached recording holds the seconds before its start, and with them their gap,
        // even when nothing more comes after the start.
        {"drops in the seconds before the start", false, false, true,
         [](Pump& p) {
             p.flow(20);
             const u64 gap = p.stall(3);
             p.takeAll();
             p.flow(20);
             p.start();
             return gap;
         }},
        // The stop comes while the buffers before the gap are still queued.
        {"drops after the last buffer", false, false, false,
         [](Pump& p) {
             p.flow(20);
             p.start();
             p.flow(20);
             p.stall(3);
             return u64{0};
         }},
        // What the device had queued at a pause is the recording's, which runs on.
        {"a restart with buffers still queued", false, false, false,
         [](Pump& p) {
             p.flow(20);
             p.start();
             p.flow(20);
             p.restart(3);
             p.flow(20);
             return u64{0};
         }},
        {"a pause with buffers still queued, to the stop", false, false, false,
         [](Pump& p) {
             p.flow(20);
             p.start();
             p.flow(20);
             p.pause(3);
             return u64{0};
         }},
        // A full ring's drop during a pause is still the recording's loss.
        {"drops before a pause inside the file", false, false, false,
         [](Pump& p) {
             p.flow(20);
             p.start();
             p.flow(20);
             const u64 gap = p.stall(3);
             p.restart(0);
             p.flow(20);
             return gap;
         }},
        // Events before the header are not the file's, by design, nor are their gaps.
        {"drops during the header's wait", true, true, false,
         [](Pump& p) {
             p.flow(5);
             p.start();
             p.stall(3);
             p.takeAll();
             p.firstFrame();
             p.flow(20);
             return u64{0};
         }},
        // The header goes out while the buffers before the gap are queued: the file takes them.
        {"the header out during a stall", true, true, false,
         [](Pump& p) {
             p.flow(5);
             p.start();
             const u64 gap = p.stall(3);
             p.firstFrame();
             p.takeAll();
             p.flow(20);
             return gap;
         }},
    };
    struct Camera {
        const char* name;
        std::function<std::unique_ptr<Sink>(const GapCase&)> make;
        bool combined;
        bool cached;
    };
    const Camera cameras[] = {
        {"event camera, direct", [](const GapCase&) { return std::make_unique<EventCameraSink>(false); }, false, false},
        {"event camera, cached", [](const GapCase&) { return std::make_unique<EventCameraSink>(true); }, false, true},
        {"combined camera", [](const GapCase& c) { return std::make_unique<CombinedCameraSink>(c.withFrames); }, true,
         false},
    };
    for (const Camera& camera : cameras) {
        for (const GapCase& c : cases) {
            if (c.combinedOnly && !camera.combined) {
                continue;
            }
            SCOPED_TRACE(std::string(camera.name) + ": " + c.name);
            auto sink = camera.make(c);
            Pump pump(*sink);
            const u64 gap = c.run(pump);
            EXPECT_TRUE(gap == 0 || gap == 3 * kBufferBytes) << gap;
            EXPECT_EQ(sink->stop(), !c.keptByCache || camera.cached ? gap : 0u);
        }
    }
}

} // namespace
