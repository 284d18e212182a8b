/*
 * Drives a 320 by 320 event sensor through the shared event-sensor helpers. init hands them the
 * genx320 stop and init sequences together with a setup lambda that configures temperature, the
 * mirror, LIFO and the time base. start starts the event stream. stop stops it. Each register
 * change is written as named field steps.
 */
#include "tavrion/Genx320Sensor.h"

#include <utility>

#include "tavrion/Logger.h"
#include "tavrion/RegisterOperationSequences.h"

namespace tavrion {

using namespace std::chrono_literals;

namespace {
constexpr const char* Name = "Genx320Sensor";
}

Genx320Sensor::Genx320Sensor() : width_(320), height_(320) {}

int Genx320Sensor::init(std::shared_ptr<Interface> interface)
{
    return initEventSensor(__FILE__, __LINE__, Name, std::move(interface), {&genx320StopSequence, &genx320InitSequence},
                           [this] {
                               // Order matters here: the mirror is enabled and 1 ms passes before
                               // LIFO is turned on.
                               temperatureInit();
                               controlIphMirror(true);
                               waitFor(1ms);
                               controlLifo(true, true, true);
                               timeBaseConfig(false, true);
                           });
}

int Genx320Sensor::start()
{
    if (!inited_) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Please initialize the Genx320Sensor first!");
        return -1;
    }
    // The stream is started before the callback check, so a -1 here leaves it running.
    eventStream_->start();
    return haveSequenceCallback(__FILE__, __LINE__, Name) ? 0 : -1;
}

int Genx320Sensor::stop()
{
    // Without the callback, stop returns before the stream is stopped.
    if (!haveSequenceCallback(__FILE__, __LINE__, Name)) {
        return -1;
    }
    if (eventStream_) {
        eventStream_->stop();
    }
    return 0;
}

void Genx320Sensor::temperatureInit()
{
    writeTemperatureInit(__FILE__, __LINE__, Name);
}

void Genx320Sensor::controlIphMirror(bool on)
{
    writeFieldSteps(__FILE__, __LINE__, Name, {{"iph_mirr_ctrl", "iph_mirr_en", on, 20us}});
}

// Only enable is used here; the output and count flags are ignored, unlike
// Imx6x6Sensor::controlLifo.
void Genx320Sensor::controlLifo(bool enable, bool, bool)
{
    writeFieldSteps(__FILE__, __LINE__, Name, {{"lifo_ctrl", "lifo_en", enable}});
}

void Genx320Sensor::timeBaseConfig(bool external, bool master)
{
    // As init calls it (external false, master true), this writes time_base_mode 0, external_mode
    // 1, external_mode_enable 0, us_counter_max 100, th_every_64us_en 1, and no pad field.
    writeFieldSteps(__FILE__, __LINE__, Name,
                    {{"ro/time_base_ctrl", "time_base_mode", external},
                     {"ro/time_base_ctrl", "external_mode", master},
                     {"ro/time_base_ctrl", "external_mode_enable", external},
                     {"ro/time_base_ctrl", "us_counter_max", 100},
                     {"ro/time_base_ctrl", "th_every_64us_en", 1}});
    // pad_sync takes 0xC for master, 0xF otherwise.
    if (external) {
        // This map has no "dig_pad2_ctrl": the controller would refuse it. The camera never asks for it.
        writeFieldSteps(__FILE__, __LINE__, Name, {{"dig_pad2_ctrl", "pad_sync", master ? 0xCu : 0xFu}});
    }
}

} // namespace tavrion
