#pragma once

#include <system_error>
#include <thread>

namespace tavrion {

// Runs work(first, last) over the rows [0, rows) in two parts at once: [0, split) on a thread of
// its own, [split, rows) on the caller's; returns once both are done. Each row is handled by
// exactly one call, so a per-row result is the same as from work(0, rows). A split outside
// (0, rows), or a thread that cannot be started, runs everything on the caller's thread.
// `work` must not throw.
template <typename Work>
void splitRows(int rows, int split, const Work& work)
{
    if (split <= 0 || split >= rows) {
        work(0, rows);
        return;
    }
    std::jthread upper;
    try {
        upper = std::jthread([&work, split] { work(0, split); });
    } catch (const std::system_error&) {
        work(0, split);
    }
    work(split, rows);
}

} // namespace tavrion
