#pragma once

#include <istream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tavrion/DvsFileHeader.h"
#include "tavrion/RawFileReader.h"
#include "tavrion/Types.h"
#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// What a side file must agree with: the recording it indexes.
struct BookmarkFileFacts {
    u64 fileSize = 0;
    u16 width = 0;
    u16 height = 0;
    u64 dataStart = 0; // offset of the first data byte
    u64 startTime = 0; // the header's event start time
    u64 chunkSize = 131072;
    std::string fingerprint; // of the recording's header and data (BookmarkFile::fingerprint); empty: unknown
    // Bits of a trigger word's value that the bookmarks' triggers were read with: 2 for a combined
    // recording (its syncs are value 2), 1 for an event camera's. Side files without the line were
    // all read in one bit.
    u64 triggerBits = 1;
};

// The bytes of the bookmark side file: "key:value" text lines (the recording's fingerprint and the
// triggers' encoding among them), a 0x00 separator, a u64 count,
// the bookmarks (little-endian) and a CRC-8 of everything before it.
class TAVRION_DRIVER_EXPORT BookmarkFile {
public:
    using Bookmarks = std::map<u64, RawFileReader::Bookmark>;

    struct TextValue {
        std::string text;
        std::optional<u64> number;
    };

    static constexpr u64 maxFileSize = 1048576000;
    static constexpr u64 entryBytes = 37;
    static constexpr u64 triggerBytes = 12;
    // A span of more bytes could hold 2^32 events (six per byte), which a 32-bit count cannot tell.
    static constexpr u64 maxSpanBytes = 715827882;
    // Far beyond the times of any recording whose header the reader accepts: a key above it is forged.
    static constexpr u64 maxKey = 2 * kMaxHeaderTime;
    // The fingerprint reads at most this much of the header, of the data's start and of its end.
    static constexpr u64 fingerprintBlock = 65536;

    // CRC-8 with polynomial 0x07, initial value `crc`, nothing reflected, no final XOR.
    static u8 crc8(const u8* data, size_t size, u8 crc = 0);

    static std::string textPart(const std::string& version, const BookmarkFileFacts& facts);

    // Ties a side file to its recording: a hash (16 hex digits) of the sizes, of the header and of the
    // first and the last block of the data, so that a recording replaced by another one of the same
    // size (an edited copy) is told apart without reading more than three small blocks. Empty when
    // the recording cannot be read.
    static std::string fingerprint(std::istream& recording, u64 dataStart, u64 fileSize);
    // The count and the entries, in key order.
    static std::vector<u8> encodeEntries(const Bookmarks& bookmarks);

    // Reads the text part up to and including its 0x00 (or to the end). Lines longer than a
    // text part ever needs are skipped, so a damaged file cannot make this hold much.
    static std::map<std::string, TextValue> readTextPart(std::istream& in);

    // Reads the count and the entries, which take exactly `bytes` bytes, and accepts them only
    // when they can describe the recording of `facts`.
    static bool readEntries(std::istream& in, u64 bytes, const BookmarkFileFacts& facts, Bookmarks& out);

    // Restores 64-bit counts from their low 32 bits, given the offsets of the bookmarks.
    // False when a span could hold 2^32 events or more, or holds more than its bytes can encode.
    static bool unwrapEventCounts(const std::vector<u64>& offsets, const std::vector<u32>& stored,
                                  std::vector<u64>& counts);
};

} // namespace tavrion
