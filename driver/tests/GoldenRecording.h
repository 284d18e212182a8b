#pragma once

// A recording written word by word, so that every offset, time and count of its index is known.
#include <gtest/gtest.h>

#include <fstream>

#include "FileReader/BookmarkFile.h"
#include "RawRecordingSupport.h"

namespace tavrion::rawtest {

inline constexpr u64 goldenChunk = 131072;
inline constexpr u64 goldenStart = 40960; // TIME_HIGH 10

inline void putLE(std::vector<u8>& out, u64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<u8>(value >> (8 * i)));
    }
}

// Chunk one sets the row and the vector base, then only time words up to its last word, a
// TIME_HIGH step that closes the first span. Chunk two's first events rely on that row and base.
class GoldenRecording : public ::testing::Test {
protected:
    void SetUp() override
    {
        evt3::put(data, evt3::timeHigh(10));
        evt3::put(data, evt3::addrY(5));
        evt3::put(data, evt3::addrX(100, 1));  // (100, 5, 1) at 40960
        evt3::put(data, evt3::trigger(0, 1));   // rising edge, channel 0, at 40960
        evt3::put(data, evt3::timeLow(500));    // 41460
        evt3::put(data, evt3::baseX(200, 0));
        evt3::put(data, evt3::vect12(0b101));   // (200, 5, 0), (202, 5, 0) at 41460; base 212
        while (data.size() < goldenChunk - 2) {
            evt3::put(data, evt3::timeLow(500));
        }
        evt3::put(data, evt3::timeHigh(11));    // 45056, the last word of chunk one
        evt3::put(data, evt3::vect8(0b11));     // (212, 5, 0), (213, 5, 0) at 45056
        evt3::put(data, evt3::trigger(2, 0));   // falling edge, channel 2, at 45056
        evt3::put(data, evt3::timeLow(100));    // 45156
        evt3::put(data, evt3::addrX(7, 1));     // (7, 5, 1) at 45156
        path = dir.file("golden.raw");
        dataStart = writeRecording(path, goldenStart, data);
        fileSize = dataStart + data.size();
        expected = {{100, 5, 1, 40960}, {200, 5, 0, 41460}, {202, 5, 0, 41460},
                    {212, 5, 0, 45056}, {213, 5, 0, 45056}, {7, 5, 1, 45156}};
    }

    // The recording's fingerprint as its side file carries it.
    std::string fingerprint() const
    {
        std::ifstream in(path, std::ios::binary);
        return BookmarkFile::fingerprint(in, dataStart, fileSize);
    }

    // The text part of the side file before the fingerprint line, and the whole of it (an event
    // camera's recording: its triggers are read in one bit).
    std::string sideFacts() const
    {
        return "version:1.0.0\nmax_byte:" + std::to_string(fileSize) + "\nsensor_width:1280\nsensor_height:720\n";
    }
    std::string sideText() const { return sideFacts() + "fingerprint:" + fingerprint() + "\ntrigger_bits:1\n"; }

    std::vector<u8> goldenSideFile() const
    {
        const std::string text = sideText();
        std::vector<u8> bytes(text.begin(), text.end());
        bytes.push_back(0);
        putLE(bytes, 3, 8);
        const auto entry = [&bytes](u64 key, u64 pos, u64 count, std::vector<std::tuple<i16, i16, u64>> triggers) {
            putLE(bytes, key, 8);
            putLE(bytes, pos, 8);
            putLE(bytes, 0, 1);
            putLE(bytes, key, 8);
            putLE(bytes, count, 4);
            putLE(bytes, triggers.size(), 8);
            for (const auto& [id, polarity, t] : triggers) {
                putLE(bytes, static_cast<u16>(id), 2);
                putLE(bytes, static_cast<u16>(polarity), 2);
                putLE(bytes, t, 8);
            }
        };
        entry(40960, dataStart, 0, {{0, 1, 40960}});
        entry(45056, dataStart + goldenChunk, 3, {{2, 0, 45056}});
        entry(45156, fileSize, 6, {});
        bytes.push_back(BookmarkFile::crc8(bytes.data(), bytes.size()));
        return bytes;
    }

    std::string sidePath() const { return dir.file("golden.trmark.tmp"); }

    TempDir dir;
    std::vector<u8> data;
    std::string path;
    u64 dataStart = 0;
    u64 fileSize = 0;
    std::vector<Event2D> expected;
};

} // namespace tavrion::rawtest
