#pragma once

#include <cstdint>
#include <string>

#include "tavrion/DvsCameraPrivate.h"
#include "tavrion/RawEventStreamFormat.h"
#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// The concrete event camera: its device interface, sensor, register table, decoder and tools.
class TAVRION_DRIVER_EXPORT DvsEventCamera : public DvsCameraPrivate {
public:
    explicit DvsEventCamera(CameraDescription description);
    ~DvsEventCamera() override;

    bool isConnected() override;
    int start() override;
    uint16_t getWidth() override;
    uint16_t getHeight() override;
    bool updateCameraFirmware(std::string path, uint32_t value) override;

private:
    int init() override;
    RawEventStreamFormat getRawEventStreamFormat() override;
    // Drops what a failed init created, so that the camera is as before.
    void releaseDevice();

    uint16_t width = 1280;
    uint16_t height = 720;
    RawEventStreamFormat rawEventFormat;
    bool is320 = false;
};

} // namespace tavrion
