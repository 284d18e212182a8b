#pragma once

#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// Which hardware layer this build carries.
TAVRION_HAL_EXPORT const char* halName();

} // namespace tavrion
