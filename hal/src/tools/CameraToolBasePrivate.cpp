/*
 * Keeps a tool's parameters in a name-keyed map and routes typed access through it, all under
 * `mutex_`. Registration keeps the first entry for a name. Get and set look up an entry of the
 * requested kind and require a getter or setter. A set also checks the value against the entry's
 * range or options. Device calls run through `guarded`, so a thrown `std::exception` becomes a
 * logged false. String get and set try an enum entry first, then a string entry.
 */
#include "tavrion/CameraToolBasePrivate.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "tavrion/Logger.h"

namespace tavrion {

namespace {

// Inclusive bounds: with min 0 and max 255, both 0 and 255 pass and 256 fails.
bool inRange(const IntParameterInfo& info, int value)
{
    return value >= info.min && value <= info.max;
}

bool inRange(const FloatParameterInfo& info, float value)
{
    // NaN fails every comparison, but the explicit `isfinite` check also rejects infinities when
    // the bounds are infinite.
    return std::isfinite(value) && value >= info.min && value <= info.max;
}

bool inRange(const EnumParameterInfo& info, const std::string& value)
{
    // Enum values must equal one of the options exactly, with case and spacing significant.
    return std::find(info.options.begin(), info.options.end(), value) != info.options.end();
}

bool inRange(const StringParameterInfo&, const std::string&)
{
    return true;
}

bool inRange(const BoolParameterInfo&, bool)
{
    return true;
}

// Runs one of the tool's functions; a device that throws makes the operation fail, not the caller.
template <class Call>
bool guarded(const std::string& name, Call&& call)
{
    try {
        // Only `std::exception` is caught. Anything else thrown propagates to the caller.
        return call();
    } catch (const std::exception& e) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Parameter %s: %s", name.c_str(), e.what());
    }
    return false;
}

} // namespace

CameraToolBasePrivate::CameraToolBasePrivate() = default;

CameraToolBasePrivate::~CameraToolBasePrivate() = default;

bool CameraToolBasePrivate::addRegister2Map(const FullParamteterInfo& param)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // `emplace` leaves an existing entry untouched, so a duplicate name returns false and the
    // first registration wins.
    return params_.emplace(param.name(), param).second;
}

std::vector<std::string> CameraToolBasePrivate::registeredParameterNames()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> names;
    names.reserve(params_.size());
    for (const auto& entry : params_) {
        names.push_back(entry.first);
    }
    return names;
}

std::map<std::string, BasicParameterInfo> CameraToolBasePrivate::getAllParamInfo()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::map<std::string, BasicParameterInfo> infos;
    for (const auto& entry : params_) {
        infos.emplace(entry.first, entry.second.basic());
    }
    return infos;
}

template <class Info>
const Info* CameraToolBasePrivate::find(const std::string& name) const
{
    const auto it = params_.find(name);
    // Yields null both for an unknown name and when `as<Info>()` gives null for the stored entry.
    // The caller must hold `mutex_`.
    return it == params_.end() ? nullptr : it->second.template as<Info>();
}

template <class Info, class Value>
bool CameraToolBasePrivate::read(const std::string& name, Value& value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Info* info = find<Info>(name);
    if (info == nullptr || !info->getter) {
        return false;
    }
    // The getter fills a temporary, so the caller's value changes only when the read succeeds.
    Value read{};
    if (!guarded(name, [&] { return info->getter(read); })) {
        return false;
    }
    value = std::move(read);
    return true;
}

template <class Info, class Value>
bool CameraToolBasePrivate::write(const std::string& name, const Value& value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Info* info = find<Info>(name);
    // An out-of-range value never reaches the device. For example, an int entry with range 0..100
    // rejects 150 before calling the setter.
    if (info == nullptr || !info->setter || !inRange(*info, value)) {
        return false;
    }
    return guarded(name, [&] { return info->setter(value); });
}

template <class Info>
bool CameraToolBasePrivate::describe(const std::string& name, Info& out)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Info* info = find<Info>(name);
    if (info == nullptr) {
        return false;
    }
    // The returned getter and setter capture `this`, so they must not be called after the tool is
    // destroyed.
    out = *info;
    // Callers may call these directly, so they take the same road as the tool's own operations.
    if (info->getter) {
        out.getter = [this, name](auto& value) { return getParam(name, value); };
    }
    if (info->setter) {
        out.setter = [this, name](const auto& value) { return setParam(name, value); };
    }
    return true;
}

bool CameraToolBasePrivate::getParamInfo(std::string name, StringParameterInfo& info)
{
    return describe(name, info);
}

bool CameraToolBasePrivate::getParamInfo(std::string name, EnumParameterInfo& info)
{
    return describe(name, info);
}

bool CameraToolBasePrivate::getParamInfo(std::string name, BoolParameterInfo& info)
{
    return describe(name, info);
}

bool CameraToolBasePrivate::getParamInfo(std::string name, FloatParameterInfo& info)
{
    return describe(name, info);
}

bool CameraToolBasePrivate::getParamInfo(std::string name, IntParameterInfo& info)
{
    return describe(name, info);
}

bool CameraToolBasePrivate::getParam(std::string name, std::string& value)
{
    // A name registered as a string entry is still found: the enum attempt fails its lookup and
    // the string read follows.
    return read<EnumParameterInfo>(name, value) || read<StringParameterInfo>(name, value);
}

bool CameraToolBasePrivate::getParam(std::string name, bool& value)
{
    return read<BoolParameterInfo>(name, value);
}

bool CameraToolBasePrivate::getParam(std::string name, float& value)
{
    return read<FloatParameterInfo>(name, value);
}

bool CameraToolBasePrivate::getParam(std::string name, int& value)
{
    return read<IntParameterInfo>(name, value);
}

bool CameraToolBasePrivate::setParam(std::string name, const std::string& value)
{
    // A value outside an enum entry's options makes the enum write fail. The string write then
    // fails too when the name holds no string entry.
    return write<EnumParameterInfo>(name, value) || write<StringParameterInfo>(name, value);
}

bool CameraToolBasePrivate::setParam(std::string name, const bool& value)
{
    return write<BoolParameterInfo>(name, value);
}

bool CameraToolBasePrivate::setParam(std::string name, const float& value)
{
    return write<FloatParameterInfo>(name, value);
}

bool CameraToolBasePrivate::setParam(std::string name, const int& value)
{
    return write<IntParameterInfo>(name, value);
}

} // namespace tavrion
