#pragma once

#include "tavrion/Sensor.h"

namespace tavrion {

// The IMX636-family event sensor (1280 x 720).
class TAVRION_DRIVER_EXPORT Imx6x6Sensor : public Sensor {
public:
    int init(std::shared_ptr<Interface> interface) override;
    int start() override;
    int stop() override;

private:
    void temperatureInit();
    void controlIphMirror(bool on);
    // Switching on: "lifo_en", then (when outputEnable) 1 ms, "lifo_out_en", 1 ms, then "lifo_cnt_en".
    // Switching off (enable clear) runs the other way round, so that the LIFO stops last:
    // "lifo_cnt_en", "lifo_out_en", 1 ms, then "lifo_en".
    void controlLifo(bool enable, bool outputEnable, bool countEnable);
    void timeBaseConfig(bool external, bool master);
};

} // namespace tavrion
