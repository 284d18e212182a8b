#pragma once

#include <functional>
#include <vector>

#include "tavrion/EventStream.h"
#include "tavrion/Types.h"
#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// What a stop made on a camera's own acquisition thread (from one of its callbacks) finds still
// queued in the stream it has just stopped. That thread is inside the decoder then, so the stop
// cannot decode; it hands every buffer to the recording at once, before it returns, so that each
// byte lands in the recording that ran at the stop whatever another thread does to the recordings
// next, and keeps the buffers for the decoder, which the thread feeds once it is back in its loop,
// after the rest of the buffer it was decoding. Touched by that thread alone.
class TAVRION_DRIVER_EXPORT StreamTail {
public:
    using Record = std::function<void(std::vector<u8>& buffer, u64 droppedBefore)>;
    using Decode = std::function<void(std::vector<u8>& buffer)>;

    // Takes what `stream` still queues, oldest first: `record` gets each buffer now (and may change
    // it in place); the buffers as it left them are kept for decode().
    void take(EventStream& stream, const Record& record);
    // Hands what take() kept to `decode`, oldest first, and forgets it.
    void decode(const Decode& decode);

private:
    std::vector<std::vector<u8>> buffers_;
};

} // namespace tavrion
