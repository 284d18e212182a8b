/*
 * Helpers for the raw-reader tests: a temporary folder that removes itself, encoders for single
 * EVT 3.0 words, writers that put a generated header in front of data bytes, and converters that
 * turn events and triggers into tuples so gtest can compare whole lists. readAllByTime drives a
 * loaded reader through seekTime and getNTimeEvents until reachedEndOfEvents, the read-by-time
 * pattern most tests use.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "FileText.h"
#include "tavrion/DvsFileHeader.h"
#include "tavrion/Event2D.h"
#include "tavrion/EventTriggerIn.h"
#include "tavrion/RawFileReader.h"

namespace tavrion::rawtest {

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavrion-reader-XXXXXX").string();
        // mkdtemp replaces the six X characters in place and creates the folder; on failure the
        // constructor throws, so no TempDir exists without its folder.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        // Owner permissions are added back first, so a folder whose permissions were removed can
        // still be deleted. Errors go to ec, so the destructor never throws.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    // Copying is deleted, so only one object ever removes the folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// EVT 3.0 words written by hand from the published format.
namespace evt3 {
inline u16 addrY(u16 y) { return static_cast<u16>(0x0000 | y); }
// The polarity sits at bit 11 above the coordinate, so x must stay below 0x800. For example,
// addrX(4, 1) is 0x2000 | 0x800 | 4 = 0x2804.
inline u16 addrX(u16 x, u8 p) { return static_cast<u16>(0x2000 | (p << 11) | x); }
inline u16 baseX(u16 x, u8 p) { return static_cast<u16>(0x3000 | (p << 11) | x); }
inline u16 vect12(u16 mask) { return static_cast<u16>(0x4000 | mask); }
inline u16 vect8(u16 mask) { return static_cast<u16>(0x5000 | mask); }
inline u16 timeLow(u16 low) { return static_cast<u16>(0x6000 | low); }
inline u16 timeHigh(u16 high) { return static_cast<u16>(0x8000 | high); }
inline u16 trigger(u16 channel, u16 value) { return static_cast<u16>(0xA000 | (channel << 8) | value); }

inline void put(std::vector<u8>& out, u16 word)
{
    // Words are stored low byte first, so 0x2804 becomes the bytes 0x04, 0x28.
    out.push_back(static_cast<u8>(word & 0xFF));
    out.push_back(static_cast<u8>(word >> 8));
}
} // namespace evt3

using tavrion::testing::readBytes;

inline void writeBytes(const std::string& path, const std::vector<u8>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string headerFor(u64 startTime, const std::string& serial = "TESTSERIAL")
{
    DvsFileInfo info;
    info.dvs_start_timestamp = startTime;
    info.serial_number = serial;
    return generateDvsFileHeader(info);
}

// Writes a recording: the header, then the data. Returns the data start.
inline u64 writeRecording(const std::string& path, u64 startTime, const std::vector<u8>& data)
{
    const std::string header = headerFor(startTime);
    std::vector<u8> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    writeBytes(path, bytes);
    // The header's length is the byte offset where the data begin.
    return header.size();
}

using EventTuple = std::tuple<u64, u16, u16, u8>;
using TriggerTuple = std::tuple<u64, i16, i16>;

inline std::vector<EventTuple> tuples(const std::vector<Event2D>& events)
{
    std::vector<EventTuple> out;
    out.reserve(events.size());
    for (const auto& e : events) {
        // Events are compared as (timestamp, x, y, polarity); triggers below as (timestamp, id,
        // polarity).
        out.emplace_back(e.timestamp, e.x, e.y, e.polarity);
    }
    return out;
}

inline std::vector<TriggerTuple> tuples(const std::vector<EventTriggerIn>& triggers)
{
    std::vector<TriggerTuple> out;
    for (const auto& t : triggers) {
        out.emplace_back(t.timestamp, t.id, t.polarity);
    }
    return out;
}

// The events of [t0, t1) of a time-ordered list.
inline std::vector<Event2D> window(const std::vector<Event2D>& events, u64 t0, u64 t1)
{
    std::vector<Event2D> out;
    for (const auto& e : events) {
        // The window is half-open: an event exactly at t1 is left out.
        if (e.timestamp >= t0 && e.timestamp < t1) {
            out.push_back(e);
        }
    }
    return out;
}

// Every event of a loaded reader, by time windows of `dt` from the start.
inline std::vector<Event2D> readAllByTime(RawFileReader& reader, u64 dt)
{
    std::vector<Event2D> all;
    u64 start = 0;
    // If the reader has no start time, start stays 0 and the seek below is expected to succeed
    // from there.
    reader.getStartTimeStamp(start);
    EXPECT_TRUE(reader.seekTime(start));
    // The loop relies on reachedEndOfEvents turning true after the last window; each window of dt
    // is appended in order.
    while (!reader.reachedEndOfEvents()) {
        const auto part = reader.getNTimeEvents(dt);
        all.insert(all.end(), part->begin(), part->end());
    }
    return all;
}

} // namespace tavrion::rawtest
