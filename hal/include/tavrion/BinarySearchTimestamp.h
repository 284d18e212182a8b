#pragma once

#include "tavrion/Event2D.h"
#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// The first event of the time-ordered range [first, last) whose timestamp is >= t; last if none.
TAVRION_HAL_EXPORT const Event2D* binarySearchTimestamp(const Event2D* first, const Event2D* last, u64 t);
TAVRION_HAL_EXPORT Event2D* binarySearchTimestamp(Event2D* first, Event2D* last, u64 t);

} // namespace tavrion
