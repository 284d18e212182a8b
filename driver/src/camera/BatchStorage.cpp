#include "BatchStorage.h"

#include <algorithm>
#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tavrion {

namespace {

constexpr size_t kEstimateBound = 64;           // an estimate may ask for at most this many times what is needed
constexpr size_t kLargePageMinimum = 2u << 20;
constexpr uintptr_t kLargePage = 2u << 20;

} // namespace

size_t BatchStorage::nextCapacity(size_t held, size_t needed, size_t expected, size_t known)
{
    const size_t doubled = held > ~size_t{0} / 2 ? ~size_t{0} : 2 * held;
    const size_t bound = needed > ~size_t{0} / kEstimateBound ? ~size_t{0} : kEstimateBound * needed;
    return std::max({needed, doubled, std::min(expected, bound), known});
}

void BatchStorage::growTo(std::vector<Event2D>& batch, size_t capacity, size_t needed)
{
    if (batch.capacity() >= capacity) {
        return;
    }
    std::vector<Event2D> grown;
    try {
        grown.reserve(std::min(capacity, grown.max_size()));
    } catch (const std::bad_alloc&) {
        // Too much asked ahead: settle for what must fit now.
        needed = std::max(needed, batch.size());
        if (needed >= capacity) {
            throw;
        }
        grown.reserve(needed);
    }
    populate(grown.data(), grown.capacity() * sizeof(Event2D));
    grown.insert(grown.end(), batch.begin(), batch.end());
    batch.swap(grown);
}

void BatchStorage::populate(void* data, size_t bytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
    if (to <= from) {
        return;
    }
#if defined(MADV_HUGEPAGE)
    const uintptr_t largeFrom = (from + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t largeTo = to & ~(kLargePage - 1);
    if (largeTo > largeFrom && largeTo - largeFrom >= kLargePageMinimum) {
        madvise(reinterpret_cast<void*>(largeFrom), largeTo - largeFrom, MADV_HUGEPAGE);
    }
#endif
    // Advice only: an older kernel refuses it and the pages fault in on first use as before.
    madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace tavrion
