#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "tavrion/CameraToolRegisterWithCallback.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// The event trail filter both event sensors share: "enable", "threshold" and "type" over the stc and
// trail parameter registers. The type is kept in the tool and picks the filter that "enable" and
// "threshold" act on; changing it carries both over, so the three may be set in any order.
class TAVRION_HAL_EXPORT EventTrailFilterTool : public CameraToolRegisterWithCallback {
public:
    ~EventTrailFilterTool() override;

protected:
    EventTrailFilterTool(std::shared_ptr<RegisterController> controller, std::string_view toolClass);

private:
    bool getEnable(bool& value);
    bool setEnable(bool value);
    bool getThreshold(int& value);
    bool setThreshold(int value);
    bool getType(std::string& value);
    bool setType(const std::string& value);
    std::size_t typeIndex() const { return type_ == "trail" ? 1 : 0; }
    bool writeEnables(bool enabled, std::size_t type);

    const ToolParameterDefinition& enableRow_;
    const ToolParameterDefinition& thresholdRow_;
    std::string type_;
};

} // namespace tavrion
