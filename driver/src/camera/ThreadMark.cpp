/*
 * While it lives, holds the constructing thread's id in a shared atomic slot, and empties the slot
 * on destruction.
 */
#include "ThreadMark.h"

namespace tavrion {

ThreadMark::ThreadMark(std::atomic<std::thread::id>& slot) : slot_(slot)
{
    slot_ = std::this_thread::get_id();
}

ThreadMark::~ThreadMark()
{
    slot_ = std::thread::id();
}

bool ThreadMark::isCurrent(const std::atomic<std::thread::id>& slot)
{
    return slot.load() == std::this_thread::get_id();
}

} // namespace tavrion
