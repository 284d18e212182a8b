/*
 * Exposes an event filter with two hardware variants as three parameters: enable, threshold and
 * type. The enable row carries one enable field per variant. The threshold row carries one
 * threshold field per variant, chosen by the current type. The type is kept only in `type_`,
 * starting as the first option of the "type" row, and is not read back from the device. Switching
 * the type copies the threshold and the on/off state into the other variant's fields.
 */
#include "tavrion/EventTrailFilterTool.h"

#include <utility>

namespace tavrion {

EventTrailFilterTool::EventTrailFilterTool(std::shared_ptr<RegisterController> controller,
                                           std::string_view toolClass)
    : CameraToolRegisterWithCallback(std::move(controller), "stc/"),
      enableRow_(toolParameter(toolClass, "enable")),
      thresholdRow_(toolParameter(toolClass, "threshold")),
      type_(toolParameter(toolClass, "type").options[0])
{
    addCallbackParameter(
        enableRow_, [this](bool& v) { return getEnable(v); }, [this](bool v) { return setEnable(v); });
    addCallbackParameter(
        thresholdRow_, [this](int& v) { return getThreshold(v); }, [this](int v) { return setThreshold(v); });
    addCallbackParameter(
        toolParameter(toolClass, "type"), [this](std::string& v) { return getType(v); },
        [this](const std::string& v) { return setType(v); });
}

EventTrailFilterTool::~EventTrailFilterTool() = default;

bool EventTrailFilterTool::getEnable(bool& value)
{
    u32 stc = 0;
    u32 trail = 0;
    if (!readField(enableRow_.fields[0], stc) || !readField(enableRow_.fields[1], trail)) {
        return false;
    }
    // Reads as enabled when either variant's enable field is set.
    value = stc != 0 || trail != 0;
    return true;
}

bool EventTrailFilterTool::writeEnables(bool enabled, std::size_t type)
{
    // Only the selected variant's enable field can be 1. For example, enabling type 1 writes 0 to
    // field 0 and 1 to field 1.
    return writeField(enableRow_.fields[0], enabled && type == 0 ? 1U : 0U) &&
           writeField(enableRow_.fields[1], enabled && type == 1 ? 1U : 0U);
}

bool EventTrailFilterTool::setEnable(bool value)
{
    return writeEnables(value, typeIndex());
}

bool EventTrailFilterTool::getThreshold(int& value)
{
    u32 raw = 0;
    if (!readField(thresholdRow_.fields[typeIndex()], raw)) {
        return false;
    }
    value = static_cast<int>(raw);
    return true;
}

bool EventTrailFilterTool::setThreshold(int value)
{
    return writeField(thresholdRow_.fields[typeIndex()], static_cast<u32>(value));
}

bool EventTrailFilterTool::getType(std::string& value)
{
    value = type_;
    return true;
}

bool EventTrailFilterTool::setType(const std::string& value)
{
    // Setting the current type again writes nothing.
    if (value == type_) {
        return true;
    }
    // The filter keeps its threshold and its state across the change of kind.
    bool enabled = false;
    int threshold = 0;
    // Any text other than "trail" selects variant 0.
    const std::size_t next = value == "trail" ? 1 : 0;
    // Enable and threshold are read under the old type before the new variant's fields are
    // written. `type_` changes only if every step succeeds, though fields written before a failing
    // step stay written.
    if (!getEnable(enabled) || !getThreshold(threshold) ||
        !writeField(thresholdRow_.fields[next], static_cast<u32>(threshold)) || !writeEnables(enabled, next)) {
        return false;
    }
    type_ = value;
    return true;
}

} // namespace tavrion
