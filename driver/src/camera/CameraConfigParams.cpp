/*
 * Saves a camera's tool parameters to a JSON file and loads them back into the tools. Export reads
 * each tool's parameters by their declared type into one object per tool name, and
 * writeConfigFileText writes the dumped text to a temporary file beside the target, then renames
 * it over the target, so the target is replaced only after a complete write and close. Load parses
 * one JSON object, looks each key up as a tool, and hands every value to the setter its JSON type
 * selects after a range check. Both log each value that fails, keep going past it, and return
 * false when any failed.
 */
#include "tavrion/CameraConfigParams.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "camera/StdioConfigFileOutput.h"
#include "tavrion/Logger.h"

namespace tavrion {

namespace {

using nlohmann::json;

// Reads every parameter of one tool into `entry`; counts the values that could not be read.
std::size_t collectToolValues(CameraTool& tool, const std::string& toolName, json& entry, const char* unit)
{
    // Only values whose getter reports failure are counted; String and unknown parameter types are
    // left out without counting.
    std::size_t unread = 0;
    for (const auto& [name, info] : tool.getAllParamInfo()) {
        bool ok = true;
        switch (info.type) {
        case ToolParameterType::Int: {
            int value = 0;
            ok = tool.getParam(name, value);
            if (ok) {
                entry[name] = value;
            }
            break;
        }
        case ToolParameterType::Float: {
            float value = 0.0F;
            ok = tool.getParam(name, value);
            if (ok) {
                // The float is widened to double for JSON, so 0.1F is written with the digits of
                // its float form, 0.10000000149011612.
                entry[name] = static_cast<double>(value);
            }
            break;
        }
        case ToolParameterType::Bool: {
            bool value = false;
            ok = tool.getParam(name, value);
            if (ok) {
                entry[name] = value;
            }
            break;
        }
        case ToolParameterType::Enum: {
            std::string value;
            ok = tool.getParam(name, value);
            if (ok) {
                entry[name] = value;
            }
            break;
        }
        case ToolParameterType::String:
        default:
            break;
        }
        if (!ok) {
            ++unread;
            Logger::Instance().log_(Error, unit, __LINE__, "Failed to read %s.%s, left out of the file.",
                                    toolName.c_str(), name.c_str());
        }
    }
    return unread;
}

// A name beside the target, in the same folder, so that the final rename stays on one file system.
std::string temporaryPathFor(const std::string& path)
{
    // The process id and a shared counter keep names apart across processes and concurrent calls:
    // "cam.json" gives "cam.json.1234.0.tmp", then "cam.json.1234.1.tmp".
    static std::atomic<unsigned> counter{0};
    return path + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
}

// Removes the temporary file unless it became the target.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    // Any early return from the writer leaves path_ set, so a half-written file is deleted;
    // release after the rename keeps the renamed file.
    ~TemporaryFile()
    {
        if (!path_.empty()) {
            std::remove(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return path_; }
    void release() { path_.clear(); }

private:
    std::string path_;
};

bool isDirectory(const std::string& path)
{
    std::error_code ec;
    // The error_code overload makes a missing or unreadable path count as not a directory instead
    // of throwing.
    return std::filesystem::is_directory(path, ec);
}

// Why a JSON number cannot reach the matching setter; empty when it can.
std::string outOfRange(const json& value)
{
    // Parsed non-negative integers arrive as unsigned, so only the upper bound applies: 3000000000
    // is refused, 2147483647 passes.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
            return "value " + value.dump() + " is outside the integer range";
        }
    } else if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
            return "value " + value.dump() + " is outside the integer range";
        }
    } else if (value.is_number_float()) {
        const auto v = value.get<double>();
        // NaN and infinity are refused, as is any magnitude beyond the largest float, such as
        // 1e39, which the float cast could not hold.
        if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) {
            return "value " + value.dump() + " is outside the float range";
        }
    }
    return {};
}

enum class Applied { Yes, Refused, Unsupported };

// Hands one value to the setter that its JSON type selects.
Applied applyValue(CameraTool& tool, const std::string& name, const json& value, std::string& reason)
{
    bool ok = false;
    // The JSON type, not the parameter's declared type, picks the setter: 3 goes to the int setter
    // and 3.0 to the float setter.
    switch (value.type()) {
    case json::value_t::string:
        ok = tool.setParam(name, value.get_ref<const std::string&>());
        break;
    case json::value_t::boolean: {
        const bool flag = value.get<bool>();
        ok = tool.setParam(name, flag);
        break;
    }
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
        reason = outOfRange(value);
        if (!reason.empty()) {
            return Applied::Refused;
        }
        if (value.is_number_float()) {
            const float number = static_cast<float>(value.get<double>());
            ok = tool.setParam(name, number);
        } else {
            // outOfRange has already kept the value within int, so this narrowing leaves it
            // unchanged.
            const int number = static_cast<int>(value.get<std::int64_t>());
            ok = tool.setParam(name, number);
        }
        break;
    // Null, arrays, objects and binary values have no setter.
    default:
        return Applied::Unsupported;
    }
    if (!ok) {
        reason = "the tool refused " + value.dump();
        return Applied::Refused;
    }
    return Applied::Yes;
}

// Applies the values of one tool; returns how many were not applied.
std::size_t applyToolValues(CameraTool& tool, const std::string& toolName, const json& values, const char* unit)
{
    auto& log = Logger::Instance();
    if (!values.is_object()) {
        // Not dumped: a deeply nested value would cost a deep recursion for a log line.
        log.log_(Error, unit, __LINE__, "Failed to set %s: its value is %s %s, not an object.", toolName.c_str(),
                 values.is_array() || values.is_object() ? "an" : "a", values.type_name());
        // A tool entry that is not an object counts as one value not applied.
        return 1;
    }
    std::size_t refused = 0;
    for (const auto& [name, value] : values.items()) {
        // Each value is tried alone so that an exception from one setter or from dump counts that
        // value and the rest are still applied.
        try {
            std::string reason;
            switch (applyValue(tool, name, value, reason)) {
            case Applied::Yes:
                log.log_(Info, unit, __LINE__, "Set %s.%s = %s", toolName.c_str(), name.c_str(), value.dump().c_str());
                break;
            case Applied::Refused:
                ++refused;
                log.log_(Error, unit, __LINE__, "Failed to set %s.%s: %s", toolName.c_str(), name.c_str(),
                         reason.c_str());
                break;
            case Applied::Unsupported:
                ++refused;
                log.log_(Warn, unit, __LINE__, "Unsupported parameter type for %s.%s, skipped.", toolName.c_str(),
                         name.c_str());
                break;
            }
        } catch (const std::exception& e) {
            ++refused;
            log.log_(Error, unit, __LINE__, "Failed to set %s.%s: %s", toolName.c_str(), name.c_str(), e.what());
        }
    }
    return refused;
}

} // namespace

bool writeConfigFileText(const std::string& path, const std::string& text, const char* unit, ConfigFileOutput* custom)
{
    StdioConfigFileOutput file;
    ConfigFileOutput& output = custom != nullptr ? *custom : file;
    TemporaryFile temporary(temporaryPathFor(path));
    // A directory at the target is refused before the temporary file is created.
    if (isDirectory(path) || !output.open(temporary.path())) {
        Logger::Instance().log_(Error, unit, __LINE__, "Failed to open %s file for writing.", path.c_str());
        temporary.release(); // nothing was created
        return false;
    }
    const bool written = output.write(text.data(), text.size());
    // close runs even when the write failed, so the output is never left open, and its own failure
    // also fails the save.
    const bool closed = output.close();
    if (!written || !closed) {
        Logger::Instance().log_(Error, unit, __LINE__, "Failed to write %s file.", path.c_str());
        // Returning here leaves the temporary unreleased, so its destructor deletes the partial
        // file and the old target stays intact.
        return false;
    }
    // rename within one folder replaces the target in one step, so readers see either the old file
    // or the new one, never a partial one.
    if (std::rename(temporary.path().c_str(), path.c_str()) != 0) {
        const int error = errno;
        Logger::Instance().log_(Error, unit, __LINE__, "Failed to replace %s file: %s", path.c_str(),
                                std::strerror(error));
        return false;
    }
    temporary.release();
    return true;
}

bool exportCameraConfigParams(const CameraToolAccess& camera, const std::string& path, const char* sourceUnit,
                              ConfigFileOutput* output)
{
    auto& log = Logger::Instance();
    // With no tools, dump then writes the text null.
    json root; // null for a camera without tools
    std::string text;
    std::size_t unread = 0;
    try {
        for (const auto& info : camera.allToolsInfo()) {
            const auto tool = camera.toolByType(info.type);
            if (!tool) {
                ++unread;
                // A missing tool still lets the file be written, but the export then returns
                // false.
                log.log_(Error, sourceUnit, __LINE__, "Tool not found: %s, left out of the file.", info.name.c_str());
                continue;
            }
            json& entry = root[info.name];
            entry = json::object();
            unread += collectToolValues(*tool, info.name, entry, sourceUnit);
        }
        // Four spaces of indent per level; dump throws on strings that are not valid UTF-8, which
        // the catch below reports with nothing written.
        text = root.dump(4);
    } catch (const std::exception& e) {
        log.log_(Error, sourceUnit, __LINE__, "Failed to export parameters to %s: %s", path.c_str(), e.what());
        return false;
    }

    if (!writeConfigFileText(path, text, sourceUnit, output)) {
        return false;
    }
    log.log_(Info, sourceUnit, __LINE__, "Parameters saved to %s", path.c_str());
    // The file is kept even when some values were unread; only the return value tells the caller
    // it is incomplete.
    return unread == 0;
}

bool loadCameraConfigParams(const CameraToolAccess& camera, const std::string& path, const char* sourceUnit)
{
    auto& log = Logger::Instance();
    json root;
    {
        std::ifstream in;
        // A directory is never opened, so it reports the same open failure as a missing file.
        if (!isDirectory(path)) {
            in.open(path, std::ios::in | std::ios::binary);
        }
        if (!in.is_open()) {
            log.log_(Error, sourceUnit, __LINE__, "Failed to open config file: %s", path.c_str());
            return false;
        }
        try {
            // One value; whatever follows it is not read. Comments are errors.
            in >> root;
        } catch (const std::exception& e) {
            log.log_(Error, sourceUnit, __LINE__, "Failed to parse config file %s: %s", path.c_str(), e.what());
            return false;
        }
    }
    // A top-level array, number or other non-object has no tool names to apply.
    if (!root.is_object()) {
        log.log_(Error, sourceUnit, __LINE__, "Config file %s does not hold a JSON object.", path.c_str());
        return false;
    }

    std::size_t refused = 0;
    try {
        for (const auto& [toolName, values] : root.items()) {
            const auto tool = camera.toolByName(toolName);
            if (!tool) {
                // Unknown tools are only warned about and do not count as refused, so they do not
                // make the load return false.
                log.log_(Warn, sourceUnit, __LINE__, "Tool not found: %s, skipping...", toolName.c_str());
                continue;
            }
            refused += applyToolValues(*tool, toolName, values, sourceUnit);
        }
    } catch (const std::exception& e) {
        // An exception escaping the loop stops the remaining tools and counts once as a refusal.
        ++refused;
        log.log_(Error, sourceUnit, __LINE__, "Failed to apply config file %s: %s", path.c_str(), e.what());
    }
    if (refused > 0) {
        log.log_(Warn, sourceUnit, __LINE__, "%zu parameter values of %s were not applied.", refused, path.c_str());
    }
    // This message is logged even after refusals; only the return value separates full from
    // partial success.
    log.log_(Info, sourceUnit, __LINE__, "Configuration applied from %s", path.c_str());
    return refused == 0;
}

} // namespace tavrion
