/*
 * Extends the register tool so that a subclass can register int, bool and enum parameters from a
 * definition row with its own getter and setter instead of a table conversion. The row supplies
 * the parameter's description, and the closures supply the behaviour. Each overload returns the
 * registration result, which is false when the name is already registered. The prefix given at
 * construction is stored in `prefix_`.
 */
#include "tavrion/CameraToolRegisterWithCallback.h"

#include <utility>

#include "tools/ParameterRecords.h"

namespace tavrion {

CameraToolRegisterWithCallback::CameraToolRegisterWithCallback(std::shared_ptr<RegisterController> controller,
                                                               std::string prefix, RegisterPath path)
    : CameraToolRegister(std::move(controller), path), prefix_(std::move(prefix))
{
}

CameraToolRegisterWithCallback::~CameraToolRegisterWithCallback() = default;

bool CameraToolRegisterWithCallback::addCallbackParameter(const ToolParameterDefinition& row,
                                                          std::function<bool(int&)> getter,
                                                          std::function<bool(int)> setter)
{
    return addRegister2Map(intParameter(row, std::move(getter), std::move(setter)));
}

bool CameraToolRegisterWithCallback::addCallbackParameter(const ToolParameterDefinition& row,
                                                          std::function<bool(bool&)> getter,
                                                          std::function<bool(bool)> setter)
{
    return addRegister2Map(boolParameter(row, std::move(getter), std::move(setter)));
}

bool CameraToolRegisterWithCallback::addCallbackParameter(const ToolParameterDefinition& row,
                                                          std::function<bool(std::string&)> getter,
                                                          std::function<bool(const std::string&)> setter)
{
    return addRegister2Map(enumParameter(row, std::move(getter), std::move(setter)));
}

} // namespace tavrion
