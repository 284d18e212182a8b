/*
 * Writes and reads back the bookmark side file of raw recordings. textPart writes "key:value"
 * lines that readTextPart parses into a map, stopping at a zero byte; encodeEntries writes the
 * binary entries in little-endian order, and readEntries reads them back. readEntries checks every
 * entry against the recording's facts and rebuilds full event counts from the stored low 32 bits
 * through unwrapEventCounts. fingerprint hashes the sizes and up to three blocks of the recording,
 * so that a side file left beside a different recording can be told apart.
 */
#include "FileReader/BookmarkFile.h"

#include <array>
#include <algorithm>
#include <cstring>
#include <utility>

namespace tavrion {

namespace {

// A line longer than this is dropped whole by readTextPart rather than cut short.
constexpr size_t maxTextLine = 4096;

// Appends the value low byte first, shifting it as unsigned so a signed value does not
// sign-extend; put<u16>(0x1234) appends 0x34, then 0x12.
template <typename T>
void put(std::vector<u8>& out, T value)
{
    for (size_t i = 0; i < sizeof(T); ++i) {
        out.push_back(static_cast<u8>(static_cast<std::make_unsigned_t<T>>(value) >> (8 * i)));
    }
}

// The inverse of put: builds the value from sizeof(T) bytes, low byte first. The caller must
// provide that many bytes at p.
template <typename T>
T take(const u8* p)
{
    std::make_unsigned_t<T> value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
        value = static_cast<std::make_unsigned_t<T>>(value | (static_cast<std::make_unsigned_t<T>>(p[i]) << (8 * i)));
    }
    return static_cast<T>(value);
}

// Reads from a stream while counting down the bytes the caller allows.
class BoundedReader {
public:
    BoundedReader(std::istream& in, u64 bytes) : in_(in), left_(bytes) {}

    u64 left() const { return left_; }

    // A request larger than the remaining allowance is refused before anything is read. A short
    // read from the stream also returns false.
    bool read(u8* into, u64 bytes)
    {
        if (bytes > left_) {
            return false;
        }
        in_.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(bytes));
        if (static_cast<u64>(in_.gcount()) != bytes) {
            return false;
        }
        left_ -= bytes;
        return true;
    }

    template <typename T>
    bool read(T& value)
    {
        std::array<u8, sizeof(T)> bytes{};
        if (!read(bytes.data(), bytes.size())) {
            return false;
        }
        value = take<T>(bytes.data());
        return true;
    }

private:
    std::istream& in_;
    u64 left_;
};

// std::stoull skips leading whitespace and parses the leading digits, ignoring what follows, so
// "42x" gives 42. Text with no digits, or a value out of range, throws and yields nullopt.
std::optional<u64> leadingNumber(const std::string& text)
{
    try {
        return std::stoull(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Splits at the first colon and keeps the text after it untrimmed, so "max_byte:100" stores "100"
// and the number 100. A line without a colon is ignored, and a repeated key keeps its last value.
void storeLine(std::map<std::string, BookmarkFile::TextValue>& fields, const std::string& line)
{
    const auto colon = line.find(':');
    if (colon == std::string::npos) {
        return;
    }
    BookmarkFile::TextValue value;
    value.text = line.substr(colon + 1);
    value.number = leadingNumber(value.text);
    fields[line.substr(0, colon)] = std::move(value);
}

} // namespace

// A table-driven CRC-8 with polynomial 0x07, most significant bit first. Passing the previous
// result as crc continues the checksum over several pieces. The table is built once, on the first
// call.
u8 BookmarkFile::crc8(const u8* data, size_t size, u8 crc)
{
    static const std::array<u8, 256> table = [] {
        std::array<u8, 256> t{};
        for (int i = 0; i < 256; ++i) {
            u8 c = static_cast<u8>(i);
            for (int bit = 0; bit < 8; ++bit) {
                c = static_cast<u8>((c & 0x80) ? (c << 1) ^ 0x07 : c << 1);
            }
            t[static_cast<size_t>(i)] = c;
        }
        return t;
    }();
    for (size_t i = 0; i < size; ++i) {
        crc = table[crc ^ data[i]];
    }
    return crc;
}

// Six newline-ended lines in a fixed order. readTextPart reads them back into a map, so the order
// does not matter when reading.
std::string BookmarkFile::textPart(const std::string& version, const BookmarkFileFacts& facts)
{
    return "version:" + version + "\n" + "max_byte:" + std::to_string(facts.fileSize) + "\n" +
           "sensor_width:" + std::to_string(facts.width) + "\n" + "sensor_height:" + std::to_string(facts.height) + "\n" +
           "fingerprint:" + facts.fingerprint + "\n" + "trigger_bits:" + std::to_string(facts.triggerBits) + "\n";
}

// Returns an empty string when dataStart lies past fileSize or any block cannot be read whole.
// Otherwise it mixes 16 size bytes, then the block at the file start, the block at the data start
// and the tail block, and gives 16 lowercase hex digits.
std::string BookmarkFile::fingerprint(std::istream& recording, u64 dataStart, u64 fileSize)
{
    if (dataStart > fileSize) {
        return {};
    }
    // FNV-1a, 64 bits: no secret to keep, only a replacement to notice.
    u64 hash = 0xcbf29ce484222325ull;
    const auto mix = [&hash](const u8* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            hash = (hash ^ data[i]) * 0x100000001b3ull;
        }
    };
    std::vector<u8> sizes;
    put<u64>(sizes, dataStart);
    put<u64>(sizes, fileSize);
    mix(sizes.data(), sizes.size());

    const u64 dataBytes = fileSize - dataStart;
    // With B = fingerprintBlock, the tail block is min(B, dataBytes − B) bytes ending at fileSize,
    // so it never overlaps the data-start block. For example, dataBytes = B + 10 hashes the last
    // 10 bytes. When dataBytes ≤ B, tail equals fileSize and the block is skipped.
    const u64 tail = dataBytes > fingerprintBlock ? fileSize - std::min(fingerprintBlock, dataBytes - fingerprintBlock) : fileSize;
    const std::pair<u64, u64> blocks[] = {
        {0, std::min(dataStart, fingerprintBlock)},
        {dataStart, std::min(dataBytes, fingerprintBlock)},
        {tail, fileSize - tail},
    };
    std::vector<u8> block(fingerprintBlock);
    for (const auto& [offset, size] : blocks) {
        if (size == 0) {
            continue;
        }
        // Clears any earlier eof or fail state so the seek can work; the stream is also cleared on
        // every return.
        recording.clear();
        recording.seekg(static_cast<std::streamoff>(offset));
        recording.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(size));
        if (!recording || static_cast<u64>(recording.gcount()) != size) {
            recording.clear();
            return {};
        }
        mix(block.data(), static_cast<size_t>(size));
    }
    recording.clear();
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    // Fills the digits from the last one backwards, one nibble at a time, so the most significant
    // nibble comes first and leading zeros are kept.
    for (int i = 15; i >= 0; --i, hash >>= 4) {
        text[static_cast<size_t>(i)] = digits[hash & 0xF];
    }
    return text;
}

// The layout is a u64 entry count, then a 37-byte fixed part per entry: key, filePos, a zero byte,
// timestamp, the low 32 bits of eventNum and the trigger count. Each trigger then follows in 12
// bytes (id, polarity, timestamp). These are the same offsets readEntries takes.
std::vector<u8> BookmarkFile::encodeEntries(const Bookmarks& bookmarks)
{
    std::vector<u8> out;
    put<u64>(out, bookmarks.size());
    for (const auto& [key, mark] : bookmarks) {
        put<u64>(out, key);
        put<u64>(out, mark.filePos);
        put<u8>(out, 0);
        put<u64>(out, mark.timestamp);
        put<u32>(out, static_cast<u32>(mark.eventNum)); // low 32 bits; loading restores the rest
        put<u64>(out, mark.triggers.size());
        for (const auto& trigger : mark.triggers) {
            put<i16>(out, trigger.id);
            put<i16>(out, trigger.polarity);
            put<u64>(out, trigger.timestamp);
        }
    }
    return out;
}

// Reads byte by byte from the stream buffer. It stops at end of stream, setting eofbit, or at a
// zero byte, which it consumes, so the stream is left just past it. The last unterminated line is
// still stored.
std::map<std::string, BookmarkFile::TextValue> BookmarkFile::readTextPart(std::istream& in)
{
    std::map<std::string, TextValue> fields;
    std::string line;
    bool overlong = false;
    std::streambuf* buf = in.rdbuf();
    for (;;) {
        const int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof() || c == 0 || c == '\n') {
            if (!overlong) {
                storeLine(fields, line);
            }
            line.clear();
            overlong = false;
            if (c != '\n') {
                if (c == std::char_traits<char>::eof()) {
                    in.setstate(std::ios::eofbit);
                }
                return fields;
            }
            continue;
        }
        if (line.size() < maxTextLine) {
            line.push_back(static_cast<char>(c));
        } else {
            overlong = true;
        }
    }
}

// Rebuilds 64-bit counts from rising offsets. Each step's difference is taken modulo 2^32: a
// stored value of 0xFFFFFFF0 followed by 0x10 gives 0x20, so the count grows by 32. A span with
// more than six events per byte fails, and so do falling offsets or a span over maxSpanBytes.
bool BookmarkFile::unwrapEventCounts(const std::vector<u64>& offsets, const std::vector<u32>& stored,
                                     std::vector<u64>& counts)
{
    if (offsets.size() != stored.size()) {
        return false;
    }
    counts.assign(stored.size(), 0);
    for (size_t i = 0; i < stored.size(); ++i) {
        if (i == 0) {
            counts[0] = stored[0];
            continue;
        }
        if (offsets[i] < offsets[i - 1]) {
            return false;
        }
        const u64 span = offsets[i] - offsets[i - 1];
        if (span > maxSpanBytes) {
            return false;
        }
        // A span of at most maxSpanBytes holds fewer than 2^32 events, so the low 32 bits of
        // the difference are the whole difference.
        const u64 delta = static_cast<u32>(stored[i] - stored[i - 1]);
        if (delta > span * 6) {
            return false;
        }
        counts[i] = counts[i - 1] + delta;
    }
    return true;
}

// Requires count to lie between 1 and dataBytes/chunkSize + 2. Keys must equal their timestamps,
// rise strictly and not exceed maxKey. Offsets must rise strictly and lie on chunk boundaries from
// dataStart, with the last exactly at fileSize. The first entry must be at dataStart with the
// start time as its key, and every byte must be consumed. out changes only on success.
bool BookmarkFile::readEntries(std::istream& in, u64 bytes, const BookmarkFileFacts& facts, Bookmarks& out)
{
    if (facts.fileSize < facts.dataStart || facts.chunkSize == 0) {
        return false;
    }
    const u64 dataBytes = facts.fileSize - facts.dataStart;
    // For example, chunkSize 131072 and dataBytes 300000 give 4: chunk bookmarks at 0, 131072 and
    // 262144 past dataStart, plus the closing one at fileSize.
    const u64 maxCount = dataBytes / facts.chunkSize + 2;

    BoundedReader reader(in, bytes);
    u64 count = 0;
    // Checking the count against the bytes left rejects a corrupt count before the vectors reserve
    // space for it.
    if (!reader.read(count) || count == 0 || count > maxCount || count > reader.left() / entryBytes) {
        return false;
    }

    std::vector<u64> keys;
    std::vector<u64> offsets;
    std::vector<u32> stored;
    std::vector<std::vector<EventTriggerIn>> triggers;
    keys.reserve(count);
    offsets.reserve(count);
    stored.reserve(count);
    triggers.reserve(count);
    std::vector<u8> record;
    for (u64 i = 0; i < count; ++i) {
        std::array<u8, entryBytes> entry{};
        if (!reader.read(entry.data(), entry.size())) {
            return false;
        }
        const u64 key = take<u64>(entry.data());
        const u64 filePos = take<u64>(entry.data() + 8);
        const u64 timestamp = take<u64>(entry.data() + 17);
        const u32 eventNum = take<u32>(entry.data() + 25);
        const u64 triggerCount = take<u64>(entry.data() + 29);
        if (key != timestamp || key > maxKey || (!keys.empty() && key <= keys.back())) {
            return false;
        }
        if (!offsets.empty() && filePos <= offsets.back()) {
            return false;
        }
        const bool last = i + 1 == count;
        if (last ? filePos != facts.fileSize
                 : (filePos < facts.dataStart || filePos >= facts.fileSize ||
                    (filePos - facts.dataStart) % facts.chunkSize != 0)) {
            return false;
        }
        if (i == 0 && (filePos != facts.dataStart || key != facts.startTime)) {
            return false;
        }
        // The same bound keeps a corrupt trigger count from sizing the record buffer beyond the
        // file.
        if (triggerCount > reader.left() / triggerBytes) {
            return false;
        }
        record.resize(triggerCount * triggerBytes);
        if (!reader.read(record.data(), record.size())) {
            return false;
        }
        std::vector<EventTriggerIn> spanTriggers;
        spanTriggers.reserve(triggerCount);
        for (u64 k = 0; k < triggerCount; ++k) {
            const u8* p = record.data() + k * triggerBytes;
            spanTriggers.emplace_back(take<i16>(p), take<i16>(p + 2), take<u64>(p + 4));
        }
        keys.push_back(key);
        offsets.push_back(filePos);
        stored.push_back(eventNum);
        triggers.push_back(std::move(spanTriggers));
    }
    if (reader.left() != 0) {
        return false;
    }
    // Each trigger is one word of its span; the closing bookmark has no span.
    for (size_t i = 0; i < triggers.size(); ++i) {
        const u64 span = i + 1 < offsets.size() ? offsets[i + 1] - offsets[i] : 0;
        if (triggers[i].size() > span / 2) {
            return false;
        }
    }
    std::vector<u64> counts;
    // The first bookmark sits at the data start, before any event, so its count must be zero.
    if (!unwrapEventCounts(offsets, stored, counts) || counts.front() != 0) {
        return false;
    }

    Bookmarks result;
    for (size_t i = 0; i < keys.size(); ++i) {
        RawFileReader::Bookmark mark;
        mark.filePos = offsets[i];
        mark.timestamp = keys[i];
        mark.eventNum = counts[i];
        mark.triggers = std::move(triggers[i]);
        // The keys are already strictly ascending, so each insert goes at the end.
        result.emplace_hint(result.end(), keys[i], std::move(mark));
    }
    out = std::move(result);
    return true;
}

} // namespace tavrion
