#pragma once

#include <cstddef>
#include <vector>

#include "tavrion/Event2D.h"
#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// Growth of batch vectors without page-fault storms. A window of a fast stream is tens of
// megabytes; faulting fresh memory in page by page, as a plain vector growth does, costs far more
// than filling it (a trap per 4 KiB page, worst inside a virtual machine) and stalls the thread
// that must keep pace with the device. Storage grown here is populated in one go instead.
class TAVRION_DRIVER_EXPORT BatchStorage {
public:
    // Moves `batch` into fresh storage for at least `capacity` events, populated before use;
    // keeps its events. Does nothing when the capacity is there already. When that much memory
    // is refused, settles for `needed` (std::bad_alloc when even that is refused).
    static void growTo(std::vector<Event2D>& batch, size_t capacity, size_t needed = 0);

    // Capacity to grow to when `needed` events must fit: at least double what is held (so growth
    // stays amortised), at least `expected` but never more than a bounded multiple of `needed`
    // (an estimate from a short stretch can be far off), and at least `known`, a size already seen.
    static size_t nextCapacity(size_t held, size_t needed, size_t expected, size_t known);

    // Asks the system to back [data, data + bytes) with memory now, with large pages where it can.
    static void populate(void* data, size_t bytes);
};

} // namespace tavrion
