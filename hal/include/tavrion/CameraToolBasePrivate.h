#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tavrion/CameraTool.h"
#include "tavrion/FullParamteterInfo.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// Keeps a tool's registered parameters by name and answers every query and setter from them.
// Setters check the value against the parameter's range or options first and refuse, without
// writing, what lies outside. One mutex per tool covers all of it, including the getters and
// setters handed out in the parameter records; a tool's own functions run under it and must not
// call back into the tool's public operations.
class TAVRION_HAL_EXPORT CameraToolBasePrivate : public CameraTool {
public:
    ~CameraToolBasePrivate() override;

    CameraToolBasePrivate(const CameraToolBasePrivate&) = delete;
    CameraToolBasePrivate& operator=(const CameraToolBasePrivate&) = delete;

    std::map<std::string, BasicParameterInfo> getAllParamInfo() override;

    bool getParamInfo(std::string name, StringParameterInfo& info) override;
    bool getParamInfo(std::string name, EnumParameterInfo& info) override;
    bool getParamInfo(std::string name, BoolParameterInfo& info) override;
    bool getParamInfo(std::string name, FloatParameterInfo& info) override;
    bool getParamInfo(std::string name, IntParameterInfo& info) override;

    bool getParam(std::string name, std::string& value) override;
    bool getParam(std::string name, bool& value) override;
    bool getParam(std::string name, float& value) override;
    bool getParam(std::string name, int& value) override;

    using CameraTool::setParam;
    bool setParam(std::string name, const std::string& value) override;
    bool setParam(std::string name, const bool& value) override;
    bool setParam(std::string name, const float& value) override;
    bool setParam(std::string name, const int& value) override;

protected:
    CameraToolBasePrivate();

    // Registers one parameter; false when the name is taken.
    bool addRegister2Map(const FullParamteterInfo& param);

    // The names of the registered parameters, ascending.
    std::vector<std::string> registeredParameterNames();

    // The tool's lock, for members of derived tools that touch state the parameters use.
    std::mutex& toolMutex() { return mutex_; }

private:
    template <class Info>
    const Info* find(const std::string& name) const;
    template <class Info, class Value>
    bool read(const std::string& name, Value& value);
    template <class Info, class Value>
    bool write(const std::string& name, const Value& value);
    template <class Info>
    bool describe(const std::string& name, Info& info);

    std::mutex mutex_;
    std::map<std::string, FullParamteterInfo> params_;
};

} // namespace tavrion
