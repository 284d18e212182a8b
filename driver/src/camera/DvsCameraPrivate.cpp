#include "tavrion/DvsCameraPrivate.h"

#include <chrono>
#include <stdexcept>

#include "ThreadMark.h"
#include "tavrion/Logger.h"
#include "tavrion/SerialFileName.h"

namespace tavrion {

DvsCameraPrivate::DvsCameraPrivate(CameraDescription description_) : DvsCamera(std::move(description_))
{
    fileInfo.width = 1280;
    fileInfo.height = 720;
    // The serial goes into cache file names and the header line: keep it to file-name-safe bytes.
    fileInfo.serial_number = serialForFileName(description.serial);
}

DvsCameraPrivate::~DvsCameraPrivate()
{
    shutdown();
}

uint32_t DvsCameraPrivate::addEventsStreamHandleCallback(std::function<void(Event2D*, Event2D*)> fn)
{
    return eventCallbacks.add(std::move(fn));
}

bool DvsCameraPrivate::removeEventsStreamHandleCallback(uint32_t id)
{
    return eventCallbacks.remove(id);
}

uint32_t DvsCameraPrivate::addTriggerInCallback(std::function<void(EventTriggerIn)> fn)
{
    return triggerCallbacks.add(std::move(fn));
}

bool DvsCameraPrivate::removeTriggerInCallback(uint32_t id)
{
    return triggerCallbacks.remove(id);
}

bool DvsCameraPrivate::getNextBatch(std::vector<Event2D>& batch)
{
    return batcher.getNextBatch(batch);
}

void DvsCameraPrivate::setBatchEventsNum(uint64_t eventsNum)
{
    batcher.setBatchEventsNum(eventsNum);
}

void DvsCameraPrivate::setBatchEventsTime(uint64_t eventsTime)
{
    batcher.setBatchEventsTime(eventsTime);
}

void DvsCameraPrivate::setFileCacheTime(uint16_t count, std::string dir)
{
    recorder.setFileCacheTime(count, std::move(dir));
}

void DvsCameraPrivate::setStatisticInfoCallback(std::function<void(TrStatisticInfo)> fn)
{
    statistics_.setCallback(std::move(fn));
}

int DvsCameraPrivate::start()
{
    return startAcquisition([this] {
        sensor->start();
        return 0;
    });
}

void DvsCameraPrivate::joinLeftoverThreads()
{
    // The camera thread first: a self-stop running on it may still be joining the statistics thread.
    if (cameraThread.joinable() && cameraThread.get_id() != std::this_thread::get_id()) {
        cameraThread.join();
    }
    statistics_.join();
}

bool DvsCameraPrivate::onOwnThread() const
{
    return ThreadMark::isCurrent(cameraThreadId_) || statistics_.onReporterThread();
}

bool DvsCameraPrivate::lockControl(std::unique_lock<std::mutex>& control)
{
    return StatisticsReporter::lockControl(control, onOwnThread(), [this] { return running.load() == 1; });
}

int DvsCameraPrivate::startAcquisition(const std::function<int()>& startDevice)
{
    std::unique_lock<std::mutex> control(controlMutex_, std::defer_lock);
    if (!lockControl(control)) {
        return -1; // on a thread of this camera that the stop holding the lock is joining
    }
    if (!inited) {
        throw std::runtime_error("Camera is not inited");
    }
    if (running.load() == 1) {
        return 0;
    }
    if (cameraThread.joinable() && cameraThread.get_id() == std::this_thread::get_id()) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "The camera thread cannot start the camera it stopped.");
        return -1;
    }
    joinLeftoverThreads();
    recorder.setTimeStampCallback([this] { return decoder->getCurrentTimestamp(); });
    recorder.setFileInfo(fileInfo);
    if (startDevice() != 0) {
        return -1;
    }
    batcher.begin();
    tail_.markStopped(false);
    running = 1;
    cameraThreadId_ = std::thread::id();
    cameraThread = std::thread([this] { cameraLoop(); });
    statistics_.start([this] { return running.load() == 1; },
                      [this] { return TrStatisticInfo(decoder->getByteRate(), decoder->getEventRate()); });
    return 0;
}

int DvsCameraPrivate::stop()
{
    std::unique_lock<std::mutex> control(controlMutex_, std::defer_lock);
    if (!lockControl(control)) {
        // Stopped meanwhile by the holder of the lock, which may be joining this thread: once it has
        // stopped the device, the rest goes into the recording now, as from any stop.
        if (!tail_.waitStopped()) {
            Logger::Instance().log_(Warn, __FILE__, __LINE__, "The camera's stream did not stop in time.");
        }
        takeTail();
        return 0;
    }
    if (!inited) {
        return 0;
    }
    int expected = 1;
    if (!running.compare_exchange_strong(expected, 0)) {
        // Not running, or another stop is under way: only make sure nobody keeps waiting.
        batcher.end();
        return 0;
    }
    return finishStop();
}

int DvsCameraPrivate::finishStop()
{
    statistics_.wake();
    int result = 0;
    // The device stops handing over before the camera thread ends, and that thread takes what the
    // ring still holds: a recording runs on during a pause, and those bytes are its own.
    try {
        sensor->stop();
    } catch (const std::exception&) {
        result = -1;
    }
    // The rest of what the device handed over goes into the recording now: from a callback the
    // thread cannot be joined, and a caller may end the recording as soon as this returns.
    takeTail();
    tail_.markStopped(true);
    try {
        if (!ThreadMark::isCurrent(cameraThreadId_) && cameraThread.joinable()) {
            cameraThread.join();
        }
        // From the statistics callback the thread cannot join itself: it ends once the callback
        // returns, and the next start or the destructor joins it.
        statistics_.join();
    } catch (const std::exception&) {
        result = -1;
    }
    batcher.end();
    if (result == 0) {
        Logger::Instance().log_(Info, __FILE__, __LINE__, "Stop camera successfully.");
    }
    return result;
}

void DvsCameraPrivate::takeTail()
{
    if (EventStream* stream = sensor ? sensor->getEventStream() : nullptr) {
        tail_.take(*stream);
    }
}

void DvsCameraPrivate::shutdown()
{
    stop();
    std::lock_guard<std::mutex> control(controlMutex_);
    joinLeftoverThreads();
}

void DvsCameraPrivate::cameraLoop()
{
    const ThreadMark mark(cameraThreadId_);
    EventStream* stream = sensor->getEventStream();
    // A stop clears running first and stops the stream after: until then the device still hands over.
    while (running.load() == 1 || !tail_.stopped()) {
        if (stream && tail_.next(*stream)) {
            continue;
        }
        if (running.load() != 1) {
            std::this_thread::yield(); // the stop is stopping the stream
            continue;
        }
        if (!isConnected()) {
            stop();
            Logger::Instance().log_(Info, __FILE__, __LINE__,
                                    "Loss connection to the camera, camera loop thread exited.");
            break;
        }
    }
    // A stop has recorded what it took: only the decoder is still to have it.
    if (stream) {
        tail_.drain(*stream);
    }
}

void DvsCameraPrivate::recordBuffer(const std::vector<u8>& data, u64 droppedBefore)
{
    try {
        if (recorder.isWorking()) {
            // The ring's drops reach the recorder as the stamps of the buffers around them,
            // so a recording counts only the gaps that lie inside it.
            recorder.writeData(data, droppedBefore);
        }
    } catch (const std::exception& e) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Camera loop: %s", e.what());
    }
}

void DvsCameraPrivate::decodeBuffer(const std::vector<u8>& data)
{
    try {
        decoder->decode(data.data(), data.data() + data.size());
    } catch (const std::exception& e) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Camera loop: %s", e.what());
    }
}

void DvsCameraPrivate::eventStreamArrived(Event2D* first, Event2D* last)
{
    batcher.addEvents(first, last);
    eventCallbacks.callAll(first, last);
}

void DvsCameraPrivate::triggerInArrived(EventTriggerIn trigger)
{
    triggerCallbacks.callAll(trigger);
}

int DvsCameraPrivate::startRecording(std::string path)
{
    std::unique_lock<std::mutex> control(controlMutex_, std::defer_lock);
    if (!lockControl(control)) {
        return -1;
    }
    if (!inited) {
        throw std::runtime_error("Camera is not inited");
    }
    fileInfo.dvs_start_timestamp = decoder->getCurrentTimestamp();
    return recorder.startRecording(std::move(path), fileInfo) ? 0 : -1;
}

int DvsCameraPrivate::stopRecording()
{
    return recorder.stopRecording() ? 0 : -1;
}

DvsCamera::RecordingStatus DvsCameraPrivate::getRecordingStatus()
{
    RecordingStatus status;
    status.known = true;
    // Read first: a save seen ended has counted all its failures into the statistics read after.
    status.saving = recorder.isSaving();
    const DvsFileRecorder::Statistics s = recorder.statistics();
    status.droppedBytes = s.dropped_bytes;
    status.failedBytes = s.failed_bytes;
    status.finishedRecordings = s.recordings_finished;
    status.lastRecordingLostBytes = s.last_recording_lost_bytes;
    return status;
}

} // namespace tavrion
