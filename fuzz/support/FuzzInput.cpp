/*
 * Reads a fuzzer input from the front, one byte at a time, and reads bytes past the end as zero.
 * Also provides the file-writing and aborting helpers that the fuzz checks use.
 */
#include "FuzzInput.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace tavrion::fuzz {

u8 FuzzInput::byte()
{
    return used_ < size_ ? data_[used_++] : 0;
}

u64 FuzzInput::number(size_t bytes)
{
    u64 value = 0;
    // Bytes 01 02 03 with bytes = 3 give 0x030201; a request above 8 reads only 8.
    for (size_t i = 0; i < bytes && i < 8; ++i) {
        value |= u64{byte()} << (8 * i);
    }
    return value;
}

std::vector<u8> FuzzInput::rest()
{
    // Takes everything unread and marks it used, so later byte calls give zeros.
    std::vector<u8> out(data_ + used_, data_ + size_);
    used_ = size_;
    return out;
}

void writeFile(const std::string& path, const std::vector<u8>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close, so a failure while flushing also counts.
    if (!out) {
        fail("cannot write " + path);
    }
}

void fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace tavrion::fuzz
