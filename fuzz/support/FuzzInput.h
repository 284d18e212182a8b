#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tavrion/Types.h"

namespace tavrion::fuzz {

// An input taken apart from the front: small choices first, the rest as the data to parse.
// Taking past the end gives zeros, so every input is usable.
class FuzzInput {
public:
    FuzzInput(const u8* data, size_t size) : data_(data), size_(size) {}

    u8 byte();
    u64 number(size_t bytes); // little-endian, at most 8 bytes
    std::vector<u8> rest();
    size_t left() const { return size_ - used_; }

private:
    const u8* data_;
    size_t size_;
    size_t used_ = 0;
};

void writeFile(const std::string& path, const std::vector<u8>& bytes);

// A broken promise of the code under test: prints what and aborts, which the fuzzer reports.
[[noreturn]] void fail(const std::string& what);
inline void check(bool holds, const std::string& what)
{
    if (!holds) {
        fail(what);
    }
}

} // namespace tavrion::fuzz
