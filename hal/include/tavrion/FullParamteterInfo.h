/*
 * Ties a tool parameter's common fields (name, description, kind) to the record for that kind,
 * held in a variant. Each public constructor takes one kind of record, wraps it in the variant and
 * delegates to the private constructor. That constructor throws std::invalid_argument when the
 * stated type does not match the record, so a built object's type() and record always agree.
 * Callers read the kind through type() and fetch the record with as<Info>(), which gives null for
 * any other kind.
 */
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include "tavrion/BasicParameterInfo.h"
#include "tavrion/BoolParameterInfo.h"
#include "tavrion/EnumParameterInfo.h"
#include "tavrion/FloatParameterInfo.h"
#include "tavrion/IntParameterInfo.h"
#include "tavrion/StringParameterInfo.h"

namespace tavrion {

// What a tool registers for one parameter: its name, description and kind with the record of that kind.
class FullParamteterInfo {
public:
    using Detail = std::variant<IntParameterInfo, FloatParameterInfo, BoolParameterInfo, EnumParameterInfo,
                                StringParameterInfo>;

    // The public constructors differ only in the record they take, and overload resolution picks
    // one by the record's type. The type argument is still passed separately and is checked
    // against the record, not derived from it.
    FullParamteterInfo(std::string name, std::string description, ToolParameterType type, IntParameterInfo info)
        : FullParamteterInfo(std::move(name), std::move(description), type, Detail(std::move(info)))
    {
    }
    FullParamteterInfo(std::string name, std::string description, ToolParameterType type, FloatParameterInfo info)
        : FullParamteterInfo(std::move(name), std::move(description), type, Detail(std::move(info)))
    {
    }
    FullParamteterInfo(std::string name, std::string description, ToolParameterType type, BoolParameterInfo info)
        : FullParamteterInfo(std::move(name), std::move(description), type, Detail(std::move(info)))
    {
    }
    FullParamteterInfo(std::string name, std::string description, ToolParameterType type, EnumParameterInfo info)
        : FullParamteterInfo(std::move(name), std::move(description), type, Detail(std::move(info)))
    {
    }
    FullParamteterInfo(std::string name, std::string description, ToolParameterType type,
                       StringParameterInfo info)
        : FullParamteterInfo(std::move(name), std::move(description), type, Detail(std::move(info)))
    {
    }

    const BasicParameterInfo& basic() const { return basic_; }
    const std::string& name() const { return basic_.name; }
    ToolParameterType type() const { return basic_.type; }

    // The record of the parameter's kind, or null when the parameter is of another kind.
    template <class Info>
    const Info* as() const
    {
        // get_if gives null instead of throwing when detail_ holds another alternative. Because
        // construction ties the type to the alternative, as<IntParameterInfo>() on an Int
        // parameter is never null.
        return std::get_if<Info>(&detail_);
    }

private:
    FullParamteterInfo(std::string name, std::string description, ToolParameterType type, Detail detail)
        : basic_{std::move(name), std::move(description), type}, detail_(std::move(detail))
    {
        // The check runs after both members are built, so a mismatch throws out of the constructor
        // and no object with a disagreeing type and record ever exists.
        if (!kindMatches(type, detail_)) {
            throw std::invalid_argument("FullParamteterInfo: the record does not match the parameter type");
        }
    }

    static bool kindMatches(ToolParameterType type, const Detail& detail)
    {
        switch (type) {
        case ToolParameterType::Int:
            return std::holds_alternative<IntParameterInfo>(detail);
        case ToolParameterType::Float:
            return std::holds_alternative<FloatParameterInfo>(detail);
        case ToolParameterType::Bool:
            return std::holds_alternative<BoolParameterInfo>(detail);
        case ToolParameterType::Enum:
            return std::holds_alternative<EnumParameterInfo>(detail);
        case ToolParameterType::String:
            return std::holds_alternative<StringParameterInfo>(detail);
        }
        // Reached only for a type value outside the listed enumerators, such as one cast from an
        // integer, so such a parameter is refused.
        return false;
    }

    BasicParameterInfo basic_;
    Detail detail_;
};

} // namespace tavrion
