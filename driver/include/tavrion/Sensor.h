#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavrion/DataTransfer.h"
#include "tavrion/EventStream.h"
#include "tavrion/Interface.h"
#include "tavrion/RegisterOperation.h"
#include "tavrion/Types.h"
#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// One image sensor of a camera, from power-on to streaming and back. It never talks to a register
// controller itself: its owner gives it callbacks that perform the register operations.
class TAVRION_DRIVER_EXPORT Sensor {
public:
    using WriteRegisterCallback = std::function<void(const std::string& reg, uint32_t value)>;
    using WriteRegisterFieldCallback =
        std::function<void(const std::string& reg, const std::string& field, uint32_t value)>;
    using ApplySequenceCallback = std::function<void(const std::vector<RegisterOperation>&)>;

    Sensor();
    Sensor(const Sensor&) = delete;
    Sensor& operator=(const Sensor&) = delete;

    virtual int init(std::shared_ptr<Interface> interface) = 0;
    virtual int start() = 0;
    virtual int stop() = 0;
    virtual ~Sensor();

    void setApplyRegisterOperationSequenceCallback(ApplySequenceCallback fn);
    void setWriteRegisterCallback(WriteRegisterCallback fn);
    void setWriteRegisterFieldCallback(WriteRegisterFieldCallback fn);

    // One bounded wait on the stream; the buffer when the wait reports one. `arrived`, when given,
    // receives when the buffer came in, if the stream knows (unchanged otherwise); `droppedBefore`
    // the stream's dropped-bytes total when it was queued (EventStream::getLatestBuffer).
    std::optional<std::shared_ptr<std::vector<uint8_t>>> getNextBuffer(std::chrono::steady_clock::time_point* arrived = nullptr,
                                                                       u64* droppedBefore = nullptr);

    // The stream of the last init (null before it), and whether an init succeeded.
    EventStream* getEventStream() const { return eventStream_.get(); }
    bool isInited() const { return inited_; }

protected:
    // One field write of a setting routine, and the wait that follows it.
    struct FieldStep {
        const char* reg;
        const char* field;
        u32 value;
        std::chrono::microseconds waitAfter{0};
    };

    static constexpr DataTransferParameters EventDataStream{2, 131072, 20, 0x52};

    // A new stream over a new data transfer; the previous stream goes.
    void createEventStream(std::shared_ptr<Interface> interface, const DataTransferParameters& parameters);
    // Writes the steps through the field callback; without one logs "<sensor> init failed! No write
    // register callback provided!" from `file` and writes nothing.
    void writeFieldSteps(const char* file, int line, const char* sensor, std::initializer_list<FieldStep> steps);
    // Logs "<sensor> init failed! No sequence callback provided!" from `file` when there is no
    // apply-sequence callback.
    bool haveSequenceCallback(const char* file, int line, const char* sensor);
    // The event sensors' common init: a new event-data stream, then (with a sequence callback) the
    // scripts in order and the setting routines; logs "<sensor> init success!" and returns 0.
    int initEventSensor(const char* file, int line, const char* sensor, std::shared_ptr<Interface> interface,
                        std::initializer_list<const std::vector<RegisterOperation>*> scripts,
                        const std::function<void()>& settings);
    // The temperature-sensor start-up that both event sensors share.
    void writeTemperatureInit(const char* file, int line, const char* sensor);
    // Sleeps until the steady clock has advanced by `duration`.
    static void waitFor(std::chrono::microseconds duration);

    std::unique_ptr<EventStream> eventStream_;
    WriteRegisterCallback writeRegisterCallback_;
    WriteRegisterFieldCallback writeRegisterFieldCallback_;
    ApplySequenceCallback applySequenceCallback_;
    bool inited_ = false;
};

} // namespace tavrion
