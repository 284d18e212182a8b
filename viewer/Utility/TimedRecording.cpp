#include "TimedRecording.h"

#include "GuardedCall.h"

#include "tavrion/Logger.h"

#include <QCoreApplication>
#include <QDebug>

#include <exception>
#include <utility>

namespace {

QString tipText(const char* text)
{
    return QCoreApplication::translate("TrFileRecorder", text);
}

// A throw counts as a failure.
template <class Call>
int guardedCall(const char* what, Call&& call)
{
    return guardedCameraCall(what, std::forward<Call>(call), -1);
}

bool connectedCamera(const std::shared_ptr<tavrion::DvsCamera>& camera)
{
    return camera && guardedCall("isConnected", [&] { return camera->isConnected() ? 0 : -1; }) == 0;
}

} // namespace

TimedRecording::TimedRecording(std::shared_ptr<tavrion::DvsCamera> camera, Notify notify)
    : notify_(std::move(notify)), camera_(std::move(camera))
{
}

TimedRecording::~TimedRecording()
{
    shutdown();
}

void TimedRecording::setCamera(std::shared_ptr<tavrion::DvsCamera> camera)
{
    std::lock_guard lock(cameraMutex_);
    camera_ = std::move(camera);
}

std::shared_ptr<tavrion::DvsCamera> TimedRecording::camera() const
{
    std::lock_guard lock(cameraMutex_);
    return camera_;
}

void TimedRecording::joinWorker()
{
    std::lock_guard lock(workerMutex_);
    if (worker_.joinable()) {
        worker_.join();
    }
}

void TimedRecording::refuse(const char* why, uint32_t sec, bool connected, const QString& filePath)
{
    qDebug() << why << recording_.load() << connected << "" << sec;
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(refusalMutex_);
        // A fast trigger would otherwise raise a toast per edge.
        if (refusalShown_ && now - lastRefusalTip_ < kRefusalTipInterval) {
            return;
        }
        refusalShown_ = true;
        lastRefusalTip_ = now;
    }
    notify_(tipText(QT_TRANSLATE_NOOP("TrFileRecorder", "Currently being recorded.")), TrMessageWarning, filePath);
}

bool TimedRecording::recordFor(uint32_t sec, const QString& filePath)
{
    if (closed_.load()) {
        // Edges queued before the close still come; a tip would only tell the closing window.
        qDebug() << "Recording false: closing." << sec << filePath;
        return false;
    }
    const std::shared_ptr<tavrion::DvsCamera> held = camera();
    const bool connected = connectedCamera(held);
    if (isRecording() || !connected || sec == 0) {
        refuse("Recording false.", sec, connected, filePath);
        return false;
    }
    joinWorker(); // an earlier worker has ended once the flag is clear
    notify_(tipText(QT_TRANSLATE_NOOP("TrFileRecorder", "Recording file ... ")), TrMessageSuccess, filePath);
    qDebug() << "record time : " << sec << "file path: " << filePath;
    {
        std::lock_guard lock(waitMutex_);
        recording_ = true;
        timedRuns_ = true;
        workerBusy_ = true;
    }
    std::lock_guard lock(workerMutex_);
    worker_ = std::thread(&TimedRecording::timedRecordingWorker, this, Task{held, filePath, sec});
    return true;
}

void TimedRecording::timedRecordingWorker(Task task)
{
    tavrion::Logger::Instance().log_(tavrion::Info, __FILE__, __LINE__, "recording start");
    const std::string path = task.filePath.toLocal8Bit().toStdString();
    const RecordingWatch watch(RecordingWatch::sourceOf(task.camera));
    if (guardedCall("startRecording", [&] { return task.camera->startRecording(path); }) != 0) {
        // Nothing was started, so nothing of anyone else's is stopped.
        {
            std::lock_guard lock(waitMutex_);
            timedRuns_ = false;
            recording_ = false;
        }
        notify_(tipText(QT_TRANSLATE_NOOP("TrFileRecorder", "Failed to start recording.")), TrMessageError, task.filePath);
        workerBusy_ = false;
        return;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(task.sec);
    {
        // Woken at once by a stop or the shutdown, so a join never waits out a sleep.
        std::unique_lock lock(waitMutex_);
        wake_.wait_until(lock, end, [this] { return !recording_.load(); });
    }
    const int stopped = guardedCall("stopRecording", [&] { return task.camera->stopRecording(); });
    tavrion::Logger::Instance().log_(tavrion::Info, __FILE__, __LINE__, "recording end");
    {
        std::lock_guard lock(waitMutex_);
        timedRuns_ = false;
        recording_ = false;
    }
    // A cached recording is written after the stop: its end is told once the save has ended
    // (a shutdown stops waiting, the save goes on in the camera).
    bool saved = stopped == 0;
    bool unfinished = false;
    if (saved) {
        while (watch.saving()) {
            std::unique_lock lock(waitMutex_);
            if (wake_.wait_for(lock, kSaveCheckInterval, [this] { return shuttingDown_; })) {
                unfinished = true;
                break;
            }
        }
        unfinished = unfinished && watch.saving();
        saved = !unfinished && !watch.lostAny();
    }
    if (unfinished) {
        // Not a success yet: the camera writes on, and keeps the file, after this recorder is gone.
        qWarning().noquote() << "Timed recording still being saved at shutdown:" << task.filePath;
        notify_(tipText(QT_TRANSLATE_NOOP("TrFileRecorder", "The recording is still being saved.")), TrMessageWarning,
                task.filePath);
    } else if (saved) {
        notify_(tipText(QT_TRANSLATE_NOOP("TrFileRecorder", "Recording end")), TrMessageSuccess, QString());
    } else {
        notify_(tipText(QT_TRANSLATE_NOOP("TrFileRecorder", "Failed to save recording.")), TrMessageError, task.filePath);
    }
    // Only now: until the end is told, a new timed recording is refused (its start would only meet
    // the running save) and a closing window still waits.
    workerBusy_ = false;
}

bool TimedRecording::start(const QString& filePath)
{
    const std::shared_ptr<tavrion::DvsCamera> held = camera();
    if (closed_.load() || isRecording() || !held) {
        return false;
    }
    const std::string path = filePath.toLocal8Bit().toStdString();
    if (guardedCall("startRecording", [&] { return held->startRecording(path); }) != 0) {
        return false;
    }
    std::lock_guard lock(waitMutex_);
    recording_ = true;
    timedRuns_ = false;
    return true;
}

bool TimedRecording::stop()
{
    if (!recording_.load()) {
        return false;
    }
    {
        std::lock_guard lock(waitMutex_);
        if (timedRuns_) {
            // The worker stops its own recording and tells how the save went.
            recording_ = false;
            wake_.notify_all();
            return true;
        }
    }
    const std::shared_ptr<tavrion::DvsCamera> held = camera();
    const int stopped = held ? guardedCall("stopRecording", [&] { return held->stopRecording(); }) : -1;
    recording_ = false;
    return stopped == 0;
}

bool TimedRecording::setCacheTime(int sec, const QString& dir)
{
    if (const std::shared_ptr<tavrion::DvsCamera> held = camera()) {
        const std::string folder = dir.toLocal8Bit().toStdString();
        guardedCall("setFileCacheTime", [&] {
            held->setFileCacheTime(static_cast<uint16_t>(sec), folder);
            return 0;
        });
    }
    return sec != 0;
}

void TimedRecording::shutdown()
{
    beginShutdown();
    joinWorker();
}

void TimedRecording::beginShutdown()
{
    closed_ = true;
    bool handStarted = false;
    {
        std::lock_guard lock(waitMutex_);
        shuttingDown_ = true;
        handStarted = recording_.load() && !timedRuns_;
        if (timedRuns_) {
            recording_ = false;
        }
        wake_.notify_all();
    }
    if (handStarted) {
        stop(); // the file is closed rather than left open on a camera nobody holds
    }
}
