#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// Counts what a recording queue turned away and says when to warn about it: at the first drop,
// then at most once a second. The caller holds its own queue lock around count().
class TAVRION_DRIVER_EXPORT DropWarning {
public:
    struct Due {
        uint64_t total = 0;
        uint64_t sinceLast = 0;
    };

    // Adds `amount`; the totals when a warning is due now.
    bool count(uint64_t amount, Due& due);
    uint64_t total() const { return total_.load(); }

private:
    std::atomic<uint64_t> total_{0};
    uint64_t atLastWarning_ = 0;
    std::chrono::steady_clock::time_point lastWarning_{};
};

} // namespace tavrion
