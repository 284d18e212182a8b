/*
 * Shows camera pictures in three views (frames, events, or events drawn over the frames) from
 * either a live camera or a recorded set. The live path goes from the pairing object's callback
 * into a one-slot hand-off, then to the picture thread, which draws the newest pair. A recorded
 * set (.mp4 frames, .raw events, optional .json calibration) is opened on a loader thread and
 * installed on the object's own thread. The play thread or a stepping slot then turns a time base
 * into a chosen frame plus the events its sync closes. Pictures from worker threads reach the
 * signals through a capped queue, and every stepping slot stops the play thread before touching
 * the readers or the current and next frames.
 */
#include "TrFusionCameraDataProcessor.h"

#include "AppConfig.h"
#include "QueuedCall.h"

#include <tavrion/JsonUtils.h>

#include <QDebug>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <exception>
#include <future>

using tavrion::ApsFrame;
using tavrion::Event2D;

namespace {

// Default colour source: it takes a fresh settings snapshot at every call, so a colour changed in
// the settings shows at the next picture.
EventCounters::Colours schemeColours()
{
    const AppConfigValues settings = AppConfig::instance()->snapshot();
    return {settings.eventColorOn, settings.eventColorOff, settings.backgroundColor};
}

// Both live counters use this one rule so swapping them in makeLivePicture changes nothing about
// how counts are kept.
constexpr EventCounters::Rule kLiveRule{TrFusionCameraDataProcessor::kCountCap, true};

} // namespace

// A set the loader read, handed to the GUI thread.
struct TrFusionCameraDataProcessor::LoadedSet {
    // Set only after every step of loadTask succeeded; installLoaded discards everything else in
    // the set when it is false.
    bool ok = false;
    FramePtr frames;
    EventPtr events;
    tavrion::DvsFileInfo info;
    std::uint64_t eventStart = 0;
    std::uint64_t eventEnd = 0;
    std::vector<std::uint64_t> frameTimes;
    std::vector<tavrion::EventTriggerIn> triggers;
    // The first frame, already warped into the event geometry, becomes next_ when the set is
    // installed.
    ApsFrame first{kWidth, kHeight};
};

// ---------------------------------------------------------------- construction

TrFusionCameraDataProcessor::TrFusionCameraDataProcessor(QObject* parent)
    : QObject(parent),
      frameFactory_([](const std::string& path) { return tavrion::ApsFileReader::createFileReader(path); }),
      eventFactory_([](const std::string& path) { return tavrion::DvsFileReader::createFileReader(path); }),
      colours_(schemeColours),
      fill_(kWidth, kHeight, kLiveRule),
      draw_(kWidth, kHeight, kLiveRule),
      current_(kWidth, kHeight),
      next_(kWidth, kHeight)
{
    // Runs onFusionPair on whatever thread the pairing object calls from; the picture thread is
    // started last, once every member it reads is constructed.
    pairing_.addFusionPairCallback(
        [this](ApsFrame& frame, const tavrion::DvsApsFusionProccessor::Batch& batch) { onFusionPair(frame, batch); });
    pictureThread_ = std::thread([this] { pictureLoop(); });
}

// Teardown order: no new pairs first, then the picture thread, then playback, the read-ahead and
// every loader, so nothing still running calls back into members being destroyed.
TrFusionCameraDataProcessor::~TrFusionCameraDataProcessor()
{
    pairing_.removeFusionDataCallback();
    {
        // The flag is set under the slot mutex so the picture thread's wait predicate cannot miss
        // it between its check and its sleep.
        std::lock_guard<std::mutex> lock(slotMutex_);
        pictureRunning_ = false;
    }
    slotWake_.notify_all();
    if (pictureThread_.joinable()) {
        pictureThread_.join();
    }
    stopPlayThread();
    readAhead_.cancel();
    // Loaders that cancelLoad left running are joined here; each one ends by queuing
    // installLoaded, which does not run on a destroyed object.
    for (Loader& loader : loaders_) {
        loader.thread.join();
    }
}

void TrFusionCameraDataProcessor::setFrameReaderFactory(FrameReaderFactory factory)
{
    frameFactory_ = std::move(factory);
}

void TrFusionCameraDataProcessor::setEventReaderFactory(EventReaderFactory factory)
{
    eventFactory_ = std::move(factory);
}

void TrFusionCameraDataProcessor::setColourSource(ColourSource source)
{
    // The picture thread reads colours_ under this mutex, so replacing it mid-picture waits for
    // that read.
    std::lock_guard<std::mutex> lock(slotMutex_);
    colours_ = std::move(source);
}

void TrFusionCameraDataProcessor::setPictureHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(slotMutex_);
    pictureHook_ = std::move(hook);
}

// ---------------------------------------------------------------- live

void TrFusionCameraDataProcessor::setCamera(CameraPtr camera)
{
    // The picture thread reads the camera through camera(), so both sides take cameraMutex_ and
    // hand out a shared copy of the pointer.
    std::lock_guard<std::mutex> lock(cameraMutex_);
    camera_ = std::move(camera);
}

TrFusionCameraDataProcessor::CameraPtr TrFusionCameraDataProcessor::camera() const
{
    std::lock_guard<std::mutex> lock(cameraMutex_);
    return camera_;
}

bool TrFusionCameraDataProcessor::loadCalibrationParam(tavrion::CalibratorParameters& parameters)
{
    return calibrator_.loadCalibrationParam(parameters);
}

void TrFusionCameraDataProcessor::resetCalibration()
{
    calibrator_.resetToDefault();
}

void TrFusionCameraDataProcessor::addApsData(ApsFrame frame)
{
    pairing_.addApsData(std::move(frame));
}

void TrFusionCameraDataProcessor::addDvsData(const Event2D* begin, const Event2D* end)
{
    pairing_.addDvsData(begin, end);
}

void TrFusionCameraDataProcessor::addSyncSignal(const tavrion::EventTriggerIn& trigger)
{
    pairing_.addSyncSignal(trigger);
}

void TrFusionCameraDataProcessor::accumulateEvents(const Event2D* begin, const Event2D* end)
{
    // Events are counted only for the events view; an empty range is dropped before the lock is
    // taken.
    if (viewType_.load() != EVENTS || begin == end) {
        return;
    }
    std::lock_guard<std::mutex> lock(countMutex_);
    // fill_ is the counter the live stream writes; makeLivePicture swaps it out under the same
    // mutex.
    fill_.add(begin, end);
}

void TrFusionCameraDataProcessor::clear()
{
    pairing_.clear();
}

// Keeps only the newest pair: a pair the picture thread has not yet taken is overwritten and
// counted in replacedPairs_, so a slow picture never queues up work.
void TrFusionCameraDataProcessor::onFusionPair(ApsFrame& frame, const tavrion::DvsApsFusionProccessor::Batch& batch)
{
    {
        std::lock_guard<std::mutex> lock(slotMutex_);
        if (pendingFrame_) {
            replacedPairs_.fetch_add(1);
        }
        pendingFrame_ = frame;
        pendingBatch_ = batch;
    }
    slotWake_.notify_one();
}

void TrFusionCameraDataProcessor::pictureLoop()
{
    std::unique_lock<std::mutex> lock(slotMutex_);
    for (;;) {
        // The stop flag is checked before a pending pair, so shutdown never draws a last picture.
        slotWake_.wait(lock, [this] { return pendingFrame_.has_value() || !pictureRunning_; });
        if (!pictureRunning_) {
            return;
        }
        ApsFrame frame = *pendingFrame_;
        pendingFrame_.reset();
        auto batch = std::move(pendingBatch_);
        // Drawing runs unlocked so onFusionPair can fill the slot again meanwhile; the batch is
        // released before relocking so its memory is not freed under the mutex.
        lock.unlock();
        makeLivePicture(frame, batch);
        batch.reset();
        lock.lock();
    }
}

// Frames and fused views warp the frame into event geometry; the fused view needs a connected
// camera and otherwise shows no picture at all. The events view ignores the frame and draws the
// counts gathered since the last picture.
void TrFusionCameraDataProcessor::makeLivePicture(ApsFrame& frame, const tavrion::DvsApsFusionProccessor::Batch& batch)
{
    const int view = viewType_.load();
    QImage picture;
    if (view == FRAMES || view == FUSED) {
        if (view == FUSED) {
            const CameraPtr cam = camera();
            if (!cam || !cam->isConnected()) {
                return;
            }
        }
        ApsFrame warped = calibrator_.mapApsToDvs(frame);
        picture = pictureOf(warped);
        if (view == FUSED && batch) {
            drawEvents(picture, batch->data(), batch->data() + batch->size());
        }
    } else {
        {
            std::lock_guard<std::mutex> lock(countMutex_);
            // After the swap the live stream keeps counting into the other counter while draw_ is
            // drawn and cleared without holding countMutex_.
            fill_.swap(draw_);
        }
        EventCounters::Colours colours;
        {
            std::lock_guard<std::mutex> lock(slotMutex_);
            colours = colours_();
        }
        draw_.drawAndClear(picture, colours);
    }
    // The hook is copied under the lock and called outside it, so it may itself call
    // setPictureHook or setColourSource.
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(slotMutex_);
        hook = pictureHook_;
    }
    if (hook) {
        hook();
    }
    emitQueuedPicture(picture, frame.endTimestamp);
}

// Caps pictures queued but not yet taken by the view: fetch_add returns the count before this one.
// For example, with a cap of 2 and two pending, it sees 2, undoes its increment and counts a drop.
// The picture's timestamp travels with it.
void TrFusionCameraDataProcessor::emitQueuedPicture(const QImage& picture, std::uint64_t timestamp)
{
    if (inFlight_.fetch_add(1) >= kPicturesInFlight) {
        inFlight_.fetch_sub(1);
        droppedPictures_.fetch_add(1);
        return;
    }
    livePictures_.fetch_add(1);
    {
        std::lock_guard<std::mutex> lock(handOverMutex_);
        handedOver_.emplace_back(picture, timestamp);
    }
    // One queued call per pushed pair, so each call pops exactly one entry in push order.
    QMetaObject::invokeMethod(this, "emitHandedOverPicture", Qt::QueuedConnection);
}

void TrFusionCameraDataProcessor::emitHandedOverPicture()
{
    std::pair<QImage, std::uint64_t> next;
    {
        std::lock_guard<std::mutex> lock(handOverMutex_);
        if (handedOver_.empty()) {
            return;
        }
        // The pair is popped under the lock but emitted outside it, so emitQueuedPicture on a
        // worker thread never waits on a signal's receivers.
        next = std::move(handedOver_.front());
        handedOver_.pop_front();
    }
    emit signalFusionImage(next.first);
    emit signalTimeStamp(next.second);
    // Queued behind the picture: runs once the image view has taken it.
    QMetaObject::invokeMethod(this, QueuedCall([this] { inFlight_.fetch_sub(1); }), Qt::QueuedConnection);
}

// ---------------------------------------------------------------- pictures

QImage TrFusionCameraDataProcessor::pictureOf(const ApsFrame& warped) const
{
    // Frames are packed at kWidth*3 bytes a row while a QImage row may be padded, so the copy goes
    // row by row. A frame of another size or with no data gives a black picture.
    QImage picture(kWidth, kHeight, QImage::Format_BGR888);
    if (warped.width() != kWidth || warped.height() != kHeight || warped.data() == nullptr) {
        picture.fill(Qt::black);
        return picture;
    }
    const std::size_t row = std::size_t(kWidth) * 3;
    for (int y = 0; y < kHeight; ++y) {
        std::memcpy(picture.scanLine(y), warped.data() + row * std::size_t(y), row);
    }
    return picture;
}

// Recordings hold x as the live stream gave it: both draw it alike.
void TrFusionCameraDataProcessor::drawEvents(QImage& picture, const Event2D* begin, const Event2D* end) const
{
    // Taken under slotMutex_ because the source may be replaced from another thread; the mutex is
    // mutable, which lets this const method lock it.
    EventCounters::Colours colours;
    {
        std::lock_guard<std::mutex> lock(slotMutex_);
        colours = colours_();
    }
    const int width = picture.width();
    const int height = picture.height();
    // Pictures from pictureOf and emitPicture are BGR888; any other 3-byte format gets the colours
    // in RGB order.
    const bool bgr = picture.format() == QImage::Format_BGR888;
    const auto bytes = [bgr](const QColor& c) {
        return bgr ? std::array<uchar, 3>{uchar(c.blue()), uchar(c.green()), uchar(c.red())}
                   : std::array<uchar, 3>{uchar(c.red()), uchar(c.green()), uchar(c.blue())};
    };
    const auto on = bytes(colours.on);
    const auto off = bytes(colours.off);
    // Detached once here: scanLine() would check for sharing at every event.
    uchar* const bits = picture.bits();
    const std::size_t stride = std::size_t(picture.bytesPerLine());
    for (const Event2D* e = begin; e != end; ++e) {
        const int column = int(e->x);
        const int row = int(e->y);
        // Events outside the picture are skipped; an event later in the range overwrites an
        // earlier one on the same pixel.
        if (column >= width || row >= height) {
            continue;
        }
        uchar* px = bits + stride * std::size_t(row) + std::size_t(column) * 3;
        // Polarity 1 takes the on colour; every other value takes the off colour.
        const auto& colour = e->polarity == 1 ? on : off;
        px[0] = colour[0];
        px[1] = colour[1];
        px[2] = colour[2];
    }
}

// ---------------------------------------------------------------- settings

void TrFusionCameraDataProcessor::slotSetViewerType(int type)
{
    // Views are read from atomics by the picture, play and live threads without locking.
    viewType_.store(type);
}

void TrFusionCameraDataProcessor::slotSetLowerTimeStamp(uint64_t timestamp_us)
{
    startPoint_.store(timestamp_us);
}

void TrFusionCameraDataProcessor::slotSetUpperTimeStamp(uint64_t timestamp_us)
{
    endPoint_.store(timestamp_us);
}

void TrFusionCameraDataProcessor::slotSetReplayFlag(bool on)
{
    replay_.store(on);
}

void TrFusionCameraDataProcessor::setFps(int fps)
{
    // A non-positive rate is refused and the old step kept. For example, 30 gives 1000000/30 =
    // 33333 µs and 60 gives 16666 µs.
    if (fps <= 0) {
        qWarning() << "set fps: " << fps << "ignored; the interval stays" << interval_.load();
        return;
    }
    // Above a million pictures a second the step stays one microsecond, so playback still moves.
    interval_.store(std::max<std::uint64_t>(1000000ull / std::uint64_t(fps), 1));
    qDebug() << "set fps: " << fps << " time interval: " << interval_.load();
}

void TrFusionCameraDataProcessor::setAccTime(uint64_t time_us)
{
    accTime_.store(time_us);
}

void TrFusionCameraDataProcessor::slotSetApsOffset(double dx, double dy)
{
    calibrator_.adjustAffineTranslation(dx, dy);
}

// The calibration goes to a JSON file in the configured input folder and then to the camera;
// success is reported only if the save, a connected camera and the camera's write all succeed.
void TrFusionCameraDataProcessor::slotApplyOffset()
{
    std::string path = AppConfig::instance()->snapshot().inputRawFilePath.toLocal8Bit().toStdString()
        + "/tmp_calibration_file.json";
    const bool saved = calibrator_.saveCalibrationParam(path);
    const CameraPtr cam = camera();
    if (saved && cam && cam->isConnected() && cam->writeCalibrationFile(path)) {
        emit signalShowLeftBottomTips(tr("Manual calibration parameters were written successfully!"), TrMessageSuccess, QString());
    } else {
        emit signalShowLeftBottomTips(tr("Manual calibration parameters were written failed!"), TrMessageError, QString());
    }
}

// ---------------------------------------------------------------- opening a recording set

bool TrFusionCameraDataProcessor::readyForFile() const
{
    // Playback and stepping need both readers of an installed set and no load in progress.
    return frameReader_ && eventReader_ && !loading_.load();
}

void TrFusionCameraDataProcessor::stopPlayThread()
{
    playing_.store(false);
    if (playThread_.joinable()) {
        playThread_.join();
    }
}

void TrFusionCameraDataProcessor::stopPlayingAndReport()
{
    // A play thread that ended by itself at the end of a file is still joinable; it is joined here
    // without reporting a status change.
    if (playing_.load() || playThread_.joinable()) {
        const bool wasPlaying = playing_.load();
        stopPlayThread();
        if (wasPlaying) {
            emit signalPlayStatus(false);
        }
    }
}

void TrFusionCameraDataProcessor::cancelLoad()
{
    // Bumping request_ makes installLoaded drop the result of any loader still running.
    ++request_;
    if (loading_.exchange(false)) {
        emit signalLoadingStatus(false);
    }
    // Only finished loaders are joined here so the caller never blocks on a slow open; running
    // ones are reaped by a later call or by the destructor.
    for (auto it = loaders_.begin(); it != loaders_.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = loaders_.erase(it);
        } else {
            ++it;
        }
    }
}

bool TrFusionCameraDataProcessor::slotReadFusionFile(QString path)
{
    // An empty path closes the set: playback, loading and read-ahead are stopped and both readers
    // released.
    if (path == QString("")) {
        stopPlayThread();
        cancelLoad();
        readAhead_.cancel();
        frameReader_.reset();
        eventReader_.reset();
        return false;
    }
    // A second open while one is loading is refused rather than queued.
    if (loading_.load()) {
        return false;
    }
    qDebug() << "Load fusion file: " << path;
    stopPlayThread();
    cancelLoad();
    readAhead_.cancel();
    frameReader_.reset();
    eventReader_.reset();

    const std::string whole = path.toLocal8Bit().toStdString();
    const std::size_t dot = whole.rfind('.');
    // The three files share a base name: "/d/rec.mp4" gives "/d/rec", and the set is read from
    // "/d/rec.mp4", "/d/rec.raw" and "/d/rec.json".
    const std::string base = dot == std::string::npos ? whole : whole.substr(0, dot);
    const std::string json = base + ".json";
    // The calibration is loaded here, before the loader starts, so the loader warps the first
    // frame with it; a file that fails to read or is refused leaves the previous calibration in
    // force.
    if (QFileInfo::exists(QString::fromLocal8Bit(json.c_str()))) {
        tavrion::CalibratorParameters params;
        if (!tavrion::jsonFileToParam(json, params)) {
            qWarning().noquote() << "Calibration file not read, the calibration held before stays:" << QString::fromLocal8Bit(json.c_str());
        } else if (!calibrator_.loadCalibrationParam(params)) {
            qWarning().noquote() << "Calibration file refused, the calibration held before stays:" << QString::fromLocal8Bit(json.c_str());
        }
    }

    // The request number travels with the loader so installLoaded can tell whether this open is
    // still the current one.
    const std::uint64_t request = request_;
    loading_.store(true);
    emit signalLoadingStatus(true);
    auto done = std::make_shared<std::atomic<bool>>(false);
    Loader loader;
    loader.done = done;
    // The done flag is shared so cancelLoad can see the thread has finished without joining a
    // running one.
    loader.thread = std::thread([this, request, base, path, done] {
        loadTask(request, base, path);
        done->store(true);
    });
    loaders_.push_back(std::move(loader));
    return true;
}

// Runs on a loader thread and opens the frames, then the events. finish is called exactly once on
// every path, early returns and exceptions included, so the object's thread always hears back.
void TrFusionCameraDataProcessor::loadTask(std::uint64_t request, std::string base, QString path)
{
    auto set = std::make_shared<LoadedSet>();
    const auto finish = [&] {
        QMetaObject::invokeMethod(this, QueuedCall([this, request, set, path] { installLoaded(request, set, path); }),
                                  Qt::QueuedConnection);
    };
    try {
        std::unique_ptr<tavrion::ApsFileReader> frames = frameFactory_(base + ".mp4");
        if (!frames || !frames->loadFile()) {
            qDebug() << "Load aps file failed.";
            finish();
            return;
        }
        set->frames = FramePtr(std::move(frames));
        set->frames->getTimeStamps(set->frameTimes);
        // The first frame is read at full size and then warped down to the event geometry.
        ApsFrame first(3840, 2160);
        // Without its frame times no picture could be chosen.
        if (set->frameTimes.empty() || !set->frames->getNextFrame(first)) {
            qDebug() << "Load aps file failed.";
            finish();
            return;
        }
        set->first = calibrator_.mapApsToDvs(first);
        std::unique_ptr<tavrion::DvsFileReader> events = eventFactory_(base + ".raw");
        if (!events || !events->loadFile()) {
            qDebug() << "Load dvs file failed.";
            finish();
            return;
        }
        set->events = EventPtr(std::move(events));
        set->events->getStartTimeStamp(set->eventStart);
        set->events->getEndTimeStamp(set->eventEnd);
        set->events->getFileInfo(set->info);
        try {
            // A missing trigger list is not fatal: the set is still installed with no triggers.
            set->triggers = set->events->getTriggerList();
        } catch (const std::exception& e) {
            qWarning() << "Sync triggers not read, frames take the camera's usual sync lag:" << e.what();
        }
        qDebug() << "Read aps file time offset: " << set->info.aps_start_timestamp;
        // Without the time the video counts from, every frame would stand at a wrong time.
        if (set->info.aps_start_timestamp == 0) {
            qWarning().noquote() << "Load fusion file failed: no aps_start_timestamp in" << QString::fromLocal8Bit((base + ".raw").c_str());
            finish();
            return;
        }
        set->ok = true;
    } catch (const std::exception& e) {
        qWarning() << "Load fusion file failed:" << e.what();
    } catch (...) {
        qWarning() << "Load fusion file failed.";
    }
    finish();
}

// Runs on the object's thread. A stale request is dropped, and its readers are released with the
// set. A failed load clears the readers and the time points.
void TrFusionCameraDataProcessor::installLoaded(std::uint64_t request, std::shared_ptr<LoadedSet> set, QString path)
{
    if (request != request_) {
        return; // closed or replaced meanwhile
    }
    loading_.store(false);
    readAhead_.cancel();
    if (!set->ok) {
        frameReader_.reset();
        eventReader_.reset();
        startPoint_.store(0);
        endPoint_.store(0);
        timeBase_.store(0);
        emit signalLoadingStatus(false);
        emit signalShowLeftBottomTips(tr("Load fusion file failed."), TrMessageError, path);
        return;
    }
    frameReader_ = set->frames;
    eventReader_ = set->events;
    fileInfo_ = set->info;
    // Frame times count from the video's start; offset_ shifts them onto the events' clock, and
    // the timeline starts there rather than at the first event.
    offset_ = set->info.aps_start_timestamp;
    eventStart_ = set->eventStart;
    exposures_ = RecordedExposures(std::move(set->frameTimes), offset_, set->triggers, set->eventEnd);
    // current_ is blank and next_ holds the first frame, so the first step moves on to it without
    // a seek.
    current_ = ApsFrame(kWidth, kHeight);
    haveCurrent_ = false;
    next_ = set->first;
    haveNext_ = true;
    startPoint_.store(offset_);
    endPoint_.store(set->eventEnd);
    timeBase_.store(offset_);
    emit signalStartTimeStamp(startPoint_.load());
    emit signalEndTimeStamp(endPoint_.load());
    emit signalTimeStamp(timeBase_.load());
    qDebug() << "fusion file start : " << startPoint_.load() << "fusion_file_end_timestamp_: " << endPoint_.load()
             << "time base: " << timeBase_.load();
    emit signalLoadingStatus(false);
    emit signalPlayStatus(true);
    startReadAhead(); // the first step shows the frame after the first
}

// ---------------------------------------------------------------- playback

bool TrFusionCameraDataProcessor::readWarped(bool given, std::uint64_t t, ApsFrame& out)
{
    // Empty: a reader hands out a frame of its own (a 4K black frame here cost a 25 MB fill per read).
    ApsFrame raw(0, 0);
    if (given) {
        if (!frameReader_->getFrameGivenTimeStamp(t, raw)) {
            return false;
        }
    } else if (!frameReader_->getNextFrame(raw)) {
        return false;
    }
    out = calibrator_.mapApsToDvs(raw);
    return true;
}

void TrFusionCameraDataProcessor::startReadAhead()
{
    // Only one read-ahead at a time. The reader is captured by shared pointer so a read still
    // running keeps it alive after a new set replaces frameReader_.
    if (readAhead_.pending() || !frameReader_) {
        return;
    }
    readAhead_.start([this, reader = frameReader_] {
        FrameReadAhead::Result result;
        // The calibration change count is noted before the read, so readFollowing can tell whether
        // the warp used is still current.
        result.calibration = calibrator_.changes();
        result.ok = reader->getNextFrame(result.raw);
        if (result.ok) {
            result.warped = calibrator_.mapApsToDvs(result.raw);
        }
        return result;
    });
}

// Takes the frame read ahead if there is one and otherwise reads the next frame now; a failed
// read-ahead means the reader has no further frame.
bool TrFusionCameraDataProcessor::readFollowing(ApsFrame& out)
{
    std::optional<FrameReadAhead::Result> ahead = readAhead_.take();
    if (!ahead) {
        return readWarped(false, 0, out);
    }
    if (!ahead->ok) {
        return false;
    }
    // Warped again when the calibration moved since: the frame is then what a read now would give.
    // Its raw pixels are still the reader's, which nothing has read since.
    out = ahead->calibration == calibrator_.changes() ? ahead->warped : calibrator_.mapApsToDvs(ahead->raw);
    return true;
}

// Maps the time base to the frame whose exposure covers it, fetches that frame's event window in
// parallel, and shows both. If the frame is already current_, nothing is read and only the events
// change.
void TrFusionCameraDataProcessor::renderFusionFrame(bool fromPlayThread)
{
    const std::uint64_t tb = timeBase_.load();
    const std::optional<std::size_t> frame = exposures_.frameAt(tb);
    if (!frame) {
        return; // before the first frame's exposure closed
    }
    // The events the frame's sync closes, as live pairs them; the reader holds nothing for a
    // window that begins before the file's first event, as the first exposures of a recording
    // do, so such a window is read from that event on. They do not depend on the frames read:
    // they are read while the frames are. The future waits for the read wherever this returns,
    // so the event reader is free after it (deferred to get() only when no thread can be started).
    const std::uint64_t closes = exposures_.syncOf(*frame);
    const std::uint64_t acc = accTime_.load();
    // Example: a sync at 1,050,000 µs with 33,333 µs accumulation reads from 1,016,667; if the
    // first event is at 1,030,000, only the 20,000 µs from there are read.
    const std::uint64_t from = std::max(closes > acc ? closes - acc : 0, eventStart_);
    auto events = std::async(std::launch::async | std::launch::deferred, [reader = eventReader_, from, closes] {
        return from < closes ? reader->getNTimeEventsGivenStartTimeStamp(from, closes - from) : EventsPtr();
    });
    // The frame shown moves straight to the chosen one: on to the next frame, or a read of the
    // chosen one when a seek, a step back or a long step left the next frame behind. The next
    // frame is passed over when the chosen one follows it, as in the first step from a start:
    // the chosen one is then most likely read ahead already.
    const std::uint64_t wanted = exposures_.frameTime(*frame);
    // next_ is the frame just before the chosen one, so it is passed over by one sequential read
    // instead of forcing a seek.
    if (haveNext_ && *frame > 0 && next_.endTimestamp == exposures_.frameTime(*frame - 1)) {
        haveNext_ = readFollowing(next_);
    }
    const bool movesOn = haveNext_ && next_.endTimestamp == wanted;
    if (movesOn) {
        current_ = next_;
        haveCurrent_ = true;
        haveNext_ = readFollowing(next_);
    } else if (!haveCurrent_ || current_.endTimestamp != wanted) {
        readAhead_.cancel();
        haveNext_ = false; // the reader leaves where the next frame was read
        ApsFrame chosen(0, 0);
        if (!readWarped(true, wanted, chosen)) {
            return;
        }
        current_ = chosen;
        haveCurrent_ = true;
        haveNext_ = readWarped(false, 0, next_);
    }
    emitPicture(tb, events.get(), fromPlayThread);
    // A step that moved on is most likely followed by another: the frame that one needs is read
    // while the caller waits for it (the play thread's pacing, a person's next key). Not after a
    // seek, which a dragged timeline follows with another at once.
    if (movesOn && haveNext_) {
        startReadAhead();
    }
}

// In the events view with events, the frame is replaced by a background fill; the frames view
// draws no events; the fused view draws them over the frame. With no events every view shows just
// the frame.
void TrFusionCameraDataProcessor::emitPicture(std::uint64_t tb, const EventsPtr& events, bool fromPlayThread)
{
    const std::uint64_t o = offset_;
    // pictureMutex_ keeps current_ from being read by two pictures at once.
    std::lock_guard<std::mutex> lock(pictureMutex_);
    QImage picture = pictureOf(current_);
    if (events && !events->empty()) {
        const int view = viewType_.load();
        if (view == EVENTS) {
            QImage fresh(kWidth, kHeight, QImage::Format_BGR888);
            EventCounters::Colours colours;
            {
                std::lock_guard<std::mutex> slot(slotMutex_);
                colours = colours_();
            }
            fresh.fill(colours.background);
            picture = fresh;
        }
        if (view != FRAMES) {
            drawEvents(picture, events->data(), events->data() + events->size());
        }
        qDebug() << "get aps frame ts: " << current_.endTimestamp + o << "next aps ts: " << next_.endTimestamp + o
                 << " timebase: " << tb << " dvs start ts: " << events->front().timestamp
                 << " dvs end ts: " << events->back().timestamp;
    } else {
        qDebug() << "get aps frame ts: " << current_.endTimestamp + o << "next aps ts: " << next_.endTimestamp + o
                 << " timebase: " << tb;
    }
    // Only the play thread goes through the capped queue; a step from a slot emits directly so
    // every step shows.
    if (fromPlayThread) {
        emitQueuedPicture(picture, tb);
    } else {
        emit signalFusionImage(picture);
        emit signalTimeStamp(tb);
    }
}

// Example: tb 990,000, interval 33,333 and end 1,000,000 give 1,000,000, not 1,023,333.
std::uint64_t TrFusionCameraDataProcessor::stepForward(std::uint64_t tb) const
{
    // The video may hold a frame past the events: the position stops at their end, whose last
    // window shows the newest frame the events close.
    return std::min(tb + interval_.load(), endPoint_.load());
}

// Each tick advances by interval_ but is paced at a fixed 33,333 µs, so setFps sets playback
// speed: 60 gives 16,666 µs of recording per tick, half speed.
void TrFusionCameraDataProcessor::playLoop()
{
    using Clock = std::chrono::steady_clock;
    while (playing_.load()) {
        const auto began = Clock::now();
        timeBase_.store(stepForward(timeBase_.load()));
        renderFusionFrame(true);
        // At the end, both readers are rewound and the first frame reread so a replay starts like
        // a fresh open. The loop stops if that frame cannot be read, or after reporting the finish
        // when replay is off.
        if (timeBase_.load() >= endPoint_.load()) {
            readAhead_.cancel();
            frameReader_->seekTime(0);
            eventReader_->seekTime(eventStart_);
            current_ = ApsFrame(kWidth, kHeight);
            haveCurrent_ = false;
            haveNext_ = readWarped(false, 0, next_);
            if (!haveNext_) {
                playing_.store(false);
                return;
            }
            startReadAhead();
            timeBase_.store(startPoint_.load());
            if (!replay_.load()) {
                playing_.store(false);
                emit signalPalyFileFinished();
                return;
            }
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began).count();
        const std::int64_t remaining = 33333 - elapsed;
        if (remaining > 0) {
            // Wake early when stopped so a pause answers at once.
            const auto until = began + std::chrono::microseconds(33333);
            while (playing_.load() && Clock::now() < until) {
                std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(5)));
            }
        }
    }
}

void TrFusionCameraDataProcessor::slotPlaybackCtrl(bool on)
{
    // Stopping needs no set, but starting does; any old play thread is joined before a new one is
    // started.
    if (!on) {
        stopPlayThread();
        return;
    }
    if (!readyForFile()) {
        return;
    }
    stopPlayThread();
    playing_.store(true);
    playThread_ = std::thread([this] { playLoop(); });
}

// Rewinds both readers, rereads the first frame, and shows the picture at the start point without
// playing.
void TrFusionCameraDataProcessor::slotPlaybackReset()
{
    if (!readyForFile()) {
        return;
    }
    stopPlayThread();
    emit signalPlayStatus(false);
    readAhead_.cancel();
    frameReader_->seekTime(0);
    eventReader_->seekTime(startPoint_.load());
    current_ = ApsFrame(kWidth, kHeight);
    haveCurrent_ = false;
    haveNext_ = readWarped(false, 0, next_);
    if (haveNext_) {
        timeBase_.store(startPoint_.load());
        renderFusionFrame(false);
    }
}

void TrFusionCameraDataProcessor::nextFrame()
{
    if (!readyForFile()) {
        return;
    }
    stopPlayingAndReport();
    const std::uint64_t tb = timeBase_.load();
    // Steps only while a whole accumulation window fits before the end: tb 970,000 with 33,333 µs
    // and end 1,000,000 stays put.
    if (tb + accTime_.load() < endPoint_.load()) {
        timeBase_.store(stepForward(tb));
        renderFusionFrame(false);
        qDebug() << "time base update: " << timeBase_.load() << " interval: " << interval_.load();
    }
}

void TrFusionCameraDataProcessor::preFrame()
{
    if (!readyForFile()) {
        return;
    }
    stopPlayingAndReport();
    const std::uint64_t tb = timeBase_.load();
    const std::uint64_t step = interval_.load();
    // Steps back without wrapping below zero and never before the start point.
    const std::uint64_t back = tb > step ? tb - step : 0;
    timeBase_.store(std::max(back, startPoint_.load()));
    renderFusionFrame(false);
}

void TrFusionCameraDataProcessor::setPlayPos(uint64_t timestamp_us)
{
    if (!readyForFile()) {
        return;
    }
    stopPlayingAndReport();
    // A seek past the end is held at the end; the chosen frame is found by renderFusionFrame,
    // which may seek the frame reader.
    timeBase_.store(std::min<std::uint64_t>(timestamp_us, endPoint_.load()));
    renderFusionFrame(false);
}
