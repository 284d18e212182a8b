/*
 * Declares the combined event-and-frame camera that callers use: the stream kinds, the exposure
 * window a frame is given, and the abstract camera whose pure virtual members each concrete camera
 * supplies. The description and the tool map live in the base itself, beside the non-virtual
 * members that read them. Callers stream, batch, record and calibrate through the virtual members;
 * the friends reach the protected init.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tavrion/ApsFrame.h"
#include "tavrion/CalibratorParameters.h"
#include "tavrion/CameraDescription.h"
#include "tavrion/CameraTool.h"
#include "tavrion/Event2D.h"
#include "tavrion/EventTriggerIn.h"
#include "tavrion/ToolInfo.h"
#include "tavrion/ToolType.h"
#include "tavrion/TrStatisticInfo.h"
#include "tavrion/tavriondriver_export.h"

namespace tavrion {

class DvsCameraManager;
struct FusionCameraHook;

// The streams of the combined camera; also the viewer's view modes.
enum STREAM_TYPE {
    // The values are fixed at 0, 1 and 2, so a stored or passed number keeps naming the same
    // stream.
    STREAM_EVENTS = 0,
    STREAM_FRAMES = 1,
    STREAM_FUSION = 2,
};

// The time window, in microseconds on the event sensor's clock, that the camera assigns to one frame.
struct ExposureWindow {
    // Both bounds default to zero, so a default-built window covers no time.
    uint64_t start = 0;
    uint64_t end = 0;

    // Defaulted equality compares start and then end, so two windows are equal only when both
    // bounds match.
    friend bool operator==(const ExposureWindow&, const ExposureWindow&) = default;
};

// The combined event-and-frame camera as callers see it. Every combined camera is created as a
// std::shared_ptr of its concrete class, whose control block runs the concrete destructor.
class TAVRION_DRIVER_EXPORT FusionCamera {
public:
    explicit FusionCamera(CameraDescription description);
    FusionCamera(const FusionCamera&);
    FusionCamera(FusionCamera&&) noexcept;
    FusionCamera& operator=(const FusionCamera&);
    FusionCamera& operator=(FusionCamera&&) noexcept;
    ~FusionCamera();

    virtual bool isConnected() = 0;
    virtual uint32_t addEventsStreamHandleCallback(std::function<void(Event2D*, Event2D*)> fn) = 0;
    virtual bool removeEventsStreamHandleCallback(uint32_t id) = 0;
    virtual uint32_t addApsFrameCallback(std::function<void(ApsFrame)> fn) = 0;
    virtual bool removeApsFrameCallback(uint32_t id) = 0;
    virtual uint32_t addSyncSignalCallback(std::function<void(EventTriggerIn)> fn) = 0;
    virtual bool removeSyncSignalCallback(uint32_t id) = 0;
    virtual bool getNextBatch(std::vector<Event2D>& batch) = 0;
    virtual void setBatchEventsNum(uint64_t eventsNum) = 0;
    virtual void setBatchEventsTime(uint64_t eventsTime) = 0;
    // Start, stop and recording act on the stream kind given; width and height are also asked per
    // stream kind.
    virtual int start(STREAM_TYPE type) = 0;
    virtual int stop(STREAM_TYPE type) = 0;
    virtual int destroy() = 0;
    virtual int startRecording(std::string dir, std::string name, STREAM_TYPE type) = 0;
    virtual int stopRecording(STREAM_TYPE type) = 0;
    virtual uint16_t getWidth(STREAM_TYPE type) = 0;
    virtual uint16_t getHeight(STREAM_TYPE type) = 0;
    // The only virtual member here that is not pure, so a concrete camera need not override it.
    virtual void setStatisticInfoCallback(std::function<void(TrStatisticInfo)> fn);
    virtual bool writeCalibrationFile(std::string path) = 0;
    virtual bool readCalibrationParam(CalibratorParameters& parameters) = 0;
    virtual bool getFirmwareVersion(std::string& version) = 0;

    CameraDescription getDescription();
    std::vector<ToolInfo> getAllToolsInfo();
    std::shared_ptr<CameraTool> getTool(ToolType type);
    std::shared_ptr<CameraTool> getTool(std::string name);
    ToolInfo getToolInfo(ToolType type);
    bool exportCameraConfigParams(std::string path);
    bool loadCameraConfigParams(std::string path);

protected:
    friend class DvsCameraManager;
    friend struct FusionCameraHook;
struct FusionCameraHook;
    // Protected and pure virtual: callers cannot run it, while the friend manager and hook can.
    virtual int init() = 0;

    CameraDescription description_;
    // Keyed by ToolType, so the map holds at most one tool of each type.
    std::map<ToolType, std::shared_ptr<CameraTool>> tools_;
};

} // namespace tavrion
