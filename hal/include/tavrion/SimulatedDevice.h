#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tavrion/CameraDescription.h"
#include "tavrion/DeviceClock.h"
#include "tavrion/DeviceLink.h"
#include "tavrion/StreamSource.h"
#include "tavrion/TransportBackend.h"
#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion::sim {

class SensorRegisterView;

enum class DeviceKind {
    UsbEvent,
    Ethernet,
    UsbFusion,
};

// What the device answers to discovery, byte for byte as given (tests put malformed texts here).
struct DeviceIdentity : DeviceAnswer {
    DeviceIdentity() { firmwareVersion = "1.0.0"; }
};

// What the synthetic scene emits.
struct SceneSettings {
    u64 eventRate = 2'000'000; // events per second
    u64 seed = 1;
    u64 triggerPeriodUs = 100'000; // one rising and one falling edge per period; 0: none
    std::string rawRecordingPath; // non-empty: stream this recording instead of the scene
};

// Ground truth of what the device handed to the host.
struct StreamTruth {
    EmissionTruth emitted;
    u64 handOvers = 0;
    u64 ringDrops = 0;
    u64 ringPeak = 0; // the most buffers the host's ring held right after a hand-over
    // Streaming time passed over without data because the producer fell behind (MaxStretchUs).
    u64 skips = 0;
    u64 skippedUs = 0;
};

// When a buffer was handed over, the device time its data reach, and the device-time range of the
// events it carries (for a source that does not track times: the range its stretch covered).
struct HandOver {
    std::chrono::steady_clock::time_point when;
    u64 deviceTime = 0;
    u64 firstTime = 0;
    u64 lastTime = 0;
    size_t ringFill = 0; // buffers the ring held right after this one went in
    bool joined = false; // its data joined the buffer before it, which the host had not taken yet
};

// One simulated camera. Tests hold it to unplug it, change its scene and inject faults;
// the interfaces that discovery's factories create hold it too.
class TAVRION_HAL_EXPORT SimulatedDevice : public DeviceLink {
public:
    static constexpr u32 EventEndpoint = 0x52;
    static constexpr size_t MaxHandOverTimes = 1 << 20;
    // The most device time one step of the producer covers.
    static constexpr u64 MaxStretchUs = 20'000;
    // Streaming gate: "ro/time_base_ctrl" bit 0 set and "ro/ro_ctrl" at 0.
    static constexpr u32 TimeBaseControl = 0x9008;
    static constexpr u32 ReadoutControl = 0x9028;
    // Camera-level register outside the sensor tables; bit 0: trigger input enabled (the IMX636
    // cameras' TriggerIn tool writes it; the GenX320's enables its triggers in the sensor).
    static constexpr u32 TriggerInControl = 0x00FF0000;

    SimulatedDevice(DeviceKind kind, DeviceIdentity identity);
    ~SimulatedDevice() override;

    // DeviceLink.
    bool isPresent() const override { return isPlugged() && !isRemoved(); }
    std::shared_ptr<SimulatedRegisterFile> registerFile() const override { return registers_; }
    void initialise() override;
    void attachStream(u32 endpoint, std::shared_ptr<BufferRing> ring) override;
    void detachStream(u32 endpoint, const std::shared_ptr<BufferRing>& ring) override;
    void setEventStream(bool on) override { ethStream_ = on; }
    bool updateFirmware(const std::string& path, u32 value) override;
    bool eventStreamOn() const { return ethStream_.load(); }

    // The sensor's size, by its ids: 320 x 320 for 0x04B5:0xFFFF, else 1280 x 720.
    u16 width() const { return width_; }
    u16 height() const { return height_; }
    // Whether the registers (and for Ethernet, the stream switch) let the sensor stream now.
    bool sensorStreams() const;

    // The data source; by default the synthetic scene of scene(). Set it while nothing streams.
    void setSource(std::shared_ptr<StreamSource> source);

    // Ground truth. With capture on, every byte handed to the host is kept.
    StreamTruth truth() const;
    // The first MaxHandOverTimes hand-overs made while the log was on.
    std::vector<HandOver> handOvers() const;
    // Off by default, as the capture is: a device left streaming keeps no log beyond its ring.
    void setHandOverLog(bool on);
    void setCapture(bool on);
    // Room for this many captured bytes, so that a long capture never stalls the producer on a regrowth.
    void reserveCapture(size_t bytes);
    std::vector<u8> capturedBytes() const;
    bool isStreaming() const;

    SimulatedDevice(const SimulatedDevice&) = delete;
    SimulatedDevice& operator=(const SimulatedDevice&) = delete;

    DeviceKind kind() const { return kind_; }
    virtual DeviceIdentity identity() const;
    const DeviceClock& clock() const { return clock_; }

    // Plug state. A removed device never comes back.
    void unplug();
    void replug();
    bool isPlugged() const { return plugged_.load(); }
    void markRemoved();
    bool isRemoved() const { return removed_.load(); }
    // Network settings of an Ethernet camera, checked by the caller (EthInterface::ethCameraForceIP);
    // false and unchanged while the device is not present.
    bool forceIp(u32 ip, u32 mask, u32 gateway);

    void setScene(const SceneSettings& scene);
    SceneSettings scene() const;

    // Fault switches.
    void setCreateFails(bool on) { createFails_ = on; }
    bool createFails() const { return createFails_.load(); }
    void setInitFails(bool on) { initFails_ = on; }
    bool initFails() const { return initFails_.load(); }
    void setSilent(bool on) { silent_ = on; }
    bool isSilent() const { return silent_.load(); }
    void setFirmwareUpdateFails(bool on) { firmwareUpdateFails_ = on; }
    bool firmwareUpdateFails() const { return firmwareUpdateFails_.load(); }

    // Counters.
    void countInterfaceCreated() { ++interfacesCreated_; }
    u64 interfacesCreated() const { return interfacesCreated_.load(); }
    void countFirmwareUpdate() { ++firmwareUpdates_; }
    u64 firmwareUpdates() const { return firmwareUpdates_.load(); }

private:
    void producerLoop();
    // Ends the producer thread; unlocks `lock` (on streamMutex_) before the join.
    void stopProducer(std::unique_lock<std::mutex>& lock);
    // Hands `staging`, the data of device time (fromUs, toUs], to the host in buffers.
    void handOver(BufferRing& ring, std::vector<u8>& staging, u64 fromUs, u64 toUs,
                  const std::vector<TimeMark>* marks);
    SensorOutputState sampleOutputState();
    std::shared_ptr<StreamSource> currentSource();
    std::shared_ptr<StreamSource> makeDefaultSource() const;

    const DeviceKind kind_;
    const DeviceClock clock_;
    u16 width_ = 1280;
    u16 height_ = 720;
    std::shared_ptr<SimulatedRegisterFile> registers_;
    std::unique_ptr<SensorRegisterView> view_; // producer thread only
    std::atomic<bool> ethStream_{false};

    std::mutex controlMutex_; // serialises attach and detach
    // Streaming: guarded by streamMutex_.
    mutable std::mutex streamMutex_;
    std::condition_variable streamWake_;
    std::shared_ptr<BufferRing> ring_;
    size_t bufferBytes_ = 131072;
    bool producerStop_ = false;
    std::thread producer_;
    std::shared_ptr<StreamSource> source_;
    bool sourceSetByCaller_ = false;

    mutable std::mutex truthMutex_;
    StreamTruth truth_;
    std::vector<HandOver> handOverLog_;
    bool logHandOvers_ = false;
    bool capture_ = false;
    std::vector<u8> captured_;

    mutable std::mutex mutex_;
    DeviceIdentity identity_;
    SceneSettings scene_;
    std::atomic<bool> plugged_{true};
    std::atomic<bool> removed_{false};
    std::atomic<bool> createFails_{false};
    std::atomic<bool> initFails_{false};
    std::atomic<bool> silent_{false};
    std::atomic<bool> firmwareUpdateFails_{false};
    std::atomic<u64> interfacesCreated_{0};
    std::atomic<u64> firmwareUpdates_{0};
};

} // namespace tavrion::sim
