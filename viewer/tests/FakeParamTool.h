/*
 * FakeParamTool stores each parameter's current value in a map and registers it in the base class
 * with getter and setter closures that read and write that map. Getters fail for names a test puts
 * in `unreadable`; setters log every call in `sets` and leave the value unchanged for names in
 * `refused`. The add methods return the tool, so one can be built in a single chain. FakeDvsCamera
 * is a camera that holds such tools keyed by their tool type and reports failure or nothing for
 * every stream, batch and recording call.
 */
#pragma once

#include "tavrion/CameraToolBasePrivate.h"
#include "tavrion/DvsCamera.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// A parameter tool held in memory for the panel tests: parameters are added one by one with their
// ranges and values, setters keep a log, and parameters can be made to refuse or to fail reading.
class FakeParamTool : public tavrion::CameraToolBasePrivate {
public:
    using Value = std::variant<int, float, bool, std::string>;

    explicit FakeParamTool(std::string name, tavrion::ToolType type) : name_(std::move(name)), type_(type) {}

    const tavrion::ToolInfo getToolInfo() override
    {
        // The parameter list is whatever has been registered through the add methods so far.
        return tavrion::ToolInfo{type_, name_, registeredParameterNames(), "fake"};
    }

    // min, max and def are only reported to callers: take() never checks them, so an out-of-range
    // set is stored as given. The closures capture this, so the tool must outlive any copy of the
    // info.
    FakeParamTool& addInt(const std::string& name, int min, int max, int def, int value, std::string unit = "")
    {
        values_[name] = value;
        tavrion::IntParameterInfo info;
        info.min = min;
        info.max = max;
        info.defaultValue = def;
        info.unit = std::move(unit);
        // When the name is unreadable, && short-circuits and the getter returns false with v
        // untouched.
        info.getter = [this, name](int& v) { return readable(name) && (v = std::get<int>(values_[name]), true); };
        info.setter = [this, name](int v) { return take(name, v); };
        addRegister2Map(tavrion::FullParamteterInfo(name, "about " + name, tavrion::ToolParameterType::Int, info));
        return *this;
    }
    FakeParamTool& addFloat(const std::string& name, float min, float max, float def, float value)
    {
        values_[name] = value;
        tavrion::FloatParameterInfo info;
        info.min = min;
        info.max = max;
        info.defaultValue = def;
        info.getter = [this, name](float& v) { return readable(name) && (v = std::get<float>(values_[name]), true); };
        info.setter = [this, name](float v) { return take(name, v); };
        addRegister2Map(tavrion::FullParamteterInfo(name, "about " + name, tavrion::ToolParameterType::Float, info));
        return *this;
    }
    FakeParamTool& addBool(const std::string& name, bool value)
    {
        values_[name] = value;
        tavrion::BoolParameterInfo info;
        info.getter = [this, name](bool& v) { return readable(name) && (v = std::get<bool>(values_[name]), true); };
        info.setter = [this, name](bool v) { return take(name, v); };
        addRegister2Map(tavrion::FullParamteterInfo(name, "about " + name, tavrion::ToolParameterType::Bool, info));
        return *this;
    }
    FakeParamTool& addEnum(const std::string& name, std::vector<std::string> options, std::string value)
    {
        values_[name] = value;
        tavrion::EnumParameterInfo info;
        info.options = std::move(options);
        // The default is the first option, so options must not be empty; the starting value need
        // not be one of the options.
        info.defaultValue = info.options.front();
        info.getter = [this, name](std::string& v) {
            return readable(name) && (v = std::get<std::string>(values_[name]), true);
        };
        info.setter = [this, name](const std::string& v) { return take(name, v); };
        addRegister2Map(tavrion::FullParamteterInfo(name, "about " + name, tavrion::ToolParameterType::Enum, info));
        return *this;
    }
    FakeParamTool& addString(const std::string& name, std::string value)
    {
        values_[name] = value;
        tavrion::StringParameterInfo info;
        info.getter = [this, name](std::string& v) {
            return readable(name) && (v = std::get<std::string>(values_[name]), true);
        };
        info.setter = [this, name](const std::string& v) { return take(name, v); };
        addRegister2Map(tavrion::FullParamteterInfo(name, "about " + name, tavrion::ToolParameterType::String, info));
        return *this;
    }

    // at() throws for an unknown name, and std::get throws if T differs from the type the
    // parameter was added with.
    template <class T>
    T value(const std::string& name) { return std::get<T>(values_.at(name)); }

    // Every accepted or refused set, in order.
    std::vector<std::pair<std::string, Value>> sets;
    std::set<std::string> refused;
    std::set<std::string> unreadable;

private:
    bool readable(const std::string& name) const { return unreadable.count(name) == 0; }
    // The set is logged before the refusal check, so refused attempts appear in `sets` too; a
    // refused name keeps its old value.
    bool take(const std::string& name, Value v)
    {
        sets.emplace_back(name, v);
        if (refused.count(name) != 0) {
            return false;
        }
        values_[name] = std::move(v);
        return true;
    }

    std::string name_;
    tavrion::ToolType type_;
    std::map<std::string, Value> values_;
};

// A lone event camera whose tools are fakes; it streams nothing.
class FakeDvsCamera : public tavrion::DvsCamera {
public:
    // Defaults to serial FAKE-1, product "Fake" and a USB interface.
    FakeDvsCamera() : FakeDvsCamera(description("FAKE-1")) {}
    explicit FakeDvsCamera(tavrion::CameraDescription d) : DvsCamera(std::move(d)) {}

    static tavrion::CameraDescription description(const std::string& serial, const std::string& product = "Fake",
                                                  tavrion::INTERFACE_TYPE type = tavrion::USB)
    {
        tavrion::CameraDescription d;
        d.serial = serial;
        d.product = product;
        d.interfaceType = type;
        return d;
    }
    // Keyed by the tool's own type, so adding a second tool of the same type replaces the first.
    void add(const std::shared_ptr<FakeParamTool>& tool) { tools[tool->getToolInfo().type] = tool; }

    bool isConnected() override { return true; }
    uint32_t addEventsStreamHandleCallback(std::function<void(tavrion::Event2D*, tavrion::Event2D*)>) override { return 0; }
    bool removeEventsStreamHandleCallback(uint32_t) override { return false; }
    uint32_t addTriggerInCallback(std::function<void(tavrion::EventTriggerIn)>) override { return 0; }
    bool removeTriggerInCallback(uint32_t) override { return false; }
    bool getNextBatch(std::vector<tavrion::Event2D>&) override { return false; }
    void setBatchEventsNum(uint64_t) override {}
    void setBatchEventsTime(uint64_t) override {}
    // start and startRecording return -1 and getNextBatch always returns false, so no events ever
    // flow.
    int start() override { return -1; }
    int stop() override { return 0; }
    int startRecording(std::string) override { return -1; }
    int stopRecording() override { return 0; }
    uint16_t getWidth() override { return 640; }
    uint16_t getHeight() override { return 480; }

private:
    int init() override { return 0; }
};
