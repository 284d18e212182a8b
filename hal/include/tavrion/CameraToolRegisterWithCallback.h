#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tavrion/CameraToolRegister.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// A register tool whose parameters may also pass through getter and setter functions of the tool
// itself; `prefix` names the register group the tool works on (e.g. "erc/").
class TAVRION_HAL_EXPORT CameraToolRegisterWithCallback : public CameraToolRegister {
public:
    ~CameraToolRegisterWithCallback() override;

    const std::string& getRegisterPrefix() const { return prefix_; }

protected:
    CameraToolRegisterWithCallback(std::shared_ptr<RegisterController> controller, std::string prefix,
                                   RegisterPath path = RegisterPath::Direct);

    // Registers a table row with the tool's own functions; they run under the tool's lock.
    bool addCallbackParameter(const ToolParameterDefinition& row, std::function<bool(int&)> getter,
                              std::function<bool(int)> setter);
    bool addCallbackParameter(const ToolParameterDefinition& row, std::function<bool(bool&)> getter,
                              std::function<bool(bool)> setter);
    bool addCallbackParameter(const ToolParameterDefinition& row, std::function<bool(std::string&)> getter,
                              std::function<bool(const std::string&)> setter);

private:
    std::string prefix_;
};

} // namespace tavrion
