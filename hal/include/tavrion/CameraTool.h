#pragma once

#include <map>
#include <string>

#include "tavrion/BasicParameterInfo.h"
#include "tavrion/BoolParameterInfo.h"
#include "tavrion/EnumParameterInfo.h"
#include "tavrion/FloatParameterInfo.h"
#include "tavrion/IntParameterInfo.h"
#include "tavrion/StringParameterInfo.h"
#include "tavrion/ToolInfo.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// One adjustable feature of a camera. Parameters are addressed by name; every query and setter
// returns true only when the tool knows the parameter, it is of that kind and the operation worked.
// The defaults here answer false: a tool overrides the kinds it has.
class TAVRION_HAL_EXPORT CameraTool {
public:
    virtual ~CameraTool();

    virtual const ToolInfo getToolInfo() = 0;
    virtual std::map<std::string, BasicParameterInfo> getAllParamInfo() = 0;

    virtual bool getParamInfo(std::string name, StringParameterInfo& info);
    virtual bool getParamInfo(std::string name, EnumParameterInfo& info);
    virtual bool getParamInfo(std::string name, BoolParameterInfo& info);
    virtual bool getParamInfo(std::string name, FloatParameterInfo& info);
    virtual bool getParamInfo(std::string name, IntParameterInfo& info);

    virtual bool getParam(std::string name, std::string& value);
    virtual bool getParam(std::string name, bool& value);
    virtual bool getParam(std::string name, float& value);
    virtual bool getParam(std::string name, int& value);

    virtual bool setParam(std::string name, const std::string& value);
    // Forwards to the text setter; a null text is refused.
    virtual bool setParam(std::string name, const char* value);
    virtual bool setParam(std::string name, const bool& value);
    // Forwards to the float setter; a value that no float holds is refused.
    virtual bool setParam(std::string name, const double& value);
    virtual bool setParam(std::string name, const float& value);
    virtual bool setParam(std::string name, const int& value);

protected:
    CameraTool() = default;
    CameraTool(const CameraTool&) = default;
    CameraTool& operator=(const CameraTool&) = default;
};

} // namespace tavrion
