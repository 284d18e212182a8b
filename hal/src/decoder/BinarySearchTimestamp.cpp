/*
 * Finds, in a range of events sorted by timestamp, the first event whose timestamp is at or after
 * a given time.
 */
#include "tavrion/BinarySearchTimestamp.h"

#include <algorithm>

namespace tavrion {

const Event2D* binarySearchTimestamp(const Event2D* first, const Event2D* last, u64 t)
{
    // Returns last when every event is earlier than t; an unsorted range gives no meaningful
    // result.
    return std::partition_point(first, last, [t](const Event2D& e) { return e.timestamp < t; });
}

Event2D* binarySearchTimestamp(Event2D* first, Event2D* last, u64 t)
{
    return const_cast<Event2D*>(binarySearchTimestamp(static_cast<const Event2D*>(first), last, t));
}

} // namespace tavrion
