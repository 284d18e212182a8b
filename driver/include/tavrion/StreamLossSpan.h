#pragma once

#include <cstdint>
#include <optional>

#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// The stretch of the stream a recording holds, told by the dropped-bytes stamps of the buffers it
// took (each buffer carries the stream's drop total of the moment it was queued): the stream lost
// inside the recording what the stamp grew by from its first buffer to its last. Drops before its
// first buffer or after its last lie outside the file, whenever the total was read. The caller
// guards it with its own lock.
class TAVRION_DRIVER_EXPORT StreamLossSpan {
public:
    // A new recording: no buffer yet.
    void clear() { first_.reset(); }
    // A buffer the recording holds, in stream order.
    void add(uint64_t stamp);
    // The bytes the stream lost between the first buffer and the last.
    uint64_t lost() const { return first_ ? lostSince(*first_) : 0; }
    // From a buffer with stamp `from` (a first byte kept from earlier, such as a cache file's) to
    // the last buffer added. A stamp above the last one (another stream's) counts nothing.
    uint64_t lostSince(uint64_t from) const;

private:
    std::optional<uint64_t> first_;
    uint64_t last_ = 0;
};

} // namespace tavrion
