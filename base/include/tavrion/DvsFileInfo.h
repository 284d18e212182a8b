#pragma once

#include <chrono>
#include <string>

#include "tavrion/Types.h"

namespace tavrion {

// The facts of a raw recording, as the recorder writes them and the reader finds them.
struct DvsFileInfo {
    u64 dvs_start_timestamp = 0;
    u64 reserved0 = 0; // kept for layout; never set or read
    u64 aps_start_timestamp = 0; // 0 = no frame stream
    u64 reserved1 = 0; // kept for layout; never set or read
    u16 width = 0;
    u16 height = 0;
    std::string serial_number;
    std::chrono::system_clock::time_point date{};
};

} // namespace tavrion
