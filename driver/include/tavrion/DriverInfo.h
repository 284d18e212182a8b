#pragma once

#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// The hardware layer the driver runs on.
TAVRION_DRIVER_EXPORT const char* driverHalName();

} // namespace tavrion
