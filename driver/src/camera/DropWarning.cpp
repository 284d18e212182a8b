/*
 * Adds up drop counts and reports a warning at most once a second, with the very first count
 * always reported.
 */
#include "tavrion/DropWarning.h"

namespace tavrion {

bool DropWarning::count(uint64_t amount, Due& due)
{
    const uint64_t total = total_ += amount;
    const auto now = std::chrono::steady_clock::now();
    // Example: 5 at the start warns with {5,5}; 3 half a second later is held; 4 at 1.2 s warns
    // with {12,7}.
    if (total != amount && now - lastWarning_ < std::chrono::seconds(1)) {
        return false;
    }
    due = {total, total - atLastWarning_};
    lastWarning_ = now;
    atLastWarning_ = total;
    return true;
}

} // namespace tavrion
