/*
 * Simulates a combined frame-and-event USB camera on top of SimulatedDevice. Serial and firmware
 * text live in fixed-size control blocks of the register file, and a FusionTiming shared with the
 * scene source decides when each frame is due. Attaching a ring on the frame endpoint starts a
 * thread that takes due frames from the timing, may hold them back in a simulated stall, and
 * passes each to deliverFrame, which paints the calibrated bar and a stamp into a pooled picture
 * and pushes it. Each frame that reaches deliverFrame is logged in a bounded truth list, and
 * control frames set two switches that together turn the event stream on.
 */
#include "tavrion/SimulatedFusionDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "FusionSceneSource.h"
#include "FusionTiming.h"
#include "tavrion/CtrlFrame.h"
#include "tavrion/FusionFrameStamp.h"
#include "tavrion/JsonUtils.h"
#include "tavrion/RegisterTables.h"
#include "tavrion/SimulatedRegisterFile.h"

namespace tavrion::sim {

namespace {

// Copies the text into a zero-filled block of ControlBlockSize bytes, cutting it at the block's
// size; text that fills the block leaves no terminating zero, so blockText then returns the whole
// block.
std::vector<u8> textBlock(const std::string& text)
{
    std::vector<u8> block(SimulatedRegisterFile::ControlBlockSize, 0);
    std::memcpy(block.data(), text.data(), std::min(text.size(), block.size()));
    return block;
}

std::string blockText(const std::vector<u8>& block)
{
    // Ends at the first zero byte, or at the block's end when there is none; anything after the
    // first zero is ignored.
    const auto end = std::find(block.begin(), block.end(), u8{0});
    return std::string(block.begin(), end);
}

// The event-to-frame entry "1" of a calibration document; scale 3 when there is none to read.
EventToFrameMatrix barMatrixOf(std::vector<u8> bytes)
{
    CalibratorParameters calibration;
    // A document that does not parse yields the default matrix, the same as having no calibration.
    if (!jsonDataToParam(bytes, calibration)) {
        return FusionFramePainter::DefaultMatrix;
    }
    const auto entry = calibration.affine_matrix.find("1");
    // The entry must exist, hold exactly six values (the count copied into the matrix below) and
    // all of them must be finite, so paintBar never receives NaN or infinity.
    if (entry == calibration.affine_matrix.end() || entry->second.data.size() != 6 ||
        !std::all_of(entry->second.data.begin(), entry->second.data.end(), [](double v) { return std::isfinite(v); })) {
        return FusionFramePainter::DefaultMatrix;
    }
    EventToFrameMatrix matrix;
    std::copy(entry->second.data.begin(), entry->second.data.end(), matrix.begin());
    return matrix;
}

} // namespace

// painter_ is given both the frame size and the device's own width and height, and timing_ reads
// the same register file the control blocks below are written to.
SimulatedFusionDevice::SimulatedFusionDevice(DeviceIdentity identity)
    : SimulatedDevice(DeviceKind::UsbFusion, identity), timing_(std::make_shared<FusionTiming>(registerFile())),
      painter_(FrameWidth, FrameHeight, width(), height())
{
    auto file = registerFile();
    // Reset values load first, so the serial and firmware written next take precedence over any
    // reset value at those blocks.
    file->loadControlResetValues(apsCtrlRegisterMap, apsCtrlRegisterMapSize);
    file->pokeControl(SerialBlock, textBlock(identity.serial));
    // An empty firmware string, or one equal to a default-constructed identity's, counts as not
    // given, and DefaultFirmware is written instead.
    const bool defaultText = identity.firmwareVersion.empty() || identity.firmwareVersion == DeviceIdentity{}.firmwareVersion;
    file->pokeControl(FirmwareBlock, textBlock(defaultText ? DefaultFirmware : identity.firmwareVersion));
    // The scene source is handed the same timing_ the delivery thread reads, so rate and drop
    // settings made through this device reach both.
    setSource(std::make_shared<FusionSceneSource>(scene(), timing_));
}

SimulatedFusionDevice::~SimulatedFusionDevice()
{
    // The frame thread runs frameLoop on this object, so it is stopped and joined here before any
    // member is destroyed.
    std::unique_lock lock(frameMutex_);
    stopFrameThread(lock);
}

DeviceIdentity SimulatedFusionDevice::identity() const
{
    // Serial and firmware are read back from the register blocks rather than kept as fields, so
    // later register writes and setFirmwareVersion show up here, and an over-long serial comes
    // back cut to the block size.
    DeviceIdentity id = SimulatedDevice::identity();
    id.serial = blockText(registerFile()->peekControl(SerialBlock));
    id.firmwareVersion = blockText(registerFile()->peekControl(FirmwareBlock));
    return id;
}

std::string SimulatedFusionDevice::serialRegister() const
{
    return blockText(registerFile()->peekControl(SerialBlock));
}

void SimulatedFusionDevice::setFirmwareVersion(const std::string& text)
{
    registerFile()->pokeControl(FirmwareBlock, textBlock(text));
}

void SimulatedFusionDevice::setFusionScene(const SceneSettings& scene)
{
    setScene(scene);
    setSource(std::make_shared<FusionSceneSource>(scene, timing_));
}

void SimulatedFusionDevice::setFrameRate(double framesPerSecond)
{
    timing_->setFrameRate(framesPerSecond);
}

double SimulatedFusionDevice::frameRate() const
{
    return timing_->frameRate();
}

u64 SimulatedFusionDevice::framePeriodUs() const
{
    return timing_->periodUs();
}

void SimulatedFusionDevice::attachStream(u32 endpoint, std::shared_ptr<BufferRing> ring)
{
    // Only FrameEndpoint is handled here; every other endpoint goes to the base device.
    if (endpoint != FrameEndpoint) {
        SimulatedDevice::attachStream(endpoint, std::move(ring));
        return;
    }
    // A null ring is ignored and leaves any attached ring in place.
    if (!ring) {
        return;
    }
    std::lock_guard lock(frameMutex_);
    if (!frameThread_.joinable() && frameBuffers_.empty()) {
        // Painted before the schedule starts: painting 12 MB in the delivery path made the first
        // frame arrive long after its edge, later than the device promises.
        frameBuffers_.push_back(std::make_shared<FusionFramePainter::Picture>(painter_.basePicture()));
    }
    // A second attach replaces the ring of a running thread, which copies frameRing_ afresh at the
    // start of each pass.
    frameRing_ = std::move(ring);
    timing_->setFrameStreamAttached(true);
    // frameStop_ is cleared before the thread starts, so a stop left over from an earlier detach
    // does not end the new loop at once.
    if (!frameThread_.joinable()) {
        frameStop_ = false;
        frameThread_ = std::thread([this] { frameLoop(); });
    }
}

void SimulatedFusionDevice::detachStream(u32 endpoint, const std::shared_ptr<BufferRing>& ring)
{
    if (endpoint != FrameEndpoint) {
        SimulatedDevice::detachStream(endpoint, ring);
        return;
    }
    std::unique_lock lock(frameMutex_);
    // A detach for a ring other than the attached one does nothing, so a stale detach cannot stop
    // delivery to a newer ring.
    if (frameRing_ != ring) {
        return;
    }
    frameRing_.reset();
    timing_->setFrameStreamAttached(false);
    stopFrameThread(lock);
}

// The caller must hold frameMutex_ in lock, which is released on return. The join happens unlocked
// because frameLoop retakes frameMutex_ on every pass and would otherwise never finish. Moving the
// thread out leaves frameThread_ not joinable, so a second stop (the destructor after a detach)
// finds nothing to join and the next attach starts a fresh thread.
void SimulatedFusionDevice::stopFrameThread(std::unique_lock<std::mutex>& lock)
{
    frameStop_ = true;
    std::thread thread = std::move(frameThread_);
    lock.unlock();
    frameWake_.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
}

// Each pass copies the ring under the lock, then works unlocked: it takes every frame due by now,
// delivers or holds it, releases held frames once a stall ends, and sleeps until the next
// delivery, the stall's end or 2 ms at most.
void SimulatedFusionDevice::frameLoop()
{
    std::vector<FusionFrameDue> held; // frames a stall holds back
    std::optional<u64> stallEndUs;
    std::unique_lock lock(frameMutex_);
    while (!frameStop_) {
        auto ring = frameRing_;
        lock.unlock();
        const u64 now = clock().nowUs();
        while (auto due = timing_->takeDueFrame(now)) {
            const double stall = stallPeriods_.load();
            // A stall starts only when none is running, stalls are enabled and the due frame's
            // counter is a multiple of StallEvery.
            if (!stallEndUs && stall > 0 && due->counter % StallEvery == 0) {
                static constexpr double lengths[] = {1.0, 0.6, 0.85, 0.35};
                // Example: with stallPeriods_ at 2 and a 33,333 µs period, the first stall runs 2
                // × 1.0 periods and ends 66,666 µs after that frame's delivery time; the next ones
                // use 0.6, 0.85 and 0.35, then the cycle repeats.
                const double periods = stall * lengths[stalls_++ % std::size(lengths)];
                stallEndUs = due->deliveryUs + static_cast<u64>(periods * static_cast<double>(framePeriodUs()));
            }
            // While a stall runs, every due frame, the one that started it included, is held
            // instead of delivered.
            if (stallEndUs) {
                held.push_back(*due);
            } else if (ring) {
                deliverFrame(*ring, due->counter, due->edgeUs, due->deliveryUs);
            }
        }
        if (stallEndUs && now >= *stallEndUs) {
            // Measured from the stall's end, not from each frame's turn: a burst waits one period in
            // all, so that a host slower than the frames cannot hold the device ever further back.
            const u64 roomUntil = *stallEndUs + framePeriodUs();
            // Held frames go out in counter order, each stamped with the time it is actually
            // pushed; without a ring they are discarded with no record.
            for (const auto& due : held) {
                if (ring) {
                    deliverFrame(*ring, due.counter, due.edgeUs, clock().nowUs(), roomUntil);
                }
            }
            held.clear();
            stallEndUs.reset();
        }
        auto wait = std::chrono::microseconds(2000);
        if (auto next = timing_->nextDeliveryUs(); next && *next > now) {
            wait = std::min(wait, std::chrono::microseconds(*next - now));
        }
        if (stallEndUs && *stallEndUs > now) {
            wait = std::min(wait, std::chrono::microseconds(*stallEndUs - now));
        }
        lock.lock();
        // The predicate makes a stop signalled between the unlock and this wait end the loop
        // instead of being missed.
        frameWake_.wait_for(lock, wait, [this] { return frameStop_; });
    }
}

// roomUntilUs is set only for frames released after a stall: it exempts them from planned drops,
// moves the overdue test's deadline, and lets the push wait for room in the ring.
void SimulatedFusionDevice::deliverFrame(BufferRing& ring, u64 counter, u64 edgeUs, u64 deliveryUs,
                                         std::optional<u64> roomUntilUs)
{
    FrameRecord record{counter, edgeUs, deliveryUs, 0, false};
    // takeFrameDrop is consulted only for on-time frames, so a planned drop is never spent on a
    // frame released from a stall.
    const bool dropped = !roomUntilUs && timing_->takeFrameDrop();
    // Frames the device would not send are still logged, with zero bytes and not taken, so the log
    // accounts for each counter that reaches this point.
    if (dropped || timing_->framesOff() || !isPresent() || isSilent() || !ring.isStarted()) {
        std::lock_guard truth(frameTruthMutex_);
        frameTruth_.push_back(record);
        return;
    }
    // A process too busy to run this thread on time (a loaded host, a sanitizer) falls behind the
    // device's clock: a frame overdue by a period that the ring cannot take is dropped without
    // the cost of drawing it, so that the device catches up instead of delivering ever later.
    if (clock().nowUs() > roomUntilUs.value_or(deliveryUs) + framePeriodUs() && ring.dropWhenFull()) {
        // Logged with a full size but not taken, which sets it apart from a frame that was never
        // sent.
        record.bytes = FrameBytes;
        std::lock_guard truth(frameTruthMutex_);
        frameTruth_.push_back(record);
        return;
    }
    size_t bytes = FrameBytes;
    {
        std::lock_guard truth(frameTruthMutex_);
        // A size set by setNextFrameSize applies to one painted frame only; frames that return
        // earlier leave it pending for the next one.
        if (nextFrameSize_) {
            bytes = *nextFrameSize_;
            nextFrameSize_.reset();
        }
    }
    auto picture = framePicture();
    // The matrix is read under calibrationMutex_ on every frame, so a new calibration takes effect
    // on the next frame.
    painter_.paintBar(*picture, barMatrix(), edgeUs);
    writeFusionFrameStamp(picture->nv12.data(), FrameWidth, FrameHeight, {counter, edgeUs});
    // Shares the picture's ownership: the picture is free again when the host lets go of its pixels.
    std::shared_ptr<std::vector<u8>> buffer(picture, &picture->nv12);
    // The odd-sized buffer is filled with 128 and takes the first bytes of the picture: 100 bytes
    // gives the picture's first 100 bytes, and more than FrameBytes gives the whole picture
    // followed by 128s. It does not alias the picture, which is free again at once.
    if (bytes != FrameBytes) {
        auto odd = std::make_shared<std::vector<u8>>(bytes, 128);
        std::memcpy(odd->data(), buffer->data(), std::min(bytes, buffer->size()));
        buffer = std::move(odd);
    }
    record.bytes = bytes;
    if (roomUntilUs) {
        // The host reads again after its stall: a frame waits for the one before it to be taken.
        while (ring.isStarted() && ring.size() >= ring.capacity() && clock().nowUs() < *roomUntilUs) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        // For a released frame the log keeps the real push time rather than the scheduled delivery
        // time.
        record.deliveryUs = clock().nowUs();
    }
    record.taken = ring.push(std::move(buffer)) == BufferRing::Push::Taken;
    std::lock_guard truth(frameTruthMutex_);
    // Once the log reaches MaxFrameRecords the oldest half is erased in one step, keeping the
    // recent half and spreading the erase cost over many frames.
    if (frameTruth_.size() >= MaxFrameRecords) {
        frameTruth_.erase(frameTruth_.begin(), frameTruth_.begin() + MaxFrameRecords / 2);
    }
    frameTruth_.push_back(record);
}

// A picture whose use count is one is held only by the pool, so no pushed buffer still points into
// it. When every picture is in use, the first one is copied (its old bar and stamp are painted
// over); the copy joins the pool until MaxFrameBuffers, and past that it lives only as long as the
// host holds it.
std::shared_ptr<FusionFramePainter::Picture> SimulatedFusionDevice::framePicture()
{
    // A frame the host has let go of is reused: only its bar and stamp change, so delivery costs little.
    for (const auto& buffer : frameBuffers_) {
        if (buffer.use_count() == 1) {
            return buffer;
        }
    }
    if (frameBuffers_.empty()) {
        frameBuffers_.push_back(std::make_shared<FusionFramePainter::Picture>(painter_.basePicture()));
        return frameBuffers_.back();
    }
    auto copy = std::make_shared<FusionFramePainter::Picture>(*frameBuffers_.front());
    if (frameBuffers_.size() < MaxFrameBuffers) {
        frameBuffers_.push_back(copy);
    }
    return copy;
}

void SimulatedFusionDevice::transferFrame(CtrlFrame& frame)
{
    if (transferThrows_) {
        throw std::runtime_error("Simulated control frame failure");
    }
    // The frame is logged before it is checked, so controlFrames() also lists frames that were
    // then rejected.
    ControlFrameRecord record{frame.get_property(), {}};
    for (size_t i = 0; i < frame.payloadWordCount(); ++i) {
        record.words.push_back(frame.payloadWord(i));
    }
    bool on = false;
    {
        std::lock_guard lock(controlFramesMutex_);
        controlFrames_.push_back(record);
        const bool known = record.command == EventSwitchFirst || record.command == EventSwitchSecond;
        if (!known) {
            throw std::runtime_error("Unknown control frame");
        }
        // The payload must be exactly two words, the first 0 and the second 0 or 1.
        if (record.words.size() != 2 || record.words[0] != 0 || record.words[1] > 1) {
            throw std::invalid_argument("Control frame with an unknown payload");
        }
        (record.command == EventSwitchFirst ? switchFirst_ : switchSecond_) = record.words[1] == 1;
        // Events flow only while both switches are on; setEventStream is called after the lock is
        // released, on each accepted frame even when nothing changed.
        on = switchFirst_ && switchSecond_;
    }
    setEventStream(on);
}

std::vector<SimulatedFusionDevice::ControlFrameRecord> SimulatedFusionDevice::controlFrames() const
{
    std::lock_guard lock(controlFramesMutex_);
    return controlFrames_;
}

bool SimulatedFusionDevice::eventOutputSwitchedOn() const
{
    std::lock_guard lock(controlFramesMutex_);
    return switchFirst_ && switchSecond_;
}

void SimulatedFusionDevice::storeCalibration(std::optional<std::vector<u8>> bytes)
{
    std::lock_guard lock(calibrationMutex_);
    // Read once here, not per frame.
    barMatrix_ = bytes ? barMatrixOf(*bytes) : FusionFramePainter::DefaultMatrix;
    calibration_ = std::move(bytes);
}

EventToFrameMatrix SimulatedFusionDevice::barMatrix() const
{
    std::lock_guard lock(calibrationMutex_);
    return barMatrix_;
}

bool SimulatedFusionDevice::readCalibrationData(std::vector<u8>& data)
{
    std::lock_guard lock(calibrationMutex_);
    if (!calibration_) {
        return false;
    }
    data = *calibration_;
    return true;
}

bool SimulatedFusionDevice::writeCalibrationFile(const std::string& path)
{
    // Reads in 64 KiB chunks and returns false as soon as the total passes MaxCalibrationBytes,
    // leaving the stored calibration unchanged; an empty file stores an empty but present
    // calibration.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::vector<u8> bytes;
    char chunk[65536];
    // At end of file read fails while gcount still reports the bytes of the last partial chunk, so
    // that chunk is kept too.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
        if (bytes.size() > MaxCalibrationBytes) {
            return false;
        }
    }
    // bad() tells a read error apart from the normal end of file.
    if (in.bad()) {
        return false;
    }
    storeCalibration(std::move(bytes));
    return true;
}

bool SimulatedFusionDevice::refusesControlRead(u32 address) const
{
    // Only reads of the shutter block fail, and only while exposureReadFails_ is set.
    return exposureReadFails_ && address == ShutterBlock;
}

void SimulatedFusionDevice::setCalibrationData(std::vector<u8> bytes)
{
    storeCalibration(std::move(bytes));
}

void SimulatedFusionDevice::clearCalibrationData()
{
    storeCalibration(std::nullopt);
}

std::optional<std::vector<u8>> SimulatedFusionDevice::calibrationData() const
{
    std::lock_guard lock(calibrationMutex_);
    return calibration_;
}

void SimulatedFusionDevice::setNextFrameSize(size_t bytes)
{
    std::lock_guard lock(frameTruthMutex_);
    nextFrameSize_ = bytes;
}

void SimulatedFusionDevice::dropFrames(unsigned count)
{
    timing_->dropFrames(count);
}

void SimulatedFusionDevice::setFrameStalls(double maxPeriods)
{
    // NaN and infinity turn stalls off; other values are clamped to 0–4 periods, so 7 becomes 4
    // and -1 becomes 0.
    stallPeriods_ = std::isfinite(maxPeriods) ? std::clamp(maxPeriods, 0.0, 4.0) : 0.0;
}

void SimulatedFusionDevice::dropRisingEdges(unsigned count)
{
    timing_->dropRisingEdges(count);
}

void SimulatedFusionDevice::setEdgesOff(bool off)
{
    timing_->setEdgesOff(off);
}

void SimulatedFusionDevice::setFramesOff(bool off)
{
    timing_->setFramesOff(off);
}

std::vector<SimulatedFusionDevice::FrameRecord> SimulatedFusionDevice::frames() const
{
    std::lock_guard lock(frameTruthMutex_);
    return frameTruth_;
}

u64 SimulatedFusionDevice::framesTaken() const
{
    std::lock_guard lock(frameTruthMutex_);
    // Counts only records still in the bounded log, so after trimming it can be lower than the
    // number of frames ever taken.
    return static_cast<u64>(std::count_if(frameTruth_.begin(), frameTruth_.end(), [](const FrameRecord& r) { return r.taken; }));
}

} // namespace tavrion::sim
