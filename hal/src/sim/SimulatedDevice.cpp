/*
 * A simulated camera: its register file, identity, scene, event source and a producer thread.
 * attachStream on the event endpoint creates a default source if none is set and starts
 * producerLoop. That loop wakes every millisecond and, while the sensor registers allow streaming,
 * asks the source for the bytes of the elapsed time. It adds them to truth_, and handOver splits
 * them into buffers pushed into the ring. detachStream and the destructor stop and join the
 * thread. mutex_ guards identity and scene, streamMutex_ the ring, source and stop flag,
 * truthMutex_ the counters, log and capture, and controlMutex_ serialises attach and detach.
 */
#include "tavrion/SimulatedDevice.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>

#include "RawRecordingSource.h"
#include "SceneSource.h"
#include "SensorRegisterView.h"
#include "tavrion/Ipv4Text.h"
#include "tavrion/Logger.h"
#include "tavrion/RegisterTables.h"
#include "tavrion/SimulatedRegisterFile.h"

namespace tavrion::sim {

StreamSource::~StreamSource() = default;

namespace {

bool isGenx320(const DeviceIdentity& id)
{
    // Only this identity, and only with the UsbEvent kind, gets the 320 by 320 size and the
    // genx320 register map; any other device keeps the default size and the imx636 map.
    return id.vendorId == 0x04B5 && id.productId == 0xFFFF;
}

} // namespace

SimulatedDevice::SimulatedDevice(DeviceKind kind, DeviceIdentity identity) : kind_(kind), identity_(std::move(identity))
{
    if (isGenx320(identity_) && kind_ == DeviceKind::UsbEvent) {
        width_ = 320;
        height_ = 320;
        registers_ = std::make_shared<SimulatedRegisterFile>(genx320RegisterMap, genx320RegisterMapSize);
    } else {
        registers_ = std::make_shared<SimulatedRegisterFile>(imx636RegisterMap, imx636RegisterMapSize);
    }
}

SimulatedDevice::~SimulatedDevice()
{
    // The thread must be joined before members go away, since producerLoop uses this object.
    std::unique_lock<std::mutex> lock(streamMutex_);
    stopProducer(lock);
}

void SimulatedDevice::stopProducer(std::unique_lock<std::mutex>& lock)
{
    // Unlocks before joining, since producerLoop retakes streamMutex_ each turn. Moving the thread
    // out leaves producer_ unjoinable, so a later attach starts a fresh one.
    producerStop_ = true;
    std::thread producer = std::move(producer_);
    lock.unlock();
    streamWake_.notify_all();
    if (producer.joinable()) {
        producer.join();
    }
}

DeviceIdentity SimulatedDevice::identity() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return identity_;
}

void SimulatedDevice::unplug()
{
    plugged_ = false;
}

void SimulatedDevice::replug()
{
    plugged_ = true;
}

void SimulatedDevice::markRemoved()
{
    removed_ = true;
}

void SimulatedDevice::initialise()
{
    // Fault switch: initialisation throws while it is set.
    if (initFails_) {
        throw std::runtime_error("Simulated device refused its initialisation");
    }
}

bool SimulatedDevice::forceIp(u32 ip, u32 mask, u32 gateway)
{
    // A device that is not present refuses the new address and keeps its identity.
    if (!isPresent()) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    identity_.cameraIp = formatDottedIpv4(ip);
    identity_.subnetMask = formatDottedIpv4(mask);
    identity_.gateway = formatDottedIpv4(gateway);
    return true;
}

bool SimulatedDevice::updateFirmware(const std::string&, u32)
{
    // A refused update leaves firmwareUpdates_ unchanged.
    if (firmwareUpdateFails_ || !isPresent()) {
        return false;
    }
    ++firmwareUpdates_;
    return true;
}

void SimulatedDevice::setScene(const SceneSettings& scene)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        scene_ = scene;
    }
    std::lock_guard<std::mutex> lock(streamMutex_);
    if (!sourceSetByCaller_) {
        // A source set by the caller survives a scene change. The default one is dropped and
        // rebuilt by the next attachStream.
        source_.reset(); // the next stream builds it from the new scene
    }
}

std::shared_ptr<StreamSource> SimulatedDevice::makeDefaultSource() const
{
    const SceneSettings settings = scene();
    // A raw recording path takes precedence over the synthetic scene.
    if (!settings.rawRecordingPath.empty()) {
        return std::make_shared<RawRecordingSource>(settings.rawRecordingPath);
    }
    return std::make_shared<SceneSource>(settings);
}

SceneSettings SimulatedDevice::scene() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return scene_;
}

bool SimulatedDevice::sensorStreams() const
{
    std::lock_guard lock(registers_->mutex());
    // The sensor streams only with bit 0 of TimeBaseControl set and ReadoutControl at 0.
    const bool gate = (registers_->peek(TimeBaseControl) & 1u) != 0 && registers_->peek(ReadoutControl) == 0;
    // Ethernet cameras and the combined camera also need their stream switched on.
    return gate && (kind_ == DeviceKind::UsbEvent || ethStream_.load());
}

SensorOutputState SimulatedDevice::sampleOutputState()
{
    SensorOutputState state;
    state.width = width_;
    state.height = height_;
    // Built on first use; a width of 320 selects the genx320 bindings.
    if (!view_) {
        view_ = std::make_unique<SensorRegisterView>(width_ == 320, width_, height_);
    }
    // The register lock is held across sample, as SensorRegisterView requires.
    std::lock_guard lock(registers_->mutex());
    view_->sample(*registers_, state);
    return state;
}

void SimulatedDevice::setSource(std::shared_ptr<StreamSource> source)
{
    std::lock_guard<std::mutex> lock(streamMutex_);
    source_ = std::move(source);
    // Setting null hands the choice back to the default source.
    sourceSetByCaller_ = source_ != nullptr;
}

std::shared_ptr<StreamSource> SimulatedDevice::currentSource()
{
    std::lock_guard<std::mutex> lock(streamMutex_);
    return source_;
}

void SimulatedDevice::attachStream(u32 endpoint, std::shared_ptr<BufferRing> ring)
{
    // Other endpoints and a null ring are ignored.
    if (endpoint != EventEndpoint || !ring) {
        return;
    }
    // Control lock before stream lock, the same order as in detachStream.
    std::lock_guard<std::mutex> control(controlMutex_);
    std::lock_guard<std::mutex> lock(streamMutex_);
    ring_ = std::move(ring);
    if (!source_) {
        source_ = makeDefaultSource();
    }
    // Buffer size is rounded down to an even number of bytes, at least 2, so buffers hold whole
    // 16-bit words: 4097 gives 4096 and 1 gives 2.
    bufferBytes_ = std::max<size_t>(2, ring_->bufferBytes() & ~size_t{1});
    // A second attach only swaps the ring and leaves the running thread in place.
    if (!producer_.joinable()) {
        producerStop_ = false;
        producer_ = std::thread([this] { producerLoop(); });
    }
}

void SimulatedDevice::detachStream(u32 endpoint, const std::shared_ptr<BufferRing>& ring)
{
    if (endpoint != EventEndpoint) {
        return;
    }
    std::lock_guard<std::mutex> control(controlMutex_);
    std::unique_lock<std::mutex> lock(streamMutex_);
    // Detaching a ring that is no longer the current one does nothing.
    if (ring_ != ring) {
        return;
    }
    ring_.reset();
    stopProducer(lock);
}

bool SimulatedDevice::isStreaming() const
{
    std::lock_guard<std::mutex> lock(streamMutex_);
    return ring_ != nullptr;
}

void SimulatedDevice::producerLoop()
{
    std::vector<u8> staging;
    EmissionTruth emitted;
    // The first stretch covers the time since the thread started.
    u64 last = clock_.nowUs();
    std::unique_lock<std::mutex> lock(streamMutex_);
    while (!producerStop_) {
        // A transfer completes at the latest after 1 ms, partly filled or not, so low rates flow too.
        streamWake_.wait_for(lock, std::chrono::milliseconds(1), [this] { return producerStop_; });
        if (producerStop_) {
            break;
        }
        // Copies taken under the lock let produce and handOver run without streamMutex_, so
        // setSource and detach are not blocked meanwhile.
        auto ring = ring_;
        auto source = source_;
        lock.unlock();
        const u64 now = clock_.nowUs();
        // A device that fell behind (a slow or busy host) skips ahead instead of piling up work:
        // the skipped time passes without events, as in a sensor that dropped them.
        u64 skipped = 0;
        // Example: with now at last + MaxStretchUs + 300, skipped is 300 and the stretch is cut to
        // MaxStretchUs.
        if (now > last + MaxStretchUs) {
            skipped = now - MaxStretchUs - last;
            last = now - MaxStretchUs;
        }
        if (now > last) {
            // When any condition fails, last still moves to now below, so that time passes with no
            // events.
            if (source && ring && ring->isStarted() && isPresent() && !isSilent() && sensorStreams()) {
                // Counts are per stretch and are folded into the totals below.
                emitted = {};
                source->produce(last, now, sampleOutputState(), staging, emitted);
                {
                    std::lock_guard<std::mutex> truthLock(truthMutex_);
                    if (skipped > 0) {
                        ++truth_.skips;
                        truth_.skippedUs += skipped;
                    }
                    auto& total = truth_.emitted;
                    if (emitted.events + emitted.triggers > 0) {
                        // The first timestamp comes from the first stretch that held any event or
                        // trigger.
                        if (total.events + total.triggers == 0) {
                            total.firstTimestamp = emitted.firstTimestamp;
                        }
                        total.lastTimestamp = emitted.lastTimestamp;
                    }
                    total.events += emitted.events;
                    total.triggers += emitted.triggers;
                    // Bytes are counted before the hand-over, including any the ring then refuses.
                    total.bytes += staging.size();
                }
                handOver(*ring, staging, last, now, source->lastTimeMarks());
            }
            last = now;
        }
        lock.lock();
    }
}

void SimulatedDevice::handOver(BufferRing& ring, std::vector<u8>& staging, u64 fromUs, u64 toUs,
                               const std::vector<TimeMark>* marks)
{
    size_t offset = 0;
    size_t mark = 0; // the first mark not before this buffer's start
    // Carried across buffers, so a buffer with no mark of its own starts at the last mark before
    // it.
    u64 timeAtOffset = fromUs + 1;
    while (offset < staging.size()) {
        const size_t size = std::min(bufferBytes_, staging.size() - offset);
        // The event times this buffer carries, from the source's marks where it has them.
        u64 firstTime = fromUs + 1;
        // Without marks, each buffer is dated with the whole stretch (fromUs, toUs].
        u64 lastTime = toUs;
        if (marks && !marks->empty()) {
            // The last mark at or before the buffer's start gives its first time; marks inside the
            // buffer give its last time. Example: marks at 0 (time 100) and 5000 (time 200) with
            // 4096-byte buffers date the first buffer 100 to 100 and the second 100 to 200.
            while (mark < marks->size() && (*marks)[mark].offset <= offset) {
                timeAtOffset = (*marks)[mark].time;
                ++mark;
            }
            firstTime = timeAtOffset;
            lastTime = firstTime;
            for (size_t k = mark; k < marks->size() && (*marks)[k].offset < offset + size; ++k) {
                lastTime = (*marks)[k].time;
            }
        }
        // Each buffer gets its own copy, so staging can be cleared and reused.
        auto buffer = std::make_shared<std::vector<u8>>(staging.begin() + static_cast<std::ptrdiff_t>(offset),
                                                        staging.begin() + static_cast<std::ptrdiff_t>(offset + size));
        size_t fill = 0;
        bool joined = false;
        // Dated before it goes in: once in, the host may have it decoded before this thread goes on.
        const auto when = std::chrono::steady_clock::now();
        // A host that has not yet taken the last partly filled buffer finds these data in it too,
        // so that a slow moment at low rates costs buffers of the ring only as bytes fill them.
        const BufferRing::Push result = ring.pushJoining(buffer, &fill, &joined);
        std::lock_guard<std::mutex> truthLock(truthMutex_);
        if (result == BufferRing::Push::Taken) {
            ++truth_.handOvers;
            truth_.ringPeak = std::max<u64>(truth_.ringPeak, fill);
            // The log stops growing at MaxHandOverTimes entries.
            if (logHandOvers_ && handOverLog_.size() < MaxHandOverTimes) {
                handOverLog_.push_back({when, toUs, firstTime, lastTime, fill, joined});
            }
            if (capture_) {
                // From the staging copy: the host may already be changing the buffer it took (in place).
                const auto from = staging.begin() + static_cast<std::ptrdiff_t>(offset);
                captured_.insert(captured_.end(), from, from + static_cast<std::ptrdiff_t>(size));
            }
        } else if (result == BufferRing::Push::Full) {
            ++truth_.ringDrops; // a stopped ring refuses too, but that is the stream's end, not a loss
        }
        offset += size;
    }
    // Emptied for the next stretch; a cleared vector keeps its capacity.
    staging.clear();
}

StreamTruth SimulatedDevice::truth() const
{
    std::lock_guard<std::mutex> lock(truthMutex_);
    return truth_;
}

std::vector<HandOver> SimulatedDevice::handOvers() const
{
    std::lock_guard<std::mutex> lock(truthMutex_);
    return handOverLog_;
}

void SimulatedDevice::setHandOverLog(bool on)
{
    std::lock_guard<std::mutex> lock(truthMutex_);
    logHandOvers_ = on;
}

void SimulatedDevice::setCapture(bool on)
{
    std::lock_guard<std::mutex> lock(truthMutex_);
    capture_ = on;
}

void SimulatedDevice::reserveCapture(size_t bytes)
{
    std::lock_guard<std::mutex> lock(truthMutex_);
    captured_.reserve(bytes);
}

std::vector<u8> SimulatedDevice::capturedBytes() const
{
    std::lock_guard<std::mutex> lock(truthMutex_);
    return captured_;
}

} // namespace tavrion::sim
