#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tavrion/FusionFramePainter.h"
#include "tavrion/SimulatedDevice.h"
#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion::sim {

class FusionTiming;

// The simulated combined camera: an IMX636 event sensor and an IMX415 frame sensor on one clock.
//
// Events leave on endpoint 0x52 as EVT 3.0 words of the synthetic scene with every byte pair
// swapped, and only while both event switches (vendor control frames) are on and the IMX636
// registers let the sensor stream. Frames leave on endpoint 0x53, one NV12 frame of FrameBytes per
// frame period while "aps_ctrl" is 1 and the host reads them; each carries its counter and the
// time of its rising edge (FusionFrameStamp.h), and shows the scene's bar as it stands at that edge,
// placed by the event-to-frame matrix of the calibration stored at that moment (scale 3 when the
// store holds no calibration with a six-value entry "1"). The trigger input (gated by TriggerIn "enable")
// carries per frame a rising edge (1) at the end of the exposure that "exposure_time" sets, then a
// falling (0) and a sync edge (2); each start of the frame output begins with one priming rising edge.
class TAVRION_HAL_EXPORT SimulatedFusionDevice : public SimulatedDevice {
public:
    static constexpr u16 VendorId = 0x2207;
    static constexpr u16 ProductId = 0x0006;
    static constexpr u32 FrameEndpoint = 0x53;
    static constexpr u32 EventSwitchFirst = 0x40010010;
    static constexpr u32 EventSwitchSecond = 0x40010200;
    static constexpr int FrameWidth = 3840;
    static constexpr int FrameHeight = 2160;
    static constexpr size_t FrameBytes = 3840u * 2160u * 3u / 2u;
    // Control-transfer blocks of the frame-sensor table.
    static constexpr u32 ApsControlBlock = 0x5000;
    static constexpr u32 ShutterBlock = 0x5002;
    static constexpr u32 FirmwareBlock = 0x6000;
    static constexpr u32 SerialBlock = 0x6001;
    static constexpr u32 ResetBlock = 0x6002;
    static constexpr const char* DefaultFirmware = "Kelvra_V1.7.2";
    static constexpr size_t MaxCalibrationBytes = 16u << 20;
    // The frame records kept (a long run keeps the newer half).
    static constexpr size_t MaxFrameRecords = 1u << 16;

    struct ControlFrameRecord {
        u32 command = 0;
        std::vector<u32> words;
        friend bool operator==(const ControlFrameRecord&, const ControlFrameRecord&) = default;
    };
    struct FrameRecord {
        u64 counter = 0;
        u64 edgeUs = 0;
        u64 deliveryUs = 0;
        size_t bytes = 0;
        bool taken = false; // the host's ring accepted it
    };

    // The identity's serial goes into the "usb_serialnumber" register; its firmware text, when it
    // is not the record's default, into "firmware_version".
    explicit SimulatedFusionDevice(DeviceIdentity identity);
    ~SimulatedFusionDevice() override;

    // The serial and the firmware text as the registers hold them now.
    DeviceIdentity identity() const override;
    void attachStream(u32 endpoint, std::shared_ptr<BufferRing> ring) override;
    void detachStream(u32 endpoint, const std::shared_ptr<BufferRing>& ring) override;
    void transferFrame(CtrlFrame& frame) override;
    bool readCalibrationData(std::vector<u8>& data) override;
    bool writeCalibrationFile(const std::string& path) override;
    bool refusesControlRead(u32 address) const override;

    // The scene of the event sensor; set it while nothing streams.
    void setFusionScene(const SceneSettings& scene);
    void setFrameRate(double framesPerSecond);
    double frameRate() const;
    u64 framePeriodUs() const;
    // Up to 64 bytes; exactly 64 leave no 0 byte in the register.
    void setFirmwareVersion(const std::string& text);
    std::string serialRegister() const;

    std::vector<ControlFrameRecord> controlFrames() const;
    bool eventOutputSwitchedOn() const;

    // Calibration store: absent by default. The frames follow what it holds from the next frame on.
    void setCalibrationData(std::vector<u8> bytes);
    void clearCalibrationData();
    std::optional<std::vector<u8>> calibrationData() const;

    // Fault switches.
    void setTransferFrameThrows(bool on) { transferThrows_ = on; }
    void setExposureReadFails(bool on) { exposureReadFails_ = on; }
    // The next frame has this many bytes instead of FrameBytes (once).
    void setNextFrameSize(size_t bytes);
    // The next `count` frames due while no stall holds them back are lost by the device.
    void dropFrames(unsigned count);
    // A host under load: every StallEvery-th frame begins a stall during which frames are held back,
    // by up to `maxPeriods` frame periods (the lengths cycle through a few fractions of it), and the
    // frames held are then handed over together, each as soon as the host's ring has room within a
    // frame period after the stall (the device's buffer); one still without room then is dropped
    // as a full ring drops it. A host slower than the frames thus loses frames, never falls behind
    // the device. 0 = off.
    void setFrameStalls(double maxPeriods);
    static constexpr u64 StallEvery = 4;
    void dropRisingEdges(unsigned count);
    void setEdgesOff(bool off);
    void setFramesOff(bool off);

    // Ground truth of the frame endpoint.
    std::vector<FrameRecord> frames() const;
    u64 framesTaken() const;

private:
    void frameLoop();
    // `roomUntilUs`: a frame held by a stall waits for room in the ring until then (device time)
    // rather than being dropped.
    void deliverFrame(BufferRing& ring, u64 counter, u64 edgeUs, u64 deliveryUs,
                      std::optional<u64> roomUntilUs = std::nullopt);
    void stopFrameThread(std::unique_lock<std::mutex>& lock);
    std::shared_ptr<FusionFramePainter::Picture> framePicture();
    void storeCalibration(std::optional<std::vector<u8>> bytes);
    EventToFrameMatrix barMatrix() const;

    std::shared_ptr<FusionTiming> timing_;

    mutable std::mutex controlFramesMutex_;
    std::vector<ControlFrameRecord> controlFrames_;
    bool switchFirst_ = false;
    bool switchSecond_ = false;

    mutable std::mutex calibrationMutex_;
    std::optional<std::vector<u8>> calibration_;
    EventToFrameMatrix barMatrix_ = FusionFramePainter::DefaultMatrix; // read from calibration_

    std::mutex frameMutex_;
    std::condition_variable frameWake_;
    std::shared_ptr<BufferRing> frameRing_;
    bool frameStop_ = false;
    std::thread frameThread_;

    mutable std::mutex frameTruthMutex_;
    std::vector<FrameRecord> frameTruth_;
    std::optional<size_t> nextFrameSize_;
    // Frame thread (and attachStream before it starts): the pictures it hands out and reuses once
    // the host has let go of them.
    static constexpr size_t MaxFrameBuffers = 4;
    const FusionFramePainter painter_;
    std::vector<std::shared_ptr<FusionFramePainter::Picture>> frameBuffers_;

    std::atomic<double> stallPeriods_{0.0};
    u64 stalls_ = 0; // frame thread

    std::atomic<bool> transferThrows_{false};
    std::atomic<bool> exposureReadFails_{false};
};

} // namespace tavrion::sim
