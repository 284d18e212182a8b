#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tavrion/CalibratorParameters.h"
#include "tavrion/CameraDescription.h"
#include "tavrion/DataToVideoConverter.h"
#include "tavrion/Decoder.h"
#include "tavrion/DeviceTimeEstimate.h"
#include "tavrion/DvsFileInfo.h"
#include "tavrion/FusionCameraPrivate.h"
#include "tavrion/FusionEventRecorder.h"
#include "tavrion/FusionVideoRecorder.h"
#include "tavrion/RegisterController.h"
#include "tavrion/Sensor.h"
#include "tavrion/StatisticsReporter.h"
#include "tavrion/StreamTail.h"
#include "tavrion/UsbInterface.h"
#include "tavrion/tavriondriver_export.h"

namespace tavrion {

struct KelvraCameraTestAccess;

// The combined camera: an IMX636 event sensor (1280 x 720) and an IMX415 frame sensor
// (3840 x 2160, NV12) on one USB device. Frames are paired with the exposure windows that the
// trigger edges mark, converted to BGR and handed to the frame callbacks; both streams are recorded
// side by side as dir/name.raw, dir/name.mp4 and, with valid calibration, dir/name.json.
//
// Caller-thread start, stop, init and startRecording are serialised; a lost device stops the camera
// from its event thread, which never waits for them. A start, init or startRecording from one of the
// camera's callbacks while a stop joins the callback's thread is refused (-1). Every stop of the
// event stream, from any thread, returns once what the device handed over before it is in the
// running recording. A camera whose init failed or that such a stop destroyed refuses start and
// startRecording (-1) until a new init.
class TAVRION_DRIVER_EXPORT KelvraCamera final : public FusionCameraPrivate {
public:
    static constexpr INTERFACE_TYPE interfaceType = USB;
    static constexpr uint16_t vendorId = 0x2207;
    static constexpr uint16_t productId = 0x0006;
    static const std::string getManufacturer();
    static const std::string getProductName();

    static constexpr size_t FrameBytes = 3840u * 2160u * 3u / 2u;
    static constexpr uint64_t WindowTailUs = 25720;
    static constexpr uint64_t WindowLeadUs = 200;

    explicit KelvraCamera(CameraDescription description);
    ~KelvraCamera();

    bool isConnected() override;
    uint32_t addApsFrameCallback(std::function<void(ApsFrame)> fn) override;
    bool removeApsFrameCallback(uint32_t id) override;
    int start(STREAM_TYPE type) override;
    int stop(STREAM_TYPE type) override;
    int destroy() override;
    int startRecording(std::string dir, std::string name, STREAM_TYPE type) override;
    int stopRecording(STREAM_TYPE type) override;
    uint16_t getWidth(STREAM_TYPE type) override;
    uint16_t getHeight(STREAM_TYPE type) override;
    void setStatisticInfoCallback(std::function<void(TrStatisticInfo)> fn) override;
    bool writeCalibrationFile(std::string path) override;
    bool readCalibrationParam(CalibratorParameters& parameters) override;
    bool getFirmwareVersion(std::string& version) override;

    bool getSerialNumber(std::string& serial);
    bool setSerialNumber(std::string serial);

    // Frames dropped before pairing for not being exactly FrameBytes long (a running recording's loss).
    uint64_t getWrongSizeFrames() const { return wrongSizeFrames_.load(); }
    // Paired frames not recorded because their window is (0, 0) (a running recording's loss).
    uint64_t getUnrecordableFrames() const { return unrecordableFrames_.load(); }
    // The longest time the event thread waited for the queue mutex.
    std::chrono::nanoseconds getLongestQueueWait() const { return std::chrono::nanoseconds(longestQueueWait_.load()); }
    // The longest hand-over of one event buffer to the event recording (its lock and its copy).
    std::chrono::nanoseconds getLongestRecordHandOver() const
    {
        return std::chrono::nanoseconds(longestRecordHandOver_.load());
    }
    // Idle buffers of the frame pool (10 when none is out).
    size_t getIdleFrameBuffers() const;

    // What the recordings lost since the camera was made, for the user to see: stopRecording
    // reports nothing, and each failure is logged once per recording.
    struct RecordingLosses {
        uint64_t eventBytesFailed = 0;  // handed to the raw file and not written (a full or failing disk)
        uint64_t eventBytesDropped = 0; // the disk was too far behind
        uint64_t framesFailed = 0;      // not in a finished video
        uint64_t framesDropped = 0;     // the encoder was too far behind
        uint64_t eventBytesLostInStream = 0; // dropped by the transport inside a recording's events (the host was behind)
        uint64_t startTimesMissing = 0; // raw files closed without their video's first frame time
        uint64_t framesLostInStream = 0; // lost on their way during a frame recording (the frame ring full, the pairing's drops)
    };
    RecordingLosses getRecordingLosses() const;
    // A stopped recording's video is still being finished. Its losses are all counted once this is
    // false: read this first, then the losses.
    bool isSavingRecording();

protected:
    int init() override;

private:
    friend struct KelvraCameraTestAccess;

    void eventLoop();
    // What the event ring still holds, into the recording now; the event thread decodes it later.
    void takeEventTail();
    // Swaps the byte pairs in place and hands the buffer to a running event recording.
    void recordEventBuffer(std::vector<uint8_t>& bytes, u64 droppedBefore);
    void decodeEventBuffer(const std::vector<uint8_t>& bytes);
    void frameLoop();
    void fusionLoop();
    void dvsEnable(bool on);
    void eventStreamArrived(Event2D* first, Event2D* last);
    void triggerInArrived(EventTriggerIn trigger);
    void queueWindow(const ExposureWindow& window, uint64_t edgeUs);
    // The teardown of stop(2) once running went from 1 to 0; it does not join the calling thread.
    void stopStreams();
    // stop(1): the frames the device handed over that no recording would get before its stop.
    void loseUndeliveredFrames();
    void markDestroyed();
    // A call from the camera's own callbacks gives up, without the lock, once a stop holding it that
    // may be joining the callback's thread has cleared running.
    bool lockControl(std::unique_lock<std::mutex>& control);
    void joinEndedThreads();
    // The event, frame and fusion threads, but for the calling one.
    void joinStreamThreads();
    // On the event thread or the fusion thread, whose callbacks may call in.
    bool onStreamThread() const;
    void allocateFrameBuffers();
    // The camera's own waits, scaled like the device's script delays.
    void cameraWait(std::chrono::microseconds duration);
    // A loop whose sensor's stream is stopped (stop(0), stop(1)) waits here instead of spinning; a
    // stop(2) ends the wait at once.
    void idleWhileStopped(const Sensor& sensor);
    bool threadsRunFor(STREAM_TYPE type) const;
    void deliverFrame(FramePairing::Pair& pair);

    // Steady-clock times of one paired frame, for measurements.
    struct FrameStages {
        FramePairing::Clock::time_point received;     // the frame loop got the buffer
        FramePairing::Clock::time_point queued;       // copied into a pool buffer and queued
        FramePairing::Clock::time_point windowQueued; // its exposure window was queued
        FramePairing::Clock::time_point taken;        // the fusion loop took the pair out
        FramePairing::Clock::time_point converted;    // the BGR picture is ready: the callbacks follow
        FramePairing::Clock::time_point delivered;    // the callbacks and the recording hand-over returned
        ExposureWindow window;
        const uint8_t* nv12 = nullptr; // the raw frame, valid during the probe's call
    };
    // A 64-byte text register of the frame-sensor table, up to its first 0 byte.
    bool readTextRegister(const char* reg, const char* failure, const char* success, std::string& text);

    CallbackTable<ApsFrame> frameCallbacks_;
    std::thread frameThread_;
    std::thread eventThread_;
    std::unique_ptr<Decoder> decoder_;
    std::atomic<bool> inited_{false};
    std::atomic<int> running_{0};
    std::shared_ptr<UsbInterface> interface_;
    uint64_t interfaceContext_ = 0;
    std::shared_ptr<RegisterController> eventRegisters_;
    std::shared_ptr<RegisterController> frameRegisters_;
    std::unique_ptr<Sensor> eventSensor_;
    std::unique_ptr<Sensor> frameSensor_;
    STREAM_TYPE currentStreamType_ = STREAM_FUSION;

    DvsFileInfo fileInfo_;
    FusionVideoRecorder videoRecorder_;
    FusionEventRecorder eventRecorder_;
    std::shared_ptr<DataToVideoConverter> colourConverter_;

    std::thread fusionThread_;
    std::shared_ptr<std::vector<uint8_t>> bgrBuffer_;
    StatisticsReporter statistics_;
    std::shared_ptr<CameraTool> frameSensorTool_;
    std::shared_ptr<CameraTool> triggerInTool_;
    std::shared_ptr<CameraTool> eventRateTool_;

    std::function<void(const FrameStages&)> stageProbe_; // measurements; set while nothing streams
    std::mutex controlMutex_; // caller-thread start, stop, init, startRecording; the event thread's stop on a loss
    std::atomic<std::thread::id> eventThreadId_{};  // set by the event loop while it runs
    std::atomic<std::thread::id> fusionThreadId_{}; // set by the fusion loop while it runs
    // The event stream's way from its ring to the recording and the decoder, for the event thread and the stops.
    StreamTail eventTail_{[this](std::vector<u8>& bytes, u64 droppedBefore) { recordEventBuffer(bytes, droppedBefore); },
                          [this](std::vector<u8>& bytes) { decodeEventBuffer(bytes); }};
    std::mutex frameTakeMutex_; // the frame loop, from taking a frame out of its ring until it is queued
    bool pairInHandOver_ = false; // under queueMutex_: the fusion loop took a pair, not yet handed to the recording
    std::condition_variable handOverCondition_; // signalled when that hand-over is done
    std::mutex idleMutex_;
    std::condition_variable idleCondition_; // loops of a stopped stream; woken when running ends
    std::atomic<uint64_t> wrongSizeFrames_{0};
    std::atomic<uint64_t> unrecordableFrames_{0};
    std::atomic<int64_t> longestQueueWait_{0};
    std::atomic<int64_t> longestRecordHandOver_{0}; // written under the event tail's lock
    DeviceTimeEstimate edgeClock_; // event thread; reset by start(2) before it runs
    std::chrono::steady_clock::time_point lastWrongSizeWarning_{};

    std::mutex calibrationMutex_;
    CalibratorParameters calibration_;
    bool calibrationValid_ = false;
};

} // namespace tavrion
