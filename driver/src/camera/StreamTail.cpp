#include "tavrion/StreamTail.h"

#include <utility>

namespace tavrion {

void StreamTail::take(EventStream& stream, const Record& record)
{
    stream.takeQueued([&](std::vector<u8>& buffer, u64 droppedBefore) {
        record(buffer, droppedBefore);
        // The ring has let go of it: the bytes move, they are not copied.
        buffers_.push_back(std::move(buffer));
    });
}

void StreamTail::decode(const Decode& decode)
{
    std::vector<std::vector<u8>> buffers;
    buffers.swap(buffers_);
    for (auto& buffer : buffers) {
        decode(buffer);
    }
}

} // namespace tavrion
