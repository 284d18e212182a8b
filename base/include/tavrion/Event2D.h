#pragma once

#include <cstddef>
#include <type_traits>

#include "tavrion/Types.h"

namespace tavrion {

// One event of the event sensor. The layout is shared with the decoder, which writes these directly.
struct Event2D {
    u16 x = 0;
    u16 y = 0;
    u8 polarity = 0;
    u64 timestamp = 0;

    Event2D() = default;
    Event2D(u16 x_, u16 y_, u8 polarity_, u64 timestamp_) : x(x_), y(y_), polarity(polarity_), timestamp(timestamp_) {}
};

static_assert(sizeof(Event2D) == 16);
static_assert(offsetof(Event2D, x) == 0);
static_assert(offsetof(Event2D, y) == 2);
static_assert(offsetof(Event2D, polarity) == 4);
static_assert(offsetof(Event2D, timestamp) == 8);
static_assert(std::is_trivially_copyable_v<Event2D>);

} // namespace tavrion
