#pragma once

#include <memory>

#include "tavrion/CameraToolRegisterWithCallback.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// The time-base mode of GenX320 cameras.
class TAVRION_HAL_EXPORT Genx320Sync : public CameraToolRegisterWithCallback {
public:
    explicit Genx320Sync(std::shared_ptr<RegisterController> controller);
    ~Genx320Sync() override;

    const ToolInfo getToolInfo() override;
};

} // namespace tavrion
