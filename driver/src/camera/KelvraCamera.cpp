#include "tavrion/KelvraCamera.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "BackgroundThread.h"
#include "ThreadMark.h"
#include "tavrion/CtrlFrame.h"
#include "tavrion/DecoderFactory.h"
#include "tavrion/EVT3Decoder.h"
#include "tavrion/FuncUtils.h"
#include "tavrion/Imx415ApsCtrl.h"
#include "tavrion/Imx415Sensor.h"
#include "tavrion/Imx636AntiFlicker.h"
#include "tavrion/Imx636Biases.h"
#include "tavrion/Imx636EventRateControl.h"
#include "tavrion/Imx636EventTrailFilter.h"
#include "tavrion/Imx636ROI.h"
#include "tavrion/Imx636TriggerIn.h"
#include "tavrion/Imx6x6Sensor.h"
#include "tavrion/JsonUtils.h"
#include "tavrion/Logger.h"
#include "tavrion/RawEventStreamFormat.h"
#include "tavrion/RegisterTables.h"
#include "tavrion/SimulatedRegisterFile.h"

namespace tavrion {

namespace {

constexpr const char* kUnit = "src/camera/KelvraCamera";
constexpr size_t kFramePoolBuffers = 10;
constexpr size_t kRegisterBlock = 64;
constexpr u32 kEventSwitches[] = {0x40010010, 0x40010200};

void log(LogLevelType level, int line, const char* text)
{
    Logger::Instance().log_(level, kUnit, line, "%s", text);
}

} // namespace

const std::string KelvraCamera::getManufacturer()
{
    return "Tavrion";
}

const std::string KelvraCamera::getProductName()
{
    return "Kelvra";
}

KelvraCamera::KelvraCamera(CameraDescription description)
    : FusionCameraPrivate(std::move(description)),
      eventRecorder_({[this] { return videoRecorder_.isRecording(); }, [this] { return videoRecorder_.startTimestamp(); },
                      [this] { return decoder_ ? decoder_->getCurrentTimestamp() : 0; }})
{
    fileInfo_.width = static_cast<uint16_t>(eventWidth_);
    fileInfo_.height = static_cast<uint16_t>(eventHeight_);
    fileInfo_.serial_number = description_.serial;
}

KelvraCamera::~KelvraCamera()
{
    stop(STREAM_FUSION);
    {
        std::lock_guard control(controlMutex_);
        joinEndedThreads();
    }
    // A recording made while nothing streamed is still ended.
    stopRecording(STREAM_FUSION);
    inited_ = false;
    videoRecorder_.shutdown();
    batcher_.end();
}

void KelvraCamera::joinStreamThreads()
{
    for (std::thread* thread : {&eventThread_, &frameThread_, &fusionThread_}) {
        if (thread->joinable() && thread->get_id() != std::this_thread::get_id()) {
            thread->join();
        }
    }
}

void KelvraCamera::joinEndedThreads()
{
    // Left by a stop from one of them, which cannot join itself.
    if (running_.load() == 0) {
        joinStreamThreads();
        statistics_.join();
    }
}

void KelvraCamera::cameraWait(std::chrono::microseconds duration)
{
    double scale = 1.0;
    if (interface_ && interface_->getRegisterFile()) {
        scale = interface_->getRegisterFile()->getDelayScale();
    }
    const auto scaled = std::chrono::duration<double, std::micro>(static_cast<double>(duration.count()) * scale);
    if (scaled.count() > 0) {
        std::this_thread::sleep_for(scaled);
    }
}

void KelvraCamera::idleWhileStopped(const Sensor& sensor)
{
    const EventStream* stream = sensor.getEventStream();
    if (stream && stream->isStarted()) {
        return; // a running stream's own wait is bounded and wakes with data
    }
    // A stopped stream's wait returns at once. Bounded, so that the event loop still notices an unplug.
    std::unique_lock lock(idleMutex_);
    idleCondition_.wait_for(lock, EventStream::WaitTimeout, [this] { return running_.load() != 1; });
}

bool KelvraCamera::isConnected()
{
    return interface_ && interface_->isConnected();
}

uint32_t KelvraCamera::addApsFrameCallback(std::function<void(ApsFrame)> fn)
{
    return frameCallbacks_.add(std::move(fn));
}

bool KelvraCamera::removeApsFrameCallback(uint32_t id)
{
    frameCallbacks_.remove(id);
    return true;
}

uint16_t KelvraCamera::getWidth(STREAM_TYPE type)
{
    return static_cast<uint16_t>(type == STREAM_FRAMES ? frameWidth_ : eventWidth_);
}

uint16_t KelvraCamera::getHeight(STREAM_TYPE type)
{
    return static_cast<uint16_t>(type == STREAM_FRAMES ? frameHeight_ : eventHeight_);
}

void KelvraCamera::setStatisticInfoCallback(std::function<void(TrStatisticInfo)> fn)
{
    statistics_.setCallback(std::move(fn));
}

size_t KelvraCamera::getIdleFrameBuffers() const
{
    return frameBufferPool_ ? frameBufferPool_->size() : 0;
}

void KelvraCamera::allocateFrameBuffers()
{
    // Made at the first init, not at construction: discovery builds a camera object for every
    // device it finds, and these are some 150 MB.
    std::lock_guard lock(frameBufferMutex_);
    if (frameBufferPool_) {
        return;
    }
    bgrBuffer_ = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(frameWidth_) * frameHeight_ * 3, 0);
    frameBufferPool_ = TrObjectPoolFactory::createUniqueTrObjectPoolWithArgs<std::vector<uint8_t>>(
        kFramePoolBuffers, static_cast<int>(FrameBytes));
    currentFrameBuffer_ = frameBufferPool_->acquire();
    currentFrameBuffer_->resize(FrameBytes);
}

KelvraCamera::RecordingLosses KelvraCamera::getRecordingLosses() const
{
    return {eventRecorder_.bytesFailed(),       eventRecorder_.bytesDropped(),
            videoRecorder_.framesFailed(),      videoRecorder_.framesDropped(),
            eventRecorder_.bytesLostInStream(), eventRecorder_.startTimesMissing(),
            videoRecorder_.framesLostInStream()};
}

bool KelvraCamera::isSavingRecording()
{
    // The events file is finished by stopRecording itself.
    return videoRecorder_.isSaving();
}

int KelvraCamera::init()
{
    std::unique_lock control(controlMutex_, std::defer_lock);
    if (!lockControl(control)) {
        log(Error, __LINE__, "The camera is stopping: open it again once it stopped.");
        return -1;
    }
    eventCallbacks_.clear();
    syncCallbacks_.clear();
    frameCallbacks_.clear();
    if (inited_) {
        return 0;
    }
    // A camera destroyed while it streamed still runs its threads on the device objects that this
    // init replaces: end them first.
    int expected = 1;
    if (running_.compare_exchange_strong(expected, 0)) {
        stopStreams();
    }
    joinEndedThreads();
    try {
        allocateFrameBuffers();
        auto interface = std::dynamic_pointer_cast<UsbInterface>(UsbInterface::createUsbFusionInterface(description_));
        if (!interface) {
            log(Error, __LINE__, "Interface init error.");
            return -1;
        }
        interface_ = interface;
        interface_->init(&interfaceContext_);
        eventRegisters_ = std::make_shared<RegisterController>(interface_, imx636RegisterMap, imx636RegisterMapSize,
                                                               "ORV/IMX636/");
        frameRegisters_ = std::make_shared<RegisterController>(interface_, apsCtrlRegisterMap, apsCtrlRegisterMapSize, " ");
        cameraWait(std::chrono::milliseconds(1));

        decoder_ = DecoderFactory::createUniqueDecoder(RawEventStreamFormat("EVT3;height=720;width=1280"));
        if (auto* evt3 = dynamic_cast<EVT3Decoder*>(decoder_.get())) {
            evt3->oneByteMode = 1;
        }
        decoder_->setEventsStreamHandleCallback([this](Event2D* first, Event2D* last) { eventStreamArrived(first, last); });
        decoder_->setTriggerInCallback([this](EventTriggerIn trigger) { triggerInArrived(trigger); });

        auto eventSensor = std::make_unique<Imx6x6Sensor>();
        auto events = eventRegisters_;
        eventSensor->setApplyRegisterOperationSequenceCallback(
            [events](const std::vector<RegisterOperation>& sequence) { events->applyRegisterOperationSequence(sequence); });
        eventSensor->setWriteRegisterFieldCallback([events](const std::string& reg, const std::string& field, uint32_t value) {
            events->writeRegisterField(reg, field, value);
        });
        eventSensor->init(interface_);
        eventSensor_ = std::move(eventSensor);

        auto frameSensor = std::make_unique<Imx415Sensor>();
        auto frames = frameRegisters_;
        frameSensor->setWriteRegisterCallback(
            [frames](const std::string& reg, uint32_t value) { frames->writeRegisterWithControlTransfer(reg, value); });
        frameSensor->init(interface_);
        frameSensor_ = std::move(frameSensor);
        if (const EventStream* frames = frameSensor_->getEventStream()) {
            // The frames the host lost on their way to the recording: those its ring had no room
            // for, those of the wrong size, and those the pairing dropped (its queue overflowed, or
            // a frame had no edge).
            videoRecorder_.setStreamDrops([this, ring = frames->droppedBuffersCounter()] {
                const FramePairing::Counters pairing = getPairingCounters();
                return ring() + wrongSizeFrames_.load() + pairing.framesOverflowed + pairing.framesLostEdge;
            });
        }

        tools_.clear();
        tools_.emplace(ToolType::Biases, std::make_shared<Imx636Biases>(eventRegisters_));
        triggerInTool_ = std::make_shared<Imx636TriggerIn>(eventRegisters_);
        triggerInTool_->setParam("enable", true);
        tools_.emplace(ToolType::AntiFlicker, std::make_shared<Imx636AntiFlicker>(eventRegisters_));
        auto eventRate = std::make_shared<Imx636EventRateControl>(eventRegisters_);
        eventRateTool_ = eventRate;
        eventRate->setParam("enable", true);
        eventRate->setMaxLimitEventRate(40);
        // Enabled again now that the limit is known: enabling brings the sensor's own 128 MEv/s down
        // to it, so the rate the camera reports is one it takes (an export made before a start
        // would otherwise not load back).
        eventRate->setParam("enable", true);
        tools_.emplace(ToolType::EventRateControl, eventRate);
        tools_.emplace(ToolType::EventTrailFilter, std::make_shared<Imx636EventTrailFilter>(eventRegisters_));
        tools_.emplace(ToolType::ROI, std::make_shared<Imx636ROI>(eventRegisters_));
        frameSensorTool_ = std::make_shared<Imx415ApsCtrl>(frameRegisters_);
        tools_.emplace(ToolType::ApsCtrl, frameSensorTool_);

        std::vector<uint8_t> calibration;
        if (!interface_->readCalibrationData(calibration)) {
            log(Error, __LINE__, "Read calibration data error.");
        }
        std::string firmware;
        getFirmwareVersion(firmware);

        inited_ = true;
        videoRecorder_.launch();
        return 0;
    } catch (const std::exception&) {
        log(Error, __LINE__, "Kelvra Camera init error.");
        return -1;
    }
}

namespace {

// The sensors' start and stop report nothing the camera acts on; a device that is gone throws.
void quietly(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        Logger::Instance().log_(Warn, kUnit, __LINE__, "Sensor step failed: %s", e.what());
    }
}

} // namespace

void KelvraCamera::dvsEnable(bool on)
{
    try {
        for (u32 command : kEventSwitches) {
            CtrlFrame frame(command);
            frame.push_back32(0);
            frame.push_back32(on ? 1 : 0);
            interface_->transferFrame(frame);
        }
    } catch (const std::exception&) {
        log(Error, __LINE__, "Camera is running or no this command.");
    }
}

bool KelvraCamera::threadsRunFor(STREAM_TYPE type) const
{
    switch (type) {
    case STREAM_EVENTS:
        return eventThread_.joinable();
    case STREAM_FRAMES:
        return frameThread_.joinable();
    default:
        return eventThread_.joinable() || frameThread_.joinable();
    }
}

bool KelvraCamera::onStreamThread() const
{
    return ThreadMark::isCurrent(eventThreadId_) || ThreadMark::isCurrent(fusionThreadId_);
}

bool KelvraCamera::lockControl(std::unique_lock<std::mutex>& control)
{
    return StatisticsReporter::lockControl(control, onStreamThread() || statistics_.onReporterThread(),
                                           [this] { return running_.load() == 1; });
}

int KelvraCamera::start(STREAM_TYPE type)
{
    std::unique_lock control(controlMutex_, std::defer_lock);
    if (!lockControl(control)) {
        log(Error, __LINE__, "The camera is stopping: start it again once it stopped.");
        return -1;
    }
    joinEndedThreads();
    if (!inited_ || !eventSensor_ || !frameSensor_) {
        log(Error, __LINE__, "Camera is not inited, or was lost: open it again.");
        return -1;
    }
    if (running_.load() == 1 && type == currentStreamType_) {
        log(Info, __LINE__, "Camera already started.");
        return 0;
    }
    if (running_.load() == 1 && threadsRunFor(type)) {
        Logger::Instance().log_(Error, kUnit, __LINE__, "Stream %d cannot start while stream %d runs: stop it first.",
                                static_cast<int>(type), static_cast<int>(currentStreamType_));
        return -1;
    }
    if (running_.load() == 0 && onStreamThread()) {
        log(Error, __LINE__, "A stream thread cannot start the camera it stopped.");
        return -1;
    }
    const bool wasRunning = running_.load() == 1;
    if (!wasRunning) {
        eventTail_.markStopped(false);
    }
    running_ = 1;
    if (!wasRunning) {
        batcher_.begin();
    }
    switch (type) {
    case STREAM_EVENTS:
        dvsEnable(true);
        quietly([this] { eventSensor_->start(); });
        eventThread_ = std::thread([this] { eventLoop(); });
        break;
    case STREAM_FRAMES:
        quietly([this] { frameSensor_->start(); });
        frameThread_ = std::thread([this] { frameLoop(); });
        break;
    default:
        dvsEnable(true);
        triggerCount_ = 0;
        frameCount_ = 0;
        {
            std::lock_guard lock(queueMutex_);
            pairing_.clear();
        }
        edgeClock_.clear(); // before the event thread starts: a replugged device has a new clock
        decoder_->setSyncTimestamp(0);
        log(Info, __LINE__, "dvs start.");
        quietly([this] { eventSensor_->start(); });
        eventThread_ = std::thread([this] { eventLoop(); });
        frameThread_ = std::thread([this] { frameLoop(); });
        log(Info, __LINE__, "Aps start.");
        quietly([this] { frameSensor_->start(); });
        fusionThread_ = std::thread([this] { fusionLoop(); });
        break;
    }
    statistics_.start([this] { return running_.load() == 1; },
                      [this] { return TrStatisticInfo{decoder_->getByteRate(), decoder_->getEventRate()}; });
    if (eventRateTool_) {
        quietly([this] { eventRateTool_->setParam("max_event_rate", 40); });
    }
    log(Info, __LINE__, "Camera event stream start.");
    currentStreamType_ = type;
    return 0;
}

int KelvraCamera::stop(STREAM_TYPE type)
{
    std::unique_lock control(controlMutex_, std::defer_lock);
    if (!lockControl(control)) {
        // Stopped meanwhile by the holder of the lock, which may be joining this thread: once it has
        // stopped the event stream, the rest goes into the recording now, as from any stop.
        if (!eventTail_.waitStopped()) {
            log(Warn, __LINE__, "The event stream did not stop in time.");
        }
        takeEventTail();
        return 0;
    }
    if (running_.load() == 0) {
        return 0;
    }
    switch (type) {
    case STREAM_EVENTS:
        dvsEnable(false);
        quietly([this] { eventSensor_->stop(); });
        // The event thread goes on, maybe behind a slow callback: the rest is the running recording's.
        takeEventTail();
        break;
    case STREAM_FRAMES:
        quietly([this] { frameSensor_->stop(); });
        loseUndeliveredFrames();
        stopRecording(STREAM_FUSION);
        break;
    default: {
        int expected = 1;
        if (running_.compare_exchange_strong(expected, 0)) {
            stopStreams();
        }
        break;
    }
    }
    return 0;
}

void KelvraCamera::loseUndeliveredFrames()
{
    // The device hands over no frame more, and those it did would reach the frame callbacks and a
    // recording only after this stop: they go now, and are the running recording's loss. The
    // frame loop is held between two frames: its bounded wait on the stopped stream returns at once.
    std::lock_guard taking(frameTakeMutex_);
    if (EventStream* frames = frameSensor_->getEventStream()) {
        frames->dropQueued(); // among the ring's drops, which the recording counts
    }
    std::unique_lock lock(queueMutex_);
    // The pair the fusion loop took is handed to the recording right away (one frame's copy; that
    // loop takes no lock of a stop meanwhile); a stop from its own callback finds it handed over.
    handOverCondition_.wait(lock, [this] { return !pairInHandOver_; });
    videoRecorder_.lose(pairing_.queuedFrames());
    pairing_.clear();
}

void KelvraCamera::stopStreams()
{
    // Every waiter tests `running` under its own mutex: take each before the notify, so none misses it.
    { std::lock_guard lock(queueMutex_); }
    fusionCondition_.notify_all();
    statistics_.wake();
    { std::lock_guard lock(idleMutex_); }
    idleCondition_.notify_all();
    batcher_.end();

    // The frame stream goes first: its ring holds one frame, and the frame loop has ended, so a
    // frame due during the wait below would find it full.
    quietly([this] { frameSensor_->stop(); });
    dvsEnable(false);
    cameraWait(std::chrono::milliseconds(100));
    quietly([this] { eventSensor_->stop(); });
    // What the device handed over before the stop reaches the recording now, before it ends, from
    // whatever thread: from an event callback that thread is not joined below.
    takeEventTail();
    eventTail_.markStopped(true);
    // A stop from one of these threads' callbacks leaves that thread to the next start or the destructor.
    joinStreamThreads();
    statistics_.join();
    stopRecording(STREAM_FUSION);
    // The frame loop has ended: a frame the ring still holds would never be paired, and is the
    // stream's loss here rather than at the next start, which counts its own losses from zero.
    // Counted after the recording's end, which is the stop: that frame was never one of its.
    if (EventStream* frames = frameSensor_->getEventStream()) {
        frames->dropQueued();
    }
    cameraWait(std::chrono::milliseconds(2000));
}

void KelvraCamera::markDestroyed()
{
    inited_ = false;
    videoRecorder_.requestEnd();
}

int KelvraCamera::destroy()
{
    // The recordings end while the video thread still runs, so the video is finished; the streams
    // go on until stop(2) or a new init.
    stopRecording(STREAM_FUSION);
    markDestroyed();
    return 0;
}

void KelvraCamera::takeEventTail()
{
    if (EventStream* stream = eventSensor_ ? eventSensor_->getEventStream() : nullptr) {
        eventTail_.take(*stream);
    }
}

void KelvraCamera::eventLoop()
{
    nameCurrentThread("klv-events");
    const ThreadMark mark(eventThreadId_);
    EventStream* stream = eventSensor_->getEventStream();
    // A stop clears running first and stops the event stream after: until then the device still hands over.
    while (running_.load() == 1 || !eventTail_.stopped()) {
        if (stream && eventTail_.next(*stream)) {
            continue;
        }
        if (running_.load() != 1) {
            std::this_thread::yield(); // the stop is stopping the stream
        } else if (!isConnected()) {
            log(Info, __LINE__, "Kelvra loss connection.");
            // Under the control lock, so that a start never sees the stream end half-way through its
            // checks and starts threads over this one. A stop or init that holds the lock clears the
            // flag before it joins this thread: the wait then gives up.
            std::unique_lock control(controlMutex_, std::defer_lock);
            if (StatisticsReporter::lockFromCallback(control, [this] { return running_.load() == 1; })) {
                int expected = 1;
                if (running_.compare_exchange_strong(expected, 0)) {
                    stopStreams();
                }
            }
            markDestroyed();
            break; // the stop recorded what the ring held; the decoder still gets it below
        } else {
            idleWhileStopped(*eventSensor_);
        }
    }
    // A stop has recorded what it took: only the decoder is still to have it. Whatever else the
    // ring holds reaches the recording, which a stop from another thread ends only after this thread.
    if (stream) {
        eventTail_.drain(*stream);
    }
}

void KelvraCamera::recordEventBuffer(std::vector<uint8_t>& bytes, u64 droppedBefore)
{
    convertEndian(bytes);
    if (eventRecorder_.isRecording()) {
        const auto before = std::chrono::steady_clock::now();
        eventRecorder_.handOver(bytes.data(), bytes.size(), droppedBefore);
        const int64_t took =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - before).count();
        if (took > longestRecordHandOver_.load(std::memory_order_relaxed)) {
            longestRecordHandOver_.store(took, std::memory_order_relaxed);
        }
    }
}

void KelvraCamera::decodeEventBuffer(const std::vector<uint8_t>& bytes)
{
    decoder_->decode(bytes);
    edgeClock_.sample(std::chrono::steady_clock::now(), decoder_->getCurrentTimestamp());
}

void KelvraCamera::eventStreamArrived(Event2D* first, Event2D* last)
{
    batcher_.addEvents(first, last);
    if (eventCallbacks_.size() > 0) {
        eventCallbacks_.callAll(first, last);
    }
}

void KelvraCamera::queueWindow(const ExposureWindow& window, uint64_t edgeUs)
{
    const auto before = std::chrono::steady_clock::now();
    // Stamped with when its edge happened rather than when the event thread got to it: the event
    // path's delay varies by tens of milliseconds under load, the device's edge times do not.
    edgeClock_.sample(before, edgeUs);
    const auto stamp = std::min(edgeClock_.hostTime(edgeUs).value_or(before), before);
    {
        std::lock_guard lock(queueMutex_);
        const auto waited = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - before);
        if (waited.count() > longestQueueWait_.load()) {
            longestQueueWait_ = waited.count();
        }
        pairing_.pushWindow(window, edgeUs, stamp);
    }
    fusionCondition_.notify_all();
}

void KelvraCamera::triggerInArrived(EventTriggerIn trigger)
{
    const uint64_t t = trigger.timestamp;
    switch (trigger.polarity) {
    case 0:
        Logger::Instance().log_(Debug, kUnit, __LINE__, "Trigger cnt: %llu, p: %d, ts: %llu.",
                                static_cast<unsigned long long>(triggerCount_), static_cast<int>(trigger.polarity),
                                static_cast<unsigned long long>(t));
        syncCallbacks_.callAll(trigger);
        break;
    case 1: {
        Logger::Instance().log_(Debug, kUnit, __LINE__, "Trigger cnt: %llu, p: %d, ts: %llu.",
                                static_cast<unsigned long long>(triggerCount_), static_cast<int>(trigger.polarity),
                                static_cast<unsigned long long>(t));
        if (triggerCount_ == 0) {
            triggerCount_ = 1; // the priming edge of a start only counts
            return;
        }
        ExposureWindow window;
        int exposure = 0;
        if (frameSensorTool_ && frameSensorTool_->getParam("exposure_time", exposure)) {
            const uint64_t lead = static_cast<uint64_t>(std::max(exposure, 0)) + WindowLeadUs;
            window.start = t > lead ? t - lead : 0; // saturates: an edge early in the stream
            window.end = t + WindowTailUs;
            decoder_->setSyncTimestamp(window.end);
        } else {
            log(Error, __LINE__, "Get aps exposure time failed.");
        }
        queueWindow(window, t);
        break;
    }
    case 2:
        trigger.polarity = 1;
        ++triggerCount_;
        syncCallbacks_.callAll(trigger);
        break;
    default:
        syncCallbacks_.callAll(trigger);
        break;
    }
}

void KelvraCamera::frameLoop()
{
    nameCurrentThread("klv-frames");
    uint64_t seenRingDrops = frameSensor_->getEventStream() ? frameSensor_->getEventStream()->getDroppedBuffers() : 0;
    if (!colourConverter_) {
        auto converter = std::make_shared<DataToVideoConverter>();
        converter->setConverterFmt(AV_PIX_FMT_NV12, AV_PIX_FMT_BGR24);
        converter->setConverterFrameSize(2160, 3840, 2160, 3840);
        colourConverter_ = converter;
    }
    while (running_.load() == 1) {
        // Held from taking a frame until it is queued, so that a stop of the frame stream finds
        // every frame in the ring or the queue.
        std::unique_lock taking(frameTakeMutex_);
        const auto asked = std::chrono::steady_clock::now();
        std::chrono::steady_clock::time_point arrived{};
        auto buffer = frameSensor_->getNextBuffer(&arrived);
        if (!buffer || !*buffer) {
            taking.unlock();
            idleWhileStopped(*frameSensor_);
            continue;
        }
        // The pairing goes by when the frame came, not by when this loop got to it: on a host
        // slower than the frames every frame has waited for the loop, and that wait says nothing
        // of the frame's own time.
        const bool arrivalKnown = arrived != std::chrono::steady_clock::time_point{};
        const auto received = arrivalKnown ? arrived : std::chrono::steady_clock::now();
        // Without its arrival, one handed out without a wait came while this loop was busy with
        // the frame before.
        const bool waiting = !arrivalKnown && received - asked < std::chrono::milliseconds(1);
        const std::vector<uint8_t>& bytes = **buffer;
        // Frames the ring had no room for came right after the one it held, this one.
        const EventStream* stream = frameSensor_->getEventStream();
        const uint64_t ringDrops = stream ? stream->getDroppedBuffers() : 0;
        const uint64_t lostAfter = ringDrops - std::min(ringDrops, seenRingDrops);
        seenRingDrops = ringDrops;
        if (bytes.size() != FrameBytes) {
            {
                std::lock_guard lock(queueMutex_);
                pairing_.framesLost(1 + lostAfter);
            }
            ++wrongSizeFrames_;
            const auto now = std::chrono::steady_clock::now();
            if (now - lastWrongSizeWarning_ >= std::chrono::seconds(1)) {
                lastWrongSizeWarning_ = now;
                Logger::Instance().log_(Warn, kUnit, __LINE__, "Dropped a frame of %zu bytes instead of %zu.",
                                        bytes.size(), FrameBytes);
            }
            continue;
        }
        std::shared_ptr<std::vector<uint8_t>> frame;
        {
            std::lock_guard lock(frameBufferMutex_);
            std::memcpy(currentFrameBuffer_->data(), bytes.data(), FrameBytes);
            Logger::Instance().log_(Debug, kUnit, __LINE__, "aps frame cnt: %llu",
                                    static_cast<unsigned long long>(frameCount_));
            ++frameCount_;
            frame = std::move(currentFrameBuffer_);
            currentFrameBuffer_ = frameBufferPool_->acquire();
            currentFrameBuffer_->resize(FrameBytes);
        }
        {
            std::lock_guard lock(queueMutex_);
            pairing_.pushFrame(std::move(frame), received, std::chrono::steady_clock::now(), waiting);
            if (lostAfter > 0) {
                pairing_.framesLost(lostAfter);
            }
        }
        fusionCondition_.notify_all();
    }
}

void KelvraCamera::deliverFrame(FramePairing::Pair& pair)
{
    const ExposureWindow& window = pair.window;
    FrameStages stages{pair.frameReceived, pair.frameQueued, pair.windowQueued, {}, {}, {}, window, pair.frame->data()};
    if (stageProbe_) {
        stages.taken = std::chrono::steady_clock::now();
    }
    // The recording first, as on the event path: a stop from a frame callback keeps this frame in it.
    if (videoRecorder_.isRecording()) {
        if (window.start == 0 && window.end == 0) {
            // Without its times the frame cannot take its place in the video.
            if (unrecordableFrames_++ == 0) {
                log(Warn, __LINE__, "A frame without exposure times is not recorded.");
            }
            videoRecorder_.lose(1);
        } else {
            videoRecorder_.handOver(pair.frame->data(), pair.frame->size(), window.end);
        }
    }
    {
        std::lock_guard lock(queueMutex_);
        pairInHandOver_ = false;
    }
    handOverCondition_.notify_all();
    if (frameCallbacks_.size() > 0) {
        colourConverter_->nv12ToRGB(pair.frame->data(), bgrBuffer_->data());
        ApsFrame picture(static_cast<int>(frameWidth_), static_cast<int>(frameHeight_), window.start, window.end,
                         bgrBuffer_->data(), bgrBuffer_->size(), false);
        if (stageProbe_) {
            stages.converted = std::chrono::steady_clock::now();
        }
        frameCallbacks_.callAll(picture);
    }
    if (stageProbe_) {
        stages.delivered = std::chrono::steady_clock::now();
        stageProbe_(stages);
    }
}

void KelvraCamera::fusionLoop()
{
    nameCurrentThread("klv-fusion");
    const ThreadMark mark(fusionThreadId_);
    std::unique_lock lock(queueMutex_);
    while (running_.load() == 1) {
        auto pair = pairing_.takePair(FramePairing::Clock::now());
        if (!pair) {
            // Until something is queued, or a choice that waits for a second frame falls due.
            const uint64_t seen = pairing_.pushes();
            const auto woken = [this, seen] { return running_.load() != 1 || pairing_.pushes() != seen; };
            if (const auto due = pairing_.decisionDue()) {
                fusionCondition_.wait_until(lock, *due, woken);
            } else {
                fusionCondition_.wait(lock, woken);
            }
            continue;
        }
        // Conversion, callbacks and the hand-over run outside the lock: the event and frame threads never wait for them.
        pairInHandOver_ = true;
        lock.unlock();
        deliverFrame(*pair);
        pair->frame.reset();
        lock.lock();
    }
}

int KelvraCamera::startRecording(std::string dir, std::string name, STREAM_TYPE type)
{
    // Not while a stop runs on another thread: it ends the recordings once the streams stopped.
    std::unique_lock control(controlMutex_, std::defer_lock);
    if (!lockControl(control)) {
        log(Error, __LINE__, "The camera is stopping: start the recording once it stopped.");
        return -1;
    }
    if (!inited_ || !decoder_) {
        log(Error, __LINE__, "Camera is not inited, or was lost: open it again.");
        return -1;
    }
    {
        std::lock_guard lock(calibrationMutex_);
        if (calibrationValid_) {
            const std::string path = dir + "/" + name + ".json";
            if (!paramToJsonFile(calibration_, path)) {
                Logger::Instance().log_(Error, kUnit, __LINE__, "Cannot write the calibration file %s.", path.c_str());
            }
        }
    }
    // The event ring's drops reach the recording as the stamps of the buffers the event loop hands over.
    auto startEvents = [&] { return eventRecorder_.start(dir + "/" + name + ".raw", fileInfo_); };
    switch (type) {
    case STREAM_EVENTS:
        return startEvents();
    case STREAM_FRAMES:
        return videoRecorder_.start(dir, name);
    default:
        if (videoRecorder_.start(dir, name) != 0) {
            log(Info, __LINE__, "Start Recording APS Stream Failed.");
            return -1;
        }
        if (startEvents() != 0) {
            log(Info, __LINE__, "Start Recording DVS Stream Failed.");
            return -1;
        }
        return 0;
    }
}

int KelvraCamera::stopRecording(STREAM_TYPE type)
{
    // The frames end first: then no frame joins the video while the raw file is finished, so the
    // first frame's time the raw file names before it closes is final.
    if (type == STREAM_FRAMES || type == STREAM_FUSION) {
        videoRecorder_.stop();
    }
    if (type == STREAM_EVENTS || type == STREAM_FUSION) {
        eventRecorder_.stop();
    }
    return 0;
}

bool KelvraCamera::readCalibrationParam(CalibratorParameters& parameters)
{
    if (!interface_) {
        return false;
    }
    std::vector<uint8_t> bytes;
    CalibratorParameters read = parameters;
    if (!interface_->readCalibrationData(bytes) || !jsonDataToParam(bytes, read)) {
        return false;
    }
    parameters = read;
    std::lock_guard lock(calibrationMutex_);
    calibration_ = read;
    calibrationValid_ = true;
    return true;
}

bool KelvraCamera::writeCalibrationFile(std::string path)
{
    return interface_ && interface_->writeCalibrationFile(path);
}

bool KelvraCamera::readTextRegister(const char* reg, const char* failure, const char* success, std::string& text)
{
    if (!frameRegisters_) {
        return false;
    }
    std::vector<uint8_t> block(kRegisterBlock, 0);
    int result = -1;
    try {
        result = frameRegisters_->readRegisterWithControlTransfer(reg, block.data(), kRegisterBlock);
    } catch (const std::exception&) {
        result = -1; // a device that cannot answer
    }
    if (result != 0) {
        log(Error, __LINE__, failure);
        return false;
    }
    text.assign(block.begin(), std::find(block.begin(), block.end(), uint8_t{0}));
    Logger::Instance().log_(Info, kUnit, __LINE__, success, text.c_str());
    return true;
}

bool KelvraCamera::getFirmwareVersion(std::string& version)
{
    return readTextRegister("firmware_version", "Failed to get firmware version.", "Firmware version: %s", version);
}

bool KelvraCamera::getSerialNumber(std::string& serial)
{
    return readTextRegister("usb_serialnumber", "Failed to get Serial number.", "Serial number: %s", serial);
}

bool KelvraCamera::setSerialNumber(std::string serial)
{
    if (!frameRegisters_) {
        return false;
    }
    if (serial.size() >= kRegisterBlock) {
        log(Error, __LINE__, "Serial number length must less than 64.");
        return false;
    }
    std::vector<uint8_t> block(kRegisterBlock, 0);
    std::memcpy(block.data(), serial.data(), serial.size());
    int result = -1;
    try {
        result = frameRegisters_->writeRegisterDataWithControlTransfer("usb_serialnumber", block.data(), kRegisterBlock);
    } catch (const std::exception&) {
        result = -1;
    }
    if (result != 0) {
        log(Error, __LINE__, "Failed to set Serial number.");
        return false;
    }
    Logger::Instance().log_(Info, kUnit, __LINE__, "Set Serial number: %s", serial.c_str());
    return true;
}

} // namespace tavrion
