#pragma once

#include "CalibrationDocument.h"

#include <tavrion/ApsFileReader.h>
#include <tavrion/ApsFrame.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fusiontest {

// The calibration a simulated combined camera stores: the event grid mapped onto the whole frame.
inline std::vector<tavrion::u8> storedCalibration(const std::string& serial)
{
    tavrion::CalibratorParameters p = tavrion::testing::calibrationSet(serial, {3, 0, 0, 0, 3, 0});
    p.affine_matrix["0"] = {2, 3, 6, {1.0 / 3, 0, 0, 0, 1.0 / 3, 0}};
    QTemporaryDir dir;
    return tavrion::testing::calibrationDocument(p, dir.path().toStdString());
}

// The limit only guards against a hang: a sanitizer build on a loaded host is many times slower.
template <typename Condition>
bool waitFor(Condition condition, int limitMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The combined camera's frame rate for the tests of its default 30 frames/s. Under ThreadSanitizer
// the host's threads run many times slower than the frames, and the camera's own pairing by
// arrival then cannot tell its late frames from lost ones, so those builds run it at 5.
#if defined(__SANITIZE_THREAD__)
inline constexpr int kDefaultFrameRate = 5;
#else
inline constexpr int kDefaultFrameRate = 30;
#endif
// The scene's event rate of the recording tests. Under the sanitizers the simulated camera cannot
// produce a million events per second in time and skips stretches of its stream.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
inline constexpr tavrion::u64 kRecordedEventRate = 250'000;
#else
inline constexpr tavrion::u64 kRecordedEventRate = 1'000'000;
#endif

// Lets queued signals already on their way arrive.
inline void settle()
{
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// A video of solid-colour frames; frame n has the time times[n] and the blue value n + 1.
struct FakeVideo {
    std::vector<tavrion::u64> times;
    int width = 128;
    int height = 72;
    bool loadResult = true;
    bool throwOnLoad = false;
    bool firstReadFails = false;
    int readDelayMs = 0; // each seek or read of a frame takes this long
    // Set when a reader was called while another call of it was still under way.
    std::shared_ptr<std::atomic<bool>> overlapped = std::make_shared<std::atomic<bool>>(false);
};

class FakeApsFileReader : public tavrion::ApsFileReader {
public:
    using u64 = tavrion::u64;
    explicit FakeApsFileReader(std::shared_ptr<FakeVideo> video) : ApsFileReader("fake.mp4"), video_(std::move(video)) {}

    bool loadFile() override
    {
        if (video_->throwOnLoad) {
            throw std::runtime_error("damaged video");
        }
        return video_->loadResult;
    }
    bool seekTime(u64 t) override
    {
        const Call call(*this);
        pos_ = std::size_t(std::lower_bound(video_->times.begin(), video_->times.end(), t) - video_->times.begin());
        return true;
    }
    bool getTimeStamps(std::vector<u64>& out) override
    {
        out = video_->times;
        return true;
    }
    bool getNextFrame(tavrion::ApsFrame& frame) override
    {
        const Call call(*this);
        if (video_->firstReadFails || pos_ >= video_->times.size()) {
            return false;
        }
        fill(pos_, frame);
        ++pos_;
        return true;
    }
    bool getNFrame(int n, tavrion::ApsFrame& frame) override
    {
        if (n < 0 || std::size_t(n) >= video_->times.size()) {
            return false;
        }
        fill(std::size_t(n), frame);
        return true;
    }
    // The frame at or before t.
    bool getFrameGivenTimeStamp(u64 t, tavrion::ApsFrame& frame) override
    {
        const Call call(*this);
        const auto it = std::upper_bound(video_->times.begin(), video_->times.end(), t);
        if (it == video_->times.begin()) {
            return false;
        }
        pos_ = std::size_t(it - video_->times.begin());
        fill(pos_ - 1, frame);
        return true;
    }

private:
    // One call of the reader: tells an overlap with another, and takes the video's read delay.
    struct Call {
        explicit Call(FakeApsFileReader& reader) : reader_(reader)
        {
            if (reader_.inside_.fetch_add(1) != 0) {
                reader_.video_->overlapped->store(true);
            }
            if (reader_.video_->readDelayMs > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(reader_.video_->readDelayMs));
            }
        }
        ~Call() { reader_.inside_.fetch_sub(1); }
        FakeApsFileReader& reader_;
    };

    void fill(std::size_t n, tavrion::ApsFrame& frame) const
    {
        frame = tavrion::ApsFrame(video_->width, video_->height, video_->times[n], video_->times[n]);
        tavrion::u8* p = frame.data();
        for (tavrion::u64 i = 0; i < frame.getDataSize(); i += 3) {
            p[i] = tavrion::u8(n + 1);
            p[i + 1] = 0;
            p[i + 2] = 0;
        }
    }
    std::shared_ptr<FakeVideo> video_;
    std::size_t pos_ = 0;
    std::atomic<int> inside_{0};
};

} // namespace fusiontest
