/*
 * Plays a recorded event file as a stream of pictures. A loader thread opens the file, a play
 * thread reads windows of events 30 times a second, and a render thread turns the counted events
 * into an image. Events count into fill_ under renderMutex_; requestRender swaps fill_ with
 * render_ and wakes the render thread, which draws and zeroes render_ and emits the image.
 * Position, range and timing are atomics; steps and seeks take playMutex_, so they never overlap a
 * window being read. Cut and export each run on a thread with a reader of their own.
 */
#include "TrEventProcessor.h"

#include "AppConfig.h"
#include "QueuedCall.h"

#include <tavrion/FuncUtils.h>

#include <QDebug>

#include <algorithm>
#include <chrono>
#include <exception>

using tavrion::Event2D;

namespace {

std::string localPath(const QString& path)
{
    return path.toLocal8Bit().toStdString();
}

EventCounters::Colours schemeColours()
{
    // Called through colours_ on every draw, so a colour changed in the settings shows in the next
    // picture.
    const AppConfigValues settings = AppConfig::instance()->snapshot();
    return {settings.eventColorOn, settings.eventColorOff, settings.backgroundColor};
}

} // namespace

// ---------------------------------------------------------------- construction

TrEventProcessor::TrEventProcessor(QObject* parent)
    : QObject(parent),
      factory_([](const std::string& path) { return tavrion::DvsFileReader::createFileReader(path); }),
      colours_(schemeColours)
{
    // The render thread is started only after setResolution, so its first draw finds sized buffers
    // and an image.
    setResolution(1280, 720);
    renderThread_ = std::thread([this] { renderLoop(); });
}

TrEventProcessor::~TrEventProcessor()
{
    {
        // The flag is cleared under the lock the render thread waits with, so its wait cannot miss
        // the change and the notify below always wakes it.
        std::lock_guard<std::mutex> lock(renderMutex_);
        renderRunning_ = false;
    }
    renderWake_.notify_all();
    if (renderThread_.joinable()) {
        renderThread_.join();
    }
    if (loaderThread_.joinable()) {
        loaderThread_.join();
    }
    stopPlayThread();
    if (exportThread_.joinable()) {
        exportThread_.join();
    }
    if (cutThread_.joinable()) {
        cutThread_.join();
    }
}

void TrEventProcessor::setReaderFactory(ReaderFactory factory)
{
    factory_ = std::move(factory);
}

void TrEventProcessor::setColourSource(ColourSource source)
{
    std::lock_guard<std::mutex> lock(renderMutex_);
    colours_ = std::move(source);
}

// ---------------------------------------------------------------- counting and rendering

void TrEventProcessor::addEvents(const Event2D* begin, const Event2D* end)
{
    // An empty range returns early because begin->timestamp needs at least one event.
    if (begin == end) {
        return;
    }
    std::lock_guard<std::mutex> lock(renderMutex_);
    fill_.add(begin, end);
    shownTimestamp_.store(begin->timestamp);
}

void TrEventProcessor::updateImage()
{
    emit signalRealTimeTimeStamp(shownTimestamp_.load());
    requestRender();
}

void TrEventProcessor::requestRender()
{
    {
        std::lock_guard<std::mutex> lock(renderMutex_);
        // The swap moves the counts to render_ without copying; the buffer that comes back is the
        // one the render thread drew last.
        fill_.swap(render_);
        // The render thread zeroes what it has drawn; a picture it never drew is dropped here.
        if (renderPending_) {
            fill_.clear();
        }
        // The pending flag is a flag, not a count, so several requests made before one draw give
        // one picture.
        renderPending_ = true;
    }
    renderWake_.notify_one();
}

void TrEventProcessor::setResolution(int width, int height)
{
    std::lock_guard<std::mutex> lock(renderMutex_);
    // Clamped to 0 so a negative size makes an empty image; the image starts filled with the
    // background, so a picture shown before any draw is blank.
    image_ = QImage(std::max(width, 0), std::max(height, 0), QImage::Format_RGB888);
    image_.fill(colours_().background);
    fill_.resize(width, height);
    render_.resize(width, height);
    height_ = height;
    width_ = width;
}

void TrEventProcessor::renderLoop()
{
    std::unique_lock<std::mutex> lock(renderMutex_);
    for (;;) {
        // The predicate is checked under renderMutex_, so a request or a shutdown made before the
        // wait is not lost; a shutdown is honoured even when a picture is pending.
        renderWake_.wait(lock, [this] { return renderPending_ || !renderRunning_; });
        if (!renderRunning_) {
            return;
        }
        renderPending_ = false;
        render_.drawAndClear(image_, colours_());
        emit signalEventImage(image_);
    }
}

// ---------------------------------------------------------------- opening a recording

bool TrEventProcessor::refuseWithoutRecording() const
{
    if (!reader_ || loading_.load() || !opened_.load()) {
        qDebug() << "not raw file.";
        return true;
    }
    return false;
}

void TrEventProcessor::stopPlayThread()
{
    // Clearing playing_ first makes playLoop skip its sleep and return after the window it is
    // reading, so the join waits for at most that window.
    playing_.store(false);
    if (playThread_.joinable()) {
        playThread_.join();
    }
}

void TrEventProcessor::stopPlayingAndReport()
{
    // Only a running playback is stopped and reported, so a step or seek made while paused emits
    // no play-status change.
    if (playing_.load()) {
        slotPlaybackCtrl(false);
        emit signalPlayStatus(false);
    }
}

void TrEventProcessor::loadFile(QString path)
{
    if (path == QString("")) {
        emit signalPlayStatus(false);
        if (loading_.load()) {
            // The loader keeps its own handle; it drops the reader when loadFile returns.
            loadCancelled_.store(true);
        } else if (reader_) {
            stopPlayThread();
        }
        reader_.reset();
        opened_.store(false);
        return;
    }
    qDebug() << "Load raw file: " << path;
    if (loading_.load()) {
        qDebug() << "is loading.";
        return;
    }
    emit signalPlayStatus(false);
    stopPlayThread();
    reader_.reset();
    opened_.store(false);
    recordingPath_ = localPath(path);
    std::unique_ptr<tavrion::DvsFileReader> made;
    // A factory that throws is handled like one that returns null: the failure is reported and
    // nothing is open.
    try {
        made = factory_(recordingPath_);
    } catch (const std::exception& e) {
        qWarning() << "Creating a reader failed:" << e.what();
    }
    if (!made) {
        qDebug() << "not raw file.";
        qDebug() << "Load raw file failed.";
        emit signalLoadingStatus(false);
        emit signalShowLeftBottomTips(tr("Failed to load raw file."), TrMessageError, QString());
        return;
    }
    reader_ = ReaderPtr(std::move(made));
    // The previous loader is joined before its thread object is replaced, since assigning to a
    // joinable std::thread terminates the program.
    if (loaderThread_.joinable()) {
        loaderThread_.join();
    }
    loadCancelled_.store(false);
    loading_.store(true);
    // The loader is given its own handle to the reader, so a close or a new open on the GUI thread
    // cannot take it away mid-load.
    loaderThread_ = std::thread([this, reader = reader_, path] { loadTask(reader, path); });
}

void TrEventProcessor::loadTask(ReaderPtr reader, QString path)
{
    emit signalLoadingStatus(true);
    bool ok = false;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    tavrion::DvsFileInfo info;
    std::vector<std::pair<uint64_t, uint8_t>> triggers;
    bool triggersRead = false;
    try {
        ok = reader->loadFile();
        if (ok) {
            reader->getStartTimeStamp(start);
            reader->getEndTimeStamp(end);
            reader->getFileInfo(info);
        }
    } catch (const std::exception& e) {
        qWarning() << "Loading" << path << "failed:" << e.what();
        ok = false;
    }
    if (ok) {
        qDebug() << "Start time: " << start << "End time: " << end;
        try {
            for (const tavrion::EventTriggerIn& trigger : reader->getTriggerList()) {
                triggers.emplace_back(trigger.timestamp, std::uint8_t(trigger.polarity));
            }
            triggersRead = true;
        } catch (...) {
            qDebug() << "No triggers found in file or error reading triggers.";
        }
    }

    // A close requested during the load wins over its result: no range, position or status is
    // stored or announced.
    if (loadCancelled_.load()) {
        loading_.store(false);
        emit signalLoadingStatus(false);
        return;
    }
    if (!ok) {
        // The reader is dropped on the GUI thread, which alone holds it; nothing is open now.
        QMetaObject::invokeMethod(this, QueuedCall([this, reader] {
            if (reader_ == reader) {
                reader_.reset();
            }
        }), Qt::QueuedConnection);
        loading_.store(false);
        qDebug() << "Load raw file failed.";
        emit signalLoadingStatus(false);
        emit signalShowLeftBottomTips(tr("Failed to load raw file."), TrMessageError, QString());
        return;
    }

    // The range and position are stored before opened_ is set, so a control that finds opened_
    // true also finds them.
    startPoint_.store(start);
    endPoint_.store(end);
    fileInfo_ = info;
    playPos_.store(start);
    if (triggersRead) {
        emit signalTriggerList(triggers);
    }
    emit signalEndTimeStamp(end);
    emit signalStartTimeStamp(start);
    emit signalRealTimeTimeStamp(start);
    emit signalLocalTime(localTimeString(start));
    opened_.store(true);
    loading_.store(false);
    emit signalPlayStatus(true);
    emit signalLoadingStatus(false);
    qDebug() << "Load raw file success.";
}

QString TrEventProcessor::localTimeString(std::uint64_t position) const
{
    // Taken modulo 2^64 and added as a signed offset: a position before the start reads earlier.
    const auto offset = static_cast<std::int64_t>(position - fileInfo_.dvs_start_timestamp);
    // Example: with dvs_start_timestamp 1000, position 500 wraps to 2^64 - 500, which as int64 is
    // -500, so the time shown is half a millisecond before date.
    const auto when = fileInfo_.date + std::chrono::microseconds(offset);
    return QString::fromStdString(tavrion::timePointToString(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(when)));
}

// ---------------------------------------------------------------- playback

void TrEventProcessor::showWindow(const std::shared_ptr<std::vector<Event2D>>& events, std::uint64_t position)
{
    // Events are counted through addEvents into the same picture playback fills; an empty window
    // still requests a render.
    if (!events->empty()) {
        addEvents(events->data(), events->data() + events->size());
    }
    emit signalRealTimeTimeStamp(position);
    emit signalLocalTime(localTimeString(position));
    requestRender();
}

void TrEventProcessor::playLoop(ReaderPtr reader)
{
    constexpr std::chrono::microseconds kFramePeriod(33333);
    // Windows are paced against a schedule, not one period after each window began: the time a
    // sleep oversleeps is taken from the next one, so playback keeps 30 windows a second. A
    // schedule left behind by more than a period restarts from now, never catching up in a burst.
    auto due = std::chrono::steady_clock::now();
    while (reader) {
        // playMutex_ stays held through the read and the sleep, so a step or seek waits until this
        // window is done.
        std::unique_lock<std::mutex> lock(playMutex_);
        const std::uint64_t interval = interval_.load();
        const std::uint64_t acc = accTime_.load();
        const std::uint64_t end = endPoint_.load();
        std::uint64_t pos = playPos_.load();

        std::shared_ptr<std::vector<Event2D>> events;
        // Written as interval <= end - pos rather than pos + interval <= end so that the sum
        // cannot overflow. Example: pos 900, end 1000 and interval 33333 take the last-window
        // branch.
        if (pos <= end && interval <= end - pos) {
            // Each window reads acc microseconds from pos but advances by interval, so windows
            // overlap when acc exceeds interval and leave gaps when it is smaller.
            events = reader->getNTimeEventsGivenStartTimeStamp(pos, acc);
            pos += interval;
        } else if (pos <= end) {
            // The last window, up to the end point; never longer than the accumulation time, so
            // an interval above the rest of the range (fps 1) cannot fetch it all at once.
            events = reader->getNTimeEventsGivenStartTimeStamp(pos, std::min<std::uint64_t>(acc, end - pos + 1));
            pos = end;
        }
        // A position past the end point (a seek near the end, the upper handle dragged below it)
        // is the end of the range: nothing more is read.
        playPos_.store(pos);
        if (events && !events->empty()) {
            addEvents(events->data(), events->data() + events->size());
            emit signalRealTimeTimeStamp(pos);
            emit signalLocalTime(localTimeString(pos));
            requestRender();
        }
        // A failed read, or reaching the end, rewinds to the range's start; with looping on,
        // playback goes on from there, otherwise the thread reports the stop and ends.
        if (!events || pos >= end) {
            const std::uint64_t start = startPoint_.load();
            reader->seekTime(start);
            playPos_.store(start);
            if (!loop_.load()) {
                playing_.store(false);
                emit signalPlayStatus(false);
                return;
            }
        }
        due += kFramePeriod;
        const auto now = std::chrono::steady_clock::now();
        // Example: after a window that took 100 ms, due lies about 67 ms behind now, more than a
        // period, so the schedule restarts at now instead of firing several windows at once.
        if (now > due + kFramePeriod) {
            due = now;
        } else if (now < due && playing_.load()) {
            std::this_thread::sleep_until(due);
        }
        lock.unlock();
        if (!playing_.load()) {
            return;
        }
    }
}

void TrEventProcessor::slotPlaybackCtrl(bool on)
{
    if (!reader_ || loading_.load() || !opened_.load()) {
        return;
    }
    stopPlayThread();
    if (on) {
        playing_.store(true);
        // The thread holds its own reader handle, so a reset of reader_ on another thread leaves
        // it reading.
        playThread_ = std::thread([this, reader = reader_] { playLoop(reader); });
    }
}

void TrEventProcessor::slotPlayLoop(bool on)
{
    loop_.store(on);
}

void TrEventProcessor::nextFrame()
{
    if (refuseWithoutRecording()) {
        return;
    }
    stopPlayingAndReport();
    std::lock_guard<std::mutex> lock(playMutex_);
    const std::uint64_t pos = playPos_.load();
    const std::uint64_t acc = accTime_.load();
    const std::uint64_t end = endPoint_.load();
    // A step is taken only when a full accumulation window fits before the end point; at the end
    // the position stays where it is.
    if (pos < end && acc < end - pos) {
        auto events = reader_->getNTimeEventsGivenStartTimeStamp(pos, acc);
        const std::uint64_t next = pos + interval_.load();
        playPos_.store(next);
        if (events) {
            showWindow(events, next);
        } else {
            qDebug() << "File read end.";
        }
    }
}

void TrEventProcessor::preFrame()
{
    if (refuseWithoutRecording()) {
        return;
    }
    stopPlayingAndReport();
    std::lock_guard<std::mutex> lock(playMutex_);
    const std::uint64_t pos = playPos_.load();
    const std::uint64_t interval = interval_.load();
    const std::uint64_t start = startPoint_.load();
    // The step back is clamped at 0 and then at the range start, so a step back from near the
    // start lands on the start.
    const std::uint64_t back = pos >= interval ? pos - interval : 0;
    const std::uint64_t next = std::max(back, start);
    playPos_.store(next);
    // The read below continues from where this seek leaves the reader, while the other steps pass
    // the start time to the read.
    if (!reader_->seekTime(next)) {
        return;
    }
    if (auto events = reader_->getNTimeEvents(accTime_.load())) {
        showWindow(events, next);
    }
}

void TrEventProcessor::setPlayPos(uint64_t timestamp_us)
{
    if (refuseWithoutRecording()) {
        return;
    }
    if (timestamp_us < startPoint_.load() || timestamp_us > endPoint_.load()) {
        return;
    }
    stopPlayingAndReport();
    std::lock_guard<std::mutex> lock(playMutex_);
    if (!reader_->seekTime(timestamp_us)) {
        qDebug() << "seek time err." << timestamp_us;
        return;
    }
    const std::uint64_t acc = accTime_.load();
    auto events = reader_->getNTimeEventsGivenStartTimeStamp(timestamp_us, acc);
    // After a seek the position moves past the shown window by acc, not by interval, so playback
    // resumes right after it.
    const std::uint64_t next = timestamp_us + acc;
    playPos_.store(next);
    if (events) {
        showWindow(events, next);
    }
}

void TrEventProcessor::slotPlaybackReset()
{
    if (refuseWithoutRecording()) {
        return;
    }
    stopPlayThread();
    std::lock_guard<std::mutex> lock(playMutex_);
    const std::uint64_t start = startPoint_.load();
    reader_->seekTime(start);
    if (auto events = reader_->getNTimeEventsGivenStartTimeStamp(start, accTime_.load())) {
        if (!events->empty()) {
            addEvents(events->data(), events->data() + events->size());
        }
        requestRender();
    }
    qDebug() << "set ts: " << start;
    emit signalRealTimeTimeStamp(start);
    emit signalLocalTime(localTimeString(start));
    playPos_.store(start);
    emit signalPlayStatus(false);
}

void TrEventProcessor::setFps(int fps)
{
    // A non-positive fps would divide by zero or give a wrapped interval, so the previous interval
    // stays.
    if (fps <= 0) {
        qWarning() << "set fps: " << fps << "ignored; the interval stays" << interval_.load();
        return;
    }
    fps_.store(fps);
    interval_.store(1000000ull / std::uint64_t(fps));
    qDebug() << "set fps: " << fps << " time interval: " << interval_.load();
}

void TrEventProcessor::setAccTime(uint64_t time_us)
{
    accTime_.store(time_us);
}

void TrEventProcessor::slotSetLowerTimeStamp(uint64_t timestamp_us)
{
    startPoint_.store(timestamp_us);
}

void TrEventProcessor::slotSetUpperTimeStamp(uint64_t timestamp_us)
{
    endPoint_.store(timestamp_us);
}

// ---------------------------------------------------------------- cut and export

void TrEventProcessor::slotExportVideo(QString qs_out_full_path, QString qs_out_dir, uint64_t start_ts, uint64_t end_ts)
{
    startTask(Task::Export, qs_out_full_path, qs_out_dir, start_ts, end_ts);
}

void TrEventProcessor::slotCutRawFile(QString qs_out_full_path, QString qs_out_dir, uint64_t start_ts, uint64_t end_ts)
{
    startTask(Task::Cut, qs_out_full_path, qs_out_dir, start_ts, end_ts);
}

void TrEventProcessor::startTask(Task task, QString outPath, QString outDir, std::uint64_t t0, std::uint64_t t1)
{
    if (!reader_ || loading_.load() || !opened_.load()) {
        return;
    }
    stopPlayingAndReport();
    // Cut and export each have their own thread, so one of each can run at once; a second request
    // of the same kind first waits here, on the calling thread, for the earlier one to finish.
    std::thread& thread = task == Task::Cut ? cutThread_ : exportThread_;
    if (thread.joinable()) {
        thread.join();
    }
    thread = std::thread([this, task, source = recordingPath_, outPath, outDir, t0, t1] {
        runTask(task, source, outPath, outDir, t0, t1);
    });
}

void TrEventProcessor::runTask(Task task, std::string source, QString outPath, QString outDir, std::uint64_t t0,
                               std::uint64_t t1)
{
    const std::string out = localPath(outPath);
    if (task == Task::Export) {
        qDebug() << "start export video: " << outPath;
    }
    emit signalLoadingStatus(true);
    bool ok = false;
    try {
        // A reader of its own, so playback and steps go on with the playing one meanwhile.
        std::unique_ptr<tavrion::DvsFileReader> reader = factory_(source);
        // A reader that fails to load ends the task with ok false, which shows only as the loading
        // status turning off.
        if (reader && reader->loadFile()) {
            ok = task == Task::Cut ? reader->extractEventData(t0, t1, out)
                                   : reader->exportEventDataToVideo(t0, t1, out);
        }
    } catch (const std::exception& e) {
        qWarning() << (task == Task::Cut ? "Cut" : "Export") << "failed:" << e.what();
        ok = false;
    }
    if (ok) {
        qDebug() << "extract event data start:" << t0 << " end: " << t1 << " success.";
        emit signalShowLeftBottomTips(task == Task::Cut ? tr("Export raw file success!") : tr("Export video success!"),
                                      TrMessageSuccess, outDir);
    }
    emit signalLoadingStatus(false);
}
