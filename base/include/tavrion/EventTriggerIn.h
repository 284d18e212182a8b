#pragma once

#include <cstddef>
#include <type_traits>

#include "tavrion/Types.h"

namespace tavrion {

// One edge on a trigger input.
struct EventTriggerIn {
    i16 polarity = 0;
    u64 timestamp = 0;
    i16 id = 0;

    EventTriggerIn() = default;
    // The channel comes first here although polarity is the first field: callers rely on this order.
    EventTriggerIn(i16 id_, i16 polarity_, u64 timestamp_) : polarity(polarity_), timestamp(timestamp_), id(id_) {}
};

static_assert(sizeof(EventTriggerIn) == 24);
static_assert(offsetof(EventTriggerIn, polarity) == 0);
static_assert(offsetof(EventTriggerIn, timestamp) == 8);
static_assert(offsetof(EventTriggerIn, id) == 16);
static_assert(std::is_trivially_copyable_v<EventTriggerIn>);

} // namespace tavrion
