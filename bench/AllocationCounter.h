#pragma once

#include <cstdint>

// Heap allocations made so far by the calling thread (the benchmark program counts every operator new).
std::uint64_t threadAllocationCount();
