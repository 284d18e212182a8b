#pragma once

#include <cstdint>
#include <fstream>
#include <istream>
#include <string>
#include <vector>

namespace tavrion::testing {

// What is left of a stream, read in blocks: a byte-wise read of a large recording takes minutes
// under ThreadSanitizer.
template <class Bytes>
Bytes readRestAs(std::istream& in)
{
    Bytes bytes;
    std::vector<char> block(1u << 20);
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        bytes.insert(bytes.end(), block.data(), block.data() + in.gcount());
    }
    return bytes;
}

inline std::string readRest(std::istream& in)
{
    return readRestAs<std::string>(in);
}

inline std::vector<uint8_t> readRestBytes(std::istream& in)
{
    return readRestAs<std::vector<uint8_t>>(in);
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return readRest(in);
}

inline std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return readRestBytes(in);
}

inline void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

} // namespace tavrion::testing
