#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tavrion/CallbackTable.h"
#include "tavrion/Decoder.h"
#include "tavrion/DvsCamera.h"
#include "tavrion/DvsFileInfo.h"
#include "tavrion/DvsFileRecorder.h"
#include "tavrion/EventBatcher.h"
#include "tavrion/Interface.h"
#include "tavrion/RawEventStreamFormat.h"
#include "tavrion/RegisterController.h"
#include "tavrion/Sensor.h"
#include "tavrion/StatisticsReporter.h"
#include "tavrion/StreamTail.h"
#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// The device-independent engine of an event camera: callback tables, batching, the acquisition
// and statistics threads, start and stop, and recording.
class TAVRION_DRIVER_EXPORT DvsCameraPrivate : public DvsCamera {
public:
    explicit DvsCameraPrivate(CameraDescription description);
    DvsCameraPrivate(const DvsCameraPrivate&) = delete;
    DvsCameraPrivate& operator=(const DvsCameraPrivate&) = delete;

    uint32_t addEventsStreamHandleCallback(std::function<void(Event2D*, Event2D*)> fn) override;
    bool removeEventsStreamHandleCallback(uint32_t id) override;
    uint32_t addTriggerInCallback(std::function<void(EventTriggerIn)> fn) override;
    bool removeTriggerInCallback(uint32_t id) override;
    bool getNextBatch(std::vector<Event2D>& batch) override;
    void setBatchEventsNum(uint64_t eventsNum) override;
    void setBatchEventsTime(uint64_t eventsTime) override;
    int start() override;
    int stop() override;
    int startRecording(std::string path) override;
    void setFileCacheTime(uint16_t count, std::string dir) override;
    int stopRecording() override;
    RecordingStatus getRecordingStatus() override;
    void setStatisticInfoCallback(std::function<void(TrStatisticInfo)> fn) override;

    virtual ~DvsCameraPrivate();

protected:
    // The engine's start with the device's own step: `startDevice` starts the sensor (and whatever
    // else the device needs) and returns 0 on success, anything else refuses the start.
    int startAcquisition(const std::function<int()>& startDevice);
    // Stops the camera and joins every thread; the concrete camera's destructor calls it while the
    // whole object still stands. Idempotent.
    void shutdown();

    void cameraLoop();
    // One raw buffer of the stream: to the recorder when it works; the decoder has it after.
    void recordBuffer(const std::vector<u8>& data, u64 droppedBefore);
    void decodeBuffer(const std::vector<u8>& data);
    void eventStreamArrived(Event2D* first, Event2D* last);
    void triggerInArrived(EventTriggerIn trigger);

    CallbackTable<Event2D*, Event2D*> eventCallbacks;
    CallbackTable<EventTriggerIn> triggerCallbacks;
    EventBatcher batcher;
    std::shared_ptr<RegisterController> registerController;
    std::unique_ptr<Decoder> decoder;
    std::shared_ptr<Interface> deviceInterface;
    uint64_t interfaceContext = 0;
    std::thread cameraThread;
    bool inited = false;
    std::atomic<int> running{0};
    DvsFileInfo fileInfo;
    DvsFileRecorder recorder;
    std::unique_ptr<Sensor> sensor;

private:
    friend struct DvsCameraTestAccess;

    virtual RawEventStreamFormat getRawEventStreamFormat() = 0;

    // The stop that won the running flag.
    int finishStop();
    // What the ring still holds, into the recording now; the camera thread decodes it later.
    void takeTail();
    void joinLeftoverThreads();
    // On the camera thread or the statistics thread, which a stop joins while it holds the lock.
    bool onOwnThread() const;
    // False, without the lock, on an own thread once a stop holding the lock has cleared running.
    bool lockControl(std::unique_lock<std::mutex>& control);

    std::mutex controlMutex_; // start, stop and startRecording, the camera thread's self-stop included
    std::atomic<std::thread::id> cameraThreadId_{}; // set by the camera thread while its loop runs
    // The stream's way from the ring to the recorder and the decoder, for the camera thread and the stops.
    StreamTail tail_{[this](std::vector<u8>& data, u64 droppedBefore) { recordBuffer(data, droppedBefore); },
                     [this](std::vector<u8>& data) { decodeBuffer(data); }};
    StatisticsReporter statistics_;
};

} // namespace tavrion
