/*
 * Splits a byte buffer into consecutive pieces. evenOffsets and randomOffsets produce ascending
 * cut positions strictly inside the buffer, and cut turns such a list into byte vectors. A fixed
 * seed reproduces the same random split.
 */
#include "tavrion/StreamChunks.h"

#include <algorithm>
#include <stdexcept>

#include "tavrion/SplitMix64.h"

namespace tavrion {

std::vector<size_t> StreamChunks::evenOffsets(size_t size, size_t step)
{
    std::vector<size_t> offsets;
    if (step == 0) {
        return offsets;
    }
    // For example, size 10 and step 4 give offsets 4 and 8, and cut supplies the final piece up to
    // the end.
    for (size_t at = step; at < size; at += step) {
        offsets.push_back(at);
    }
    return offsets;
}

std::vector<size_t> StreamChunks::randomOffsets(size_t size, u64 seed, size_t minChunk, size_t maxChunk)
{
    // A zero minimum would let offsets stop advancing, and max < min would make the spread
    // argument wrap.
    if (minChunk == 0 || maxChunk < minChunk) {
        throw std::invalid_argument("chunk sizes must satisfy 1 <= min <= max");
    }
    SplitMix64 random(seed);
    std::vector<size_t> offsets;
    for (size_t at = minChunk + random.below(maxChunk - minChunk + 1); at < size;
         at += minChunk + random.below(maxChunk - minChunk + 1)) {
        offsets.push_back(at);
    }
    return offsets;
}

std::vector<std::vector<u8>> StreamChunks::cut(const std::vector<u8>& bytes, const std::vector<size_t>& offsets)
{
    std::vector<std::vector<u8>> pieces;
    size_t begin = 0;
    auto take = [&](size_t end) {
        // Offsets that do not move forward or that lie past the end are skipped, so duplicate,
        // unsorted or zero offsets never create empty pieces.
        if (end > begin && end <= bytes.size()) {
            pieces.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(begin),
                bytes.begin() + static_cast<std::ptrdiff_t>(end));
            begin = end;
        }
    };
    for (size_t offset : offsets) {
        take(offset);
    }
    // Takes the tail after the last offset, so an empty buffer yields no pieces.
    take(bytes.size());
    return pieces;
}

} // namespace tavrion
