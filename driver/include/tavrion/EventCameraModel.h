#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "tavrion/CameraDescription.h"
#include "tavrion/DvsEventCamera.h"
#include "tavrion/tavriondriver_export.h"

// An event-camera model adds only its identity to DvsEventCamera: USB ids and texts.
#define TAVRION_EVENT_CAMERA_MODEL(Class, VendorId, ProductId, Manufacturer, Product)                                                   \
    class TAVRION_DRIVER_EXPORT Class : public DvsEventCamera {                                              \
    public:                                                                                                      \
        static constexpr INTERFACE_TYPE interfaceType = USB;                                                     \
        static constexpr uint16_t vendorId = VendorId;                                                           \
        static constexpr uint16_t productId = ProductId;                                                         \
        static const std::string getManufacturer() { return Manufacturer; }                                      \
        static const std::string getProductName() { return Product; }                                            \
        explicit Class(CameraDescription description) : DvsEventCamera(std::move(description)) {}               \
        /* The threads call virtual members: they end before any part of the object goes. */                   \
        ~Class() override { shutdown(); }                                                                        \
    };

