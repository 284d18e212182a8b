#pragma once

#include "tavrion/Sensor.h"

namespace tavrion {

// The IMX415 frame sensor of the combined camera (3840 x 2160, NV12). It needs a write-register
// callback; without one its operations raise std::bad_function_call.
class TAVRION_DRIVER_EXPORT Imx415Sensor : public Sensor {
public:
    Imx415Sensor();

    int init(std::shared_ptr<Interface> interface) override;
    int start() override;
    int stop() override;

    uint32_t getWidth() const { return width_; }
    uint32_t getHeight() const { return height_; }

private:
    uint32_t width_;
    uint32_t height_;
};

} // namespace tavrion
