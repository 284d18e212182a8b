#pragma once

#include <vector>

#include "tavrion/RegisterOperation.h"
#include "tavrion/tavriondriver_export.h"

// The event sensors' register scripts. They are built while the library loads and never change;
// nothing may use them from another static initialiser (their order across files is not fixed).
namespace tavrion {

TAVRION_DRIVER_EXPORT extern const std::vector<RegisterOperation> imx636StopSequence;  // 7 records
TAVRION_DRIVER_EXPORT extern const std::vector<RegisterOperation> imx636InitSequenceA; // 27 records
TAVRION_DRIVER_EXPORT extern const std::vector<RegisterOperation> imx636InitSequenceB; // 81 records
TAVRION_DRIVER_EXPORT extern const std::vector<RegisterOperation> imx636StartSequence; // 5 records
TAVRION_DRIVER_EXPORT extern const std::vector<RegisterOperation> genx320StopSequence; // 7 records
TAVRION_DRIVER_EXPORT extern const std::vector<RegisterOperation> genx320InitSequence; // 28 records

} // namespace tavrion
