/*
 * Drives an event sensor through the shared event-sensor helpers and the imx636 register
 * sequences. init passes the stop sequence and both init sequences along with a setup lambda.
 * start starts the stream and then applies the start sequence. stop applies the stop sequence, and
 * a scope guard stops the stream even when that sequence throws. start and stop both return -1
 * when the sequence callback is missing.
 */
#include "tavrion/Imx6x6Sensor.h"

#include <utility>

#include "tavrion/Logger.h"
#include "tavrion/RegisterOperationSequences.h"

namespace tavrion {

using namespace std::chrono_literals;

namespace {
constexpr const char* Name = "Imx6x6Sensor";
}

int Imx6x6Sensor::init(std::shared_ptr<Interface> interface)
{
    return initEventSensor(__FILE__, __LINE__, Name, std::move(interface),
                           {&imx636StopSequence, &imx636InitSequenceA, &imx636InitSequenceB}, [this] {
                               // Setup runs temperature first, then the mirror, a 1 ms wait, LIFO
                               // with output and counting on, and finally an internal time base as
                               // master.
                               temperatureInit();
                               controlIphMirror(true);
                               waitFor(1ms);
                               controlLifo(true, true, true);
                               timeBaseConfig(false, true);
                           });
}

int Imx6x6Sensor::start()
{
    if (!inited_) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Please initialize the Imx6x6Sensor first!");
        return -1;
    }
    eventStream_->start();
    if (!haveSequenceCallback(__FILE__, __LINE__, Name)) {
        return -1; // the stream stays started: a sensor that inited always has the callback
    }
    applySequenceCallback_(imx636StartSequence);
    return 0;
}

int Imx6x6Sensor::stop()
{
    // Returning here, before the guard exists, leaves the stream untouched.
    if (!haveSequenceCallback(__FILE__, __LINE__, Name)) {
        return -1;
    }
    // The stream stops whatever the script does: on a device that is gone the script throws, and a
    // stream left started would fill its ring with stale data until the next start.
    struct StreamStop {
        EventStream* stream;
        // Runs on a normal return and while unwinding; a null stream, before init created one, is
        // skipped.
        ~StreamStop()
        {
            if (stream) {
                stream->stop();
            }
        }
    } streamStop{eventStream_.get()};
    applySequenceCallback_(imx636StopSequence);
    return 0;
}

void Imx6x6Sensor::temperatureInit()
{
    writeTemperatureInit(__FILE__, __LINE__, Name);
}

void Imx6x6Sensor::controlIphMirror(bool on)
{
    writeFieldSteps(__FILE__, __LINE__, Name,
                    {{"iph_mirr_ctrl", "iph_mirr_en", on, 20us}, {"iph_mirr_ctrl", "iph_mirr_amp_en", on, 20us}});
}

void Imx6x6Sensor::controlLifo(bool enable, bool outputEnable, bool countEnable)
{
    // Disabling writes the count and output flags with the given values first and clears lifo_en
    // last.
    if (!enable) {
        writeFieldSteps(__FILE__, __LINE__, Name,
                        {{"lifo_ctrl", "lifo_cnt_en", countEnable},
                         {"lifo_ctrl", "lifo_out_en", outputEnable, 1ms},
                         {"lifo_ctrl", "lifo_en", 0}});
        return;
    }
    if (outputEnable) {
        // Enabling runs in the opposite order to disabling: lifo_en, then lifo_out_en, then
        // lifo_cnt_en.
        writeFieldSteps(__FILE__, __LINE__, Name,
                        {{"lifo_ctrl", "lifo_en", 1, 1ms},
                         {"lifo_ctrl", "lifo_out_en", 1, 1ms},
                         {"lifo_ctrl", "lifo_cnt_en", countEnable}});
    } else {
        // Without output, lifo_out_en is not written at all and keeps its earlier value.
        writeFieldSteps(__FILE__, __LINE__, Name, {{"lifo_ctrl", "lifo_en", 1}, {"lifo_ctrl", "lifo_cnt_en", countEnable}});
    }
}

void Imx6x6Sensor::timeBaseConfig(bool external, bool master)
{
    // Matches Genx320Sensor, except that it writes 100 into Reserved_10_4 in place of
    // us_counter_max and has no th_every_64us_en.
    writeFieldSteps(__FILE__, __LINE__, Name,
                    {{"ro/time_base_ctrl", "time_base_mode", external},
                     {"ro/time_base_ctrl", "external_mode", master},
                     {"ro/time_base_ctrl", "external_mode_enable", external},
                     {"ro/time_base_ctrl", "Reserved_10_4", 100}});
    if (external) {
        // pad_sync takes 0xC for master, 0xF otherwise.
        writeFieldSteps(__FILE__, __LINE__, Name, {{"dig_pad2_ctrl", "pad_sync", master ? 0xCu : 0xFu}});
    }
}

} // namespace tavrion
