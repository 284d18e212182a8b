#pragma once

#include "tavrion/Sensor.h"

namespace tavrion {

// The GenX320 event sensor (320 x 320).
class TAVRION_DRIVER_EXPORT Genx320Sensor : public Sensor {
public:
    Genx320Sensor();

    int init(std::shared_ptr<Interface> interface) override;
    int start() override;
    int stop() override;

    uint32_t getWidth() const { return width_; }
    uint32_t getHeight() const { return height_; }

private:
    void temperatureInit();
    void controlIphMirror(bool on);
    // Only "lifo_en" exists on this sensor; the other two flags are ignored.
    void controlLifo(bool enable, bool outputEnable, bool countEnable);
    void timeBaseConfig(bool external, bool master);

    uint32_t width_;
    uint32_t height_;
};

} // namespace tavrion
