#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
struct DvsCameraTestAccess;

// One event camera as every caller sees it. Cameras come from DvsCameraManager as shared pointers
// of their model class; any operation may be called from any thread.
class TAVRION_DRIVER_EXPORT DvsCamera {
public:
    explicit DvsCamera(CameraDescription description);
    DvsCamera(const DvsCamera&);
    DvsCamera(DvsCamera&&) noexcept;
    DvsCamera& operator=(const DvsCamera&);
    DvsCamera& operator=(DvsCamera&&) noexcept;
    ~DvsCamera();

    // How the camera's recordings went. The counters run from the camera's making, so a caller
    // compares them with what they were when its recording started.
    struct RecordingStatus {
        bool known = false;  // false: this camera does not tell (every other field is then 0)
        bool saving = false; // a stopped cached recording is still being written
        uint64_t droppedBytes = 0; // never reached a file (the disk too far behind)
        uint64_t failedBytes = 0;  // handed to a file whose write or close failed
        // Recordings written to the end, and what the last of them lacks (its own stretch only):
        // a caller whose recording is among them need not compare the running counters.
        uint64_t finishedRecordings = 0;
        uint64_t lastRecordingLostBytes = 0;
    };

    virtual bool isConnected() = 0;
    virtual uint32_t addEventsStreamHandleCallback(std::function<void(Event2D*, Event2D*)> fn) = 0;
    virtual bool removeEventsStreamHandleCallback(uint32_t id) = 0;
    virtual uint32_t addTriggerInCallback(std::function<void(EventTriggerIn)> fn) = 0;
    virtual bool removeTriggerInCallback(uint32_t id) = 0;
    virtual bool getNextBatch(std::vector<Event2D>& batch) = 0;
    virtual void setBatchEventsNum(uint64_t eventsNum) = 0;
    virtual void setBatchEventsTime(uint64_t eventsTime) = 0;
    virtual int start() = 0;
    virtual int stop() = 0;
    virtual int startRecording(std::string path) = 0;
    virtual void setFileCacheTime(uint16_t count, std::string dir);
    virtual int stopRecording() = 0;
    virtual RecordingStatus getRecordingStatus();
    virtual uint16_t getWidth() = 0;
    virtual uint16_t getHeight() = 0;
    virtual void setStatisticInfoCallback(std::function<void(TrStatisticInfo)> fn);
    virtual bool updateCameraFirmware(std::string path, uint32_t value);

    CameraDescription getDescription();
    std::vector<ToolInfo> getAllToolsInfo();
    std::shared_ptr<CameraTool> getTool(ToolType type);
    std::shared_ptr<CameraTool> getTool(std::string name);
    ToolInfo getToolInfo(ToolType type);
    bool exportCameraConfigParams(std::string path);
    bool loadCameraConfigParams(std::string path);

protected:
    CameraDescription description;
    std::map<ToolType, std::shared_ptr<CameraTool>> tools;

private:
    friend class DvsCameraManager;
    friend struct DvsCameraTestAccess;

    virtual int init() = 0;
};

} // namespace tavrion
