#pragma once

#include <memory>
#include <string_view>

#include "tavrion/CameraToolBasePrivate.h"
#include "tavrion/RegisterController.h"
#include "tavrion/ToolParameterTable.h"
#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// A tool whose parameters live in sensor registers, reached through the camera's register controller.
// The tool keeps its own owner of the controller, so it stays usable as long as a caller holds it.
// Device failures and unknown register names make the operation fail (false, one log line); they
// never reach the caller as exceptions.
class TAVRION_HAL_EXPORT CameraToolRegister : public CameraToolBasePrivate {
public:
    ~CameraToolRegister() override;

    std::shared_ptr<RegisterController> getRegisterController() const { return controller_; }

protected:
    // How the registers are reached: named field access, or (the frame sensor) 32-bit control transfers.
    enum class RegisterPath { Direct, ControlTransfer };

    explicit CameraToolRegister(std::shared_ptr<RegisterController> controller,
                                RegisterPath path = RegisterPath::Direct);

    bool readField(const RegisterFieldRef& field, u32& value);
    bool writeField(const RegisterFieldRef& field, u32 value);
    // Bit 0 of a camera-level register outside the sensor tables.
    bool readCameraBit(u32 address, bool& value);
    bool writeCameraBit(u32 address, bool value);

    // Registers a table row whose value maps onto registers by data alone (every conversion but the
    // trail-filter, window and tool-state ones); false for a row it cannot bind.
    bool addTableParameter(const ToolParameterDefinition& row);
    // Registers every such row of a tool class.
    void addTableParameters(std::string_view toolClass);

private:
    template <class Access>
    bool guardedAccess(const char* what, const RegisterFieldRef& field, Access&& access);

    std::shared_ptr<RegisterController> controller_;
    RegisterPath path_;
};

} // namespace tavrion
