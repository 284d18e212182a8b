#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavrion/RegisterMap.h"
#include "tavrion/StreamSource.h"
#include "tavrion/Types.h"

namespace tavrion {
class SimulatedRegisterFile;
}

namespace tavrion::sim {

// Reads what a simulated sensor's registers say about its output, through the same parameter
// bindings the tools write: the trigger input, the region of interest, the event-rate limit and the
// contrast thresholds.
class SensorRegisterView {
public:
    SensorRegisterView(bool genx320, u16 width, u16 height);

    // Call under the device's register lock.
    void sample(const SimulatedRegisterFile& registers, SensorOutputState& state);

private:
    struct FieldRef {
        u32 address = 0;
        u32 mask = 0;
        u8 start = 0;
        u32 defaultValue = 0;

        u32 read(const SimulatedRegisterFile& registers) const;
    };

    std::optional<FieldRef> resolve(const std::string& reg, const std::string& field) const;
    std::optional<FieldRef> resolveParameter(const std::string& tool, const std::string& name, size_t index = 0) const;
    std::vector<FieldRef> resolveMasks(const std::string& tool, const std::string& name, u16 lines) const;

    RegisterMap map_;
    u16 width_;
    u16 height_;
    std::optional<FieldRef> triggerEnable_;
    u32 triggerAddress_ = 0; // camera-level register, when the map has no field for it
    std::optional<FieldRef> roiEnable_;
    std::optional<FieldRef> roiMode_;
    u32 roiModeAddress_ = 0; // camera-level register, when the map has no field for it
    u32 roiKeepValue_ = 1;   // the mode value that keeps the inside
    std::vector<FieldRef> columnMasks_;
    std::vector<FieldRef> rowMasks_;
    std::optional<FieldRef> rateEnable_;
    std::optional<FieldRef> rate_;
    double rateScale_ = 1;
    std::optional<FieldRef> thresholdOn_;
    std::optional<FieldRef> thresholdOff_;
    double thresholdMax_ = 255;
};

} // namespace tavrion::sim
