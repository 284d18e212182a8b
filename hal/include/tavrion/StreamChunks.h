#pragma once

#include <cstddef>
#include <vector>

#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// Cutting a byte stream the way transports and file reads do, so that words and multi-word
// sequences straddle the pieces.
class TAVRION_HAL_EXPORT StreamChunks {
public:
    // Offsets every `step` bytes (odd steps give odd offsets); step 0 gives none.
    static std::vector<size_t> evenOffsets(size_t size, size_t step);
    // Ascending offsets with pieces of minChunk..maxChunk bytes (1 <= minChunk <= maxChunk), fixed by the seed.
    static std::vector<size_t> randomOffsets(size_t size, u64 seed, size_t minChunk, size_t maxChunk);
    // The pieces between the offsets, each a vector of its own. Offsets out of order, repeated or
    // beyond the end are skipped; no piece is empty.
    static std::vector<std::vector<u8>> cut(const std::vector<u8>& bytes, const std::vector<size_t>& offsets);
};

} // namespace tavrion
