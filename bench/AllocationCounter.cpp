/*
 * Replaces the global operator new and delete so each new call bumps a per-thread counter read by
 * threadAllocationCount; zero-byte requests malloc one byte.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local std::uint64_t threadAllocations = 0;
} // namespace

std::uint64_t threadAllocationCount()
{
    return threadAllocations;
}

void* operator new(std::size_t size)
{
    ++threadAllocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
