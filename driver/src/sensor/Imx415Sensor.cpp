/*
 * Drives a 3840 by 2160 frame sensor: init sizes its stream buffers for one NV12 frame with
 * aps_ctrl at 0, start starts the stream and sets aps_ctrl to 1, and stop undoes both.
 */
#include "tavrion/Imx415Sensor.h"

#include <utility>

#include "tavrion/Logger.h"

namespace tavrion {

Imx415Sensor::Imx415Sensor() : width_(3840), height_(2160) {}

int Imx415Sensor::init(std::shared_ptr<Interface> interface)
{
    // One NV12 frame per buffer.
    const auto frameBytes = static_cast<u32>(static_cast<u64>(width_) * height_ * 3 / 2);
    // 3840 × 2160 × 3 / 2 = 12,441,600 bytes, worked out in 64 bits before narrowing to u32.
    createEventStream(std::move(interface), {2, frameBytes, 1, 0x53});
    inited_ = true;
    writeRegisterCallback_("aps_ctrl", 0);
    Logger::Instance().log_(Info, __FILE__, __LINE__, "Imx415Sensor init success!");
    return 0;
}

int Imx415Sensor::start()
{
    if (!inited_) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Please initialize the Imx415Sensor first!");
        return -1;
    }
    eventStream_->start();
    writeRegisterCallback_("aps_ctrl", 1);
    return 0;
}

int Imx415Sensor::stop()
{
    // Before init, stop does nothing yet still returns 0.
    if (inited_) {
        eventStream_->stop();
        writeRegisterCallback_("aps_ctrl", 0);
    }
    return 0;
}

} // namespace tavrion
