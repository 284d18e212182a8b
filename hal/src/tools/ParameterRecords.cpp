/*
 * Turns a table row into a registered parameter record. Each builder copies the row's name,
 * description and value settings into the matching info type and attaches the caller's getter and
 * setter. The two numeric builders share one template that differs only in the info and number
 * types. Nothing here touches registers, so a record reads or writes only through the functions it
 * is given.
 */
#include "tools/ParameterRecords.h"

#include <utility>

namespace tavrion {

namespace {

// Info is the parameter info type to fill, and Number is the type its min, max and default use.
template <class Info, class Number, class Getter, class Setter>
FullParamteterInfo numberParameter(const ToolParameterDefinition& row, ToolParameterType type, Getter getter,
                                   Setter setter)
{
    Info info;
    // Row bounds are doubles, and static_cast to int32_t truncates toward zero, so a bound such as
    // 93.75 would become 93 in an Int record.
    info.min = static_cast<Number>(row.min);
    info.max = static_cast<Number>(row.max);
    info.defaultValue = static_cast<Number>(row.defaultValue);
    info.unit = row.unit;
    info.getter = std::move(getter);
    info.setter = std::move(setter);
    return FullParamteterInfo(row.name, row.description, type, std::move(info));
}

} // namespace

FullParamteterInfo intParameter(const ToolParameterDefinition& row, std::function<bool(int&)> getter,
                                std::function<bool(int)> setter)
{
    return numberParameter<IntParameterInfo, int32_t>(row, ToolParameterType::Int, std::move(getter),
                                                      std::move(setter));
}

FullParamteterInfo floatParameter(const ToolParameterDefinition& row, std::function<bool(float&)> getter,
                                  std::function<bool(float)> setter)
{
    return numberParameter<FloatParameterInfo, float>(row, ToolParameterType::Float, std::move(getter),
                                                      std::move(setter));
}

FullParamteterInfo boolParameter(const ToolParameterDefinition& row, std::function<bool(bool&)> getter,
                                 std::function<bool(bool)> setter)
{
    BoolParameterInfo info;
    // Any nonzero row default becomes true.
    info.defaultValue = row.defaultValue != 0;
    info.getter = std::move(getter);
    info.setter = std::move(setter);
    return FullParamteterInfo(row.name, row.description, ToolParameterType::Bool, std::move(info));
}

FullParamteterInfo enumParameter(const ToolParameterDefinition& row, std::function<bool(std::string&)> getter,
                                 std::function<bool(const std::string&)> setter)
{
    EnumParameterInfo info;
    // Only the first optionCount() entries of the row's option array are copied, in table order.
    for (std::size_t i = 0; i < row.optionCount(); ++i) {
        info.options.emplace_back(row.options[i]);
    }
    // The row's defaultValue is not used for enums: the first option is the default, so sync modes
    // default to standalone. With no options, the default stays as the info type constructs it.
    if (!info.options.empty()) {
        info.defaultValue = info.options.front();
    }
    info.getter = std::move(getter);
    info.setter = std::move(setter);
    return FullParamteterInfo(row.name, row.description, ToolParameterType::Enum, std::move(info));
}

} // namespace tavrion
