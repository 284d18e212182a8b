/*
 * Keeps the first and latest stamps added and reports how far the latest lies past a given stamp.
 */
#include "tavrion/StreamLossSpan.h"

namespace tavrion {

void StreamLossSpan::add(uint64_t stamp)
{
    if (!first_) {
        first_ = stamp;
    }
    last_ = stamp;
}

uint64_t StreamLossSpan::lostSince(uint64_t from) const
{
    return last_ > from ? last_ - from : 0;
}

} // namespace tavrion
