/*
 * Holds the callbacks a sensor driver uses to reach its registers, and the event stream it reads
 * buffers from. The setters store callbacks that the init helpers call later. initEventSensor
 * builds the stream, runs each register script through the sequence callback, then runs the
 * caller's settings, and only then marks the sensor inited. getNextBuffer blocks on the stream
 * until a buffer arrives, then returns it with its arrival time and drop count. Init failures are
 * logged with the caller's file, line and sensor name.
 */
#include "tavrion/Sensor.h"

#include <thread>
#include <utility>

#include "tavrion/Logger.h"

namespace tavrion {

using namespace std::chrono_literals;

Sensor::Sensor() = default;
Sensor::~Sensor() = default;

void Sensor::setApplyRegisterOperationSequenceCallback(ApplySequenceCallback fn)
{
    applySequenceCallback_ = std::move(fn);
}

void Sensor::setWriteRegisterCallback(WriteRegisterCallback fn)
{
    writeRegisterCallback_ = std::move(fn);
}

void Sensor::setWriteRegisterFieldCallback(WriteRegisterFieldCallback fn)
{
    writeRegisterFieldCallback_ = std::move(fn);
}

std::optional<std::shared_ptr<std::vector<uint8_t>>> Sensor::getNextBuffer(std::chrono::steady_clock::time_point* arrived,
                                                                           u64* droppedBefore)
{
    // Returns empty when no stream has been created, or when waiting reports zero or a negative
    // count. The out-parameters are not written on this path.
    if (!eventStream_ || eventStream_->waitNextBuffer() <= 0) {
        return std::nullopt;
    }
    return eventStream_->getLatestBuffer(arrived, droppedBefore);
}

void Sensor::createEventStream(std::shared_ptr<Interface> interface, const DataTransferParameters& p)
{
    // Replaces any earlier stream; the assignment destroys the old one.
    auto transfer = createDataTransferUniquePtr(std::move(interface), p.mode, p.bufferBytes, p.bufferCount, p.endpoint);
    eventStream_ = std::make_unique<EventStream>(std::move(transfer));
}

void Sensor::writeFieldSteps(const char* file, int line, const char* sensor, std::initializer_list<FieldStep> steps)
{
    if (!writeRegisterFieldCallback_) {
        Logger::Instance().log_(Error, file, line, "%s init failed! No write register callback provided!", sensor);
        return;
    }
    // Steps run in list order, and a step with a zero wait goes straight on to the next write.
    for (const FieldStep& step : steps) {
        writeRegisterFieldCallback_(step.reg, step.field, step.value);
        if (step.waitAfter > 0us) {
            waitFor(step.waitAfter);
        }
    }
}

bool Sensor::haveSequenceCallback(const char* file, int line, const char* sensor)
{
    if (applySequenceCallback_) {
        return true;
    }
    Logger::Instance().log_(Error, file, line, "%s init failed! No sequence callback provided!", sensor);
    return false;
}

int Sensor::initEventSensor(const char* file, int line, const char* sensor, std::shared_ptr<Interface> interface,
                            std::initializer_list<const std::vector<RegisterOperation>*> scripts,
                            const std::function<void()>& settings)
{
    // The stream is built before the callback check, so it exists even when -1 is returned and
    // inited_ stays false.
    createEventStream(std::move(interface), EventDataStream);
    if (!haveSequenceCallback(file, line, sensor)) {
        return -1;
    }
    for (const auto* script : scripts) {
        applySequenceCallback_(*script);
    }
    // settings runs after every script, so it can override fields the scripts wrote.
    settings();
    inited_ = true;
    Logger::Instance().log_(Info, file, line, "%s init success!", sensor);
    return 0;
}

void Sensor::writeTemperatureInit(const char* file, int line, const char* sensor)
{
    // Two steps wait 100 microseconds after their write; the last step writes 0 to a field an
    // earlier step set to 1.
    writeFieldSteps(file, line, sensor,
                    {{"adc_control", "adc_en", 1},
                     {"adc_control", "adc_clk_en", 1},
                     {"adc_misc_ctrl", "adc_buf_cal_en", 1, 100us},
                     {"temp_ctrl", "temp_buf_en", 1},
                     {"temp_ctrl", "temp_buf_cal_en", 1, 100us},
                     {"adc_control", "adc_clk_en", 0}});
}

void Sensor::waitFor(std::chrono::microseconds duration)
{
    // The deadline is rechecked after each sleep, so the wait ends only once the steady clock has
    // passed it, whatever the wall clock does.
    const auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_until(until);
    }
}

} // namespace tavrion
