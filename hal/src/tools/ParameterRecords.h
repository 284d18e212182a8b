#pragma once

#include <functional>
#include <string>

#include "tavrion/FullParamteterInfo.h"
#include "tavrion/ToolParameterTable.h"

namespace tavrion {

// The registered record of one table row, with the functions that read and write its value.
FullParamteterInfo intParameter(const ToolParameterDefinition& row, std::function<bool(int&)> getter,
                                std::function<bool(int)> setter);
FullParamteterInfo floatParameter(const ToolParameterDefinition& row, std::function<bool(float&)> getter,
                                  std::function<bool(float)> setter);
FullParamteterInfo boolParameter(const ToolParameterDefinition& row, std::function<bool(bool&)> getter,
                                 std::function<bool(bool)> setter);
FullParamteterInfo enumParameter(const ToolParameterDefinition& row, std::function<bool(std::string&)> getter,
                                 std::function<bool(const std::string&)> setter);

} // namespace tavrion
