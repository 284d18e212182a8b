/*
 * Supplies the default parameter interface of a camera tool. Every info, get and set overload
 * reports failure, so a tool supports only what a subclass overrides. Two setters only adapt their
 * argument: a C string becomes a `std::string` (null is rejected), and a double becomes a float
 * after a range check. Each then forwards to the matching overload.
 */
#include "tavrion/CameraTool.h"

#include <cmath>
#include <limits>
#include <utility>

namespace tavrion {

CameraTool::~CameraTool() = default;

bool CameraTool::getParamInfo(std::string, StringParameterInfo&) { return false; }
bool CameraTool::getParamInfo(std::string, EnumParameterInfo&) { return false; }
bool CameraTool::getParamInfo(std::string, BoolParameterInfo&) { return false; }
bool CameraTool::getParamInfo(std::string, FloatParameterInfo&) { return false; }
bool CameraTool::getParamInfo(std::string, IntParameterInfo&) { return false; }

bool CameraTool::getParam(std::string, std::string&) { return false; }
bool CameraTool::getParam(std::string, bool&) { return false; }
bool CameraTool::getParam(std::string, float&) { return false; }
bool CameraTool::getParam(std::string, int&) { return false; }

bool CameraTool::setParam(std::string, const std::string&) { return false; }

bool CameraTool::setParam(std::string name, const char* value)
{
    if (value == nullptr) {
        return false;
    }
    return setParam(std::move(name), std::string(value));
}

bool CameraTool::setParam(std::string, const bool&) { return false; }

bool CameraTool::setParam(std::string name, const double& value)
{
    // Narrowing a double beyond float's range is undefined; such a value is no valid setting anyway.
    if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
        return false;
    }
    const float narrowed = static_cast<float>(value);
    return setParam(std::move(name), narrowed);
}

bool CameraTool::setParam(std::string, const float&) { return false; }
bool CameraTool::setParam(std::string, const int&) { return false; }

} // namespace tavrion
