/*
 * Tests stream tools that do not need a device: StreamChunks cutting a byte stream into pieces at
 * offsets and producing even or bounded random offsets, and RawRecordingWriter writing a header
 * followed by unchanged data, in one call or piece by piece. Files are written into a per-test
 * temporary directory that the fixture removes afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "FileText.h"
#include "tavrion/DvsFileHeader.h"
#include "tavrion/RawRecordingWriter.h"
#include "tavrion/StreamChunks.h"

using namespace tavrion;

namespace {

TEST(StreamChunks, CutsAtTheOffsetsIntoNonEmptyPieces)
{
    const std::vector<u8> bytes = {0, 1, 2, 3, 4, 5, 6};
    // Offsets 0, the second 3, 2 (going backwards) and 7 and 99 (at or past the end) add no cut,
    // so only 3 and 5 split the seven bytes, giving [0,3), [3,5) and [5,7).
    const auto pieces = StreamChunks::cut(bytes, {0, 3, 3, 2, 5, 7, 99});
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], (std::vector<u8>{0, 1, 2}));
    EXPECT_EQ(pieces[1], (std::vector<u8>{3, 4}));
    EXPECT_EQ(pieces[2], (std::vector<u8>{5, 6}));
    EXPECT_TRUE(StreamChunks::cut({}, {1, 2}).empty());
}

TEST(StreamChunks, OffsetsCoverTheStreamInBoundedSteps)
{
    // Multiples of the step below the size: 3 and 6 for size 7; a step of 0 gives no offsets.
    EXPECT_EQ(StreamChunks::evenOffsets(7, 3), (std::vector<size_t>{3, 6}));
    EXPECT_TRUE(StreamChunks::evenOffsets(7, 0).empty());
    const auto offsets = StreamChunks::randomOffsets(100000, 4, 1, 9);
    size_t previous = 0;
    bool odd = false;
    for (size_t at : offsets) {
        ASSERT_GE(at - previous, 1u);
        ASSERT_LE(at - previous, 9u);
        ASSERT_LT(at, 100000u);
        odd = odd || (at % 2 == 1);
        previous = at;
    }
    EXPECT_TRUE(odd);
    EXPECT_GT(100000 - previous, 0u);
    // The same arguments give the same offsets.
    EXPECT_EQ(StreamChunks::randomOffsets(100000, 4, 1, 9), offsets);
    // A minimum step of 0, or a minimum greater than the maximum, is rejected.
    EXPECT_THROW(StreamChunks::randomOffsets(10, 1, 0, 5), std::invalid_argument);
    EXPECT_THROW(StreamChunks::randomOffsets(10, 1, 6, 5), std::invalid_argument);
}

class RawRecordingWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The seed and test name in the path keep different tests and runs from sharing a
        // directory.
        dir_ = std::filesystem::temp_directory_path() /
            ("tavrion-raw-writer-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(RawRecordingWriterTest, WritesTheHeaderThenTheDataUnchanged)
{
    DvsFileInfo info;
    info.serial_number = "SIM0001";
    info.dvs_start_timestamp = 16'000'000;
    // The data includes a '%' and a newline byte, and must still come back whole after the header
    // has been read.
    const std::vector<u8> data = {0x01, 0x80, 0x05, 0x00, 0x10, 0x20, 0x25, '%', 0x0A};
    const auto path = (dir_ / "rec.raw").string();
    ASSERT_TRUE(RawRecordingWriter::writeFile(path, info, data));

    std::ifstream in(path, std::ios::binary);
    DvsFileInfo read;
    ASSERT_TRUE(readDvsFileHeader(in, read));
    EXPECT_EQ(read.serial_number, "SIM0001");
    EXPECT_EQ(read.dvs_start_timestamp, 16'000'000u);
    const std::vector<u8> rest = tavrion::testing::readRestBytes(in);
    EXPECT_EQ(rest, data);
}

TEST_F(RawRecordingWriterTest, WritesInPiecesAndReportsFailure)
{
    const auto path = (dir_ / "pieces.raw").string();
    {
        RawRecordingWriter writer;
        ASSERT_TRUE(writer.open(path, DvsFileInfo{}));
        EXPECT_TRUE(writer.write({1, 2}));
        EXPECT_TRUE(writer.write({3}));
    } // closed by the destructor
    std::ifstream in(path, std::ios::binary);
    DvsFileInfo read;
    ASSERT_TRUE(readDvsFileHeader(in, read));
    const std::vector<u8> rest = tavrion::testing::readRestBytes(in);
    EXPECT_EQ(rest, (std::vector<u8>{1, 2, 3}));

    // A writer whose open failed refuses writes, yet close still reports success.
    RawRecordingWriter nowhere;
    EXPECT_FALSE(nowhere.open((dir_ / "missing" / "x.raw").string(), DvsFileInfo{}));
    EXPECT_FALSE(nowhere.write({1}));
    EXPECT_TRUE(nowhere.close());
}

} // namespace
