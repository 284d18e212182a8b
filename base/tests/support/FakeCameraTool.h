/*
 * An in-memory camera tool that registers six parameters of the int, float, bool, enum and string
 * kinds, each backed by a field of values_. Getters report failure for names in `unreadable` and
 * throw for names in `throwing`. Every successful setter bumps a per-kind counter in sets_ and
 * then stores the value. Only the int setters consult `throwing`, so writes to the other kinds
 * never throw.
 */
#pragma once

#include <climits>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tavrion/CameraToolBasePrivate.h"

namespace tavrion::testing {

// A tool whose parameters live in memory. It counts the setter calls by kind, can be told to fail
// reading a parameter or to throw from one, and otherwise behaves like a device tool.
class FakeCameraTool : public CameraToolBasePrivate {
public:
    struct Values {
        int count = 7;
        int level = 10;
        float gain = 0.1F;
        bool on = true;
        std::string mode = "slow";
        std::string label = "text";
    };

    explicit FakeCameraTool(std::string name = "Fake", ToolType type = ToolType::AntiFlicker)
        : name_(std::move(name)), type_(type)
    {
        // `count` accepts the whole int range and `level` accepts only 0..100. Each default is the
        // field's starting value.
        addInt("count", INT_MIN, INT_MAX, &values_.count);
        addInt("level", 0, 100, &values_.level);

        FloatParameterInfo gain;
        gain.min = 0.0F;
        gain.max = 100.0F;
        gain.unit = "dB";
        // When the parameter is unreadable, the && short-circuits and `v` is left untouched.
        // Otherwise the comma expression assigns and yields true.
        gain.getter = [this](float& v) { return readable("gain") && (v = values_.gain, true); };
        gain.setter = [this](float v) { return countSet("float") && (values_.gain = v, true); };
        addRegister2Map(FullParamteterInfo("gain", "Gain", ToolParameterType::Float, gain));

        BoolParameterInfo on;
        on.getter = [this](bool& v) { return readable("on") && (v = values_.on, true); };
        on.setter = [this](bool v) { return countSet("bool") && (values_.on = v, true); };
        addRegister2Map(FullParamteterInfo("on", "Switch", ToolParameterType::Bool, on));

        EnumParameterInfo mode;
        mode.options = {"slow", "fast"};
        mode.defaultValue = "slow";
        mode.getter = [this](std::string& v) { return readable("mode") && (v = values_.mode, true); };
        mode.setter = [this](const std::string& v) { return countSet("enum") && (values_.mode = v, true); };
        addRegister2Map(FullParamteterInfo("mode", "Mode", ToolParameterType::Enum, mode));

        StringParameterInfo label;
        label.getter = [this](std::string& v) { return readable("label") && (v = values_.label, true); };
        label.setter = [this](const std::string& v) { return countSet("string") && (values_.label = v, true); };
        addRegister2Map(FullParamteterInfo("label", "Label", ToolParameterType::String, label));
    }

    const ToolInfo getToolInfo() override { return ToolInfo{type_, name_, registeredParameterNames(), "A fake tool"}; }

    // Reads of these parameters fail; calls of these throw.
    std::set<std::string> unreadable;
    // The names in this set throw from every getter and from the int setters.
    std::set<std::string> throwing;

    Values values() { return values_; }
    std::map<std::string, int> sets() { return sets_; }
    // Sums the setter calls over all kinds.
    int totalSets()
    {
        int n = 0;
        for (const auto& [kind, count] : sets_) {
            n += count;
        }
        return n;
    }

private:
    void addInt(const std::string& name, int min, int max, int* value)
    {
        IntParameterInfo info;
        info.min = min;
        info.max = max;
        info.defaultValue = *value;
        info.unit = "px";
        // The lambda captures the name by value and a pointer into values_, which stays valid as
        // long as the tool lives.
        info.getter = [this, name, value](int& v) { return readable(name) && (v = *value, true); };
        info.setter = [this, name, value](int v) {
            if (throwing.count(name) != 0) {
                throw std::runtime_error("device gone");
            }
            return countSet("int") && (*value = v, true);
        };
        addRegister2Map(FullParamteterInfo(name, "An integer", ToolParameterType::Int, info));
    }

    bool readable(const std::string& name)
    {
        if (throwing.count(name) != 0) {
            throw std::runtime_error("device gone");
        }
        return unreadable.count(name) == 0;
    }

    // Always true, so the setter's && goes on to store the value.
    bool countSet(const std::string& kind)
    {
        ++sets_[kind];
        return true;
    }

    std::string name_;
    ToolType type_;
    Values values_;
    std::map<std::string, int> sets_;
};

} // namespace tavrion::testing
