#pragma once

// Hands an event camera a decoded trigger edge, as its decoding thread does: tests and benchmarks
// count exact edges instead of waiting on the simulation's timing of them (a replayed stream
// carries none). Shared by the viewer's tests and its benchmark program.

#include <tavrion/DvsCameraPrivate.h>

#include <functional>
#include <memory>
#include <utility>

namespace tavrion {

struct DvsCameraTestAccess {
    static void trigger(DvsCamera& camera, EventTriggerIn edge)
    {
        static_cast<DvsCameraPrivate&>(camera).triggerInArrived(edge);
    }
    // Where the camera's recorder opens its files from now on (a test disk).
    static void setRecordOutputs(DvsCamera& camera, std::function<std::unique_ptr<RecordOutput>()> outputs)
    {
        static_cast<DvsCameraPrivate&>(camera).recorder.setOutputs(std::move(outputs));
    }
};

} // namespace tavrion
