// RawFileReader on a whole file: whatever the bytes, loading never crashes, and a loaded recording
// reads by count, by time, after seeks and through cuts as one pass of the decoder reads it.
// Reserved words (which carry nothing) can be put between pieces of the data, so that small inputs
// span several chunks and bookmarks.
#include <filesystem>
#include <sstream>

#include "FuzzInput.h"
#include "ReaderCheck.h"
#include "ScratchFolder.h"
#include "tavrion/DvsFileHeader.h"
#include "tavrion/SplitMix64.h"

using namespace tavrion;
using namespace tavrion::fuzz;

namespace {

constexpr size_t kPiece = 256;
constexpr size_t kPadWords = 4096;
constexpr u16 kReservedWord = 0x9000;

// The header's length when it reads, else 0 (then nothing is padded).
size_t headerLength(const std::vector<u8>& bytes)
{
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    DvsFileInfo info;
    try {
        if (!readDvsFileHeader(in, info)) {
            return 0;
        }
    } catch (const std::exception&) {
        return 0;
    }
    const auto at = in.tellg();
    return at < 0 ? 0 : static_cast<size_t>(at);
}

std::vector<u8> padded(const std::vector<u8>& bytes, unsigned factor)
{
    const size_t header = headerLength(bytes);
    if (factor == 0 || (header == 0 && !bytes.empty() && bytes[0] == '%')) {
        return bytes;
    }
    std::vector<u8> out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(header));
    for (size_t at = header; at < bytes.size(); at += kPiece) {
        const size_t end = std::min(bytes.size(), at + kPiece);
        out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(end));
        if (end - at == kPiece) {
            for (size_t i = 0; i < factor * kPadWords; ++i) {
                out.push_back(static_cast<u8>(kReservedWord & 0xFF));
                out.push_back(static_cast<u8>(kReservedWord >> 8));
            }
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzInput input(data, size);
    const u8 shape = input.byte();
    SplitMix64 choices(input.number(4));
    const std::vector<u8> file = padded(input.rest(), shape & 7);

    const ScratchFolder& scratch = ScratchFolder::instance();
    const std::string path = scratch.file("input.raw");
    writeFile(path, file);
    std::error_code ec;
    std::filesystem::remove(RawFileReader::sideFilePath(path), ec);

    RawFileReader reader(path);
    if (!reader.loadFile()) {
        return 0;
    }
    ReaderCheck verify(reader, file, scratch.file("cut.raw"));
    verify.triggers();
    verify.sequential(1 + choices.below(shape & 8 ? 7 : 100000), 1 + choices.below(50000));
    for (int i = 0; i < 4; ++i) {
        verify.seekByTime(choices.next(), 1 + choices.below(i % 2 ? 10 : 100000));
        verify.seekByCount(choices.next(), 1 + choices.below(i % 2 ? 3 : 100000));
    }
    verify.seekByTime(verify.end() - verify.start(), 1 + choices.below(1000)); // the end time itself
    if (shape & 16) {
        verify.cut(choices.next(), choices.next());
    }
    // A second load reads the side file the first one wrote and must agree with it.
    RawFileReader again(path);
    check(again.loadFile(), "the second load of a recording fails");
    check(again.getAllBookmarks() == reader.getAllBookmarks(), "the side file gives other bookmarks");
    return 0;
}
