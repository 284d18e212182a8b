#pragma once

namespace tavrion {

// The parameter tools of a camera; cameras keep their tools in a map ordered by this value.
enum class ToolType : int {
    Biases = 0,
    TriggerIn = 1,
    Sync = 2,
    AntiFlicker = 3,
    EventTrailFilter = 4,
    EventRateControl = 5,
    ROI = 6,
    ApsCtrl = 7,
};

} // namespace tavrion
