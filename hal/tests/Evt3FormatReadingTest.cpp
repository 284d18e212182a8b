// What we write as EVT 3.0 reads the same in a decoder that follows the format word by word.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Evt3FormatModel.h"
#include "TempDir.h"
#include "tavrion/DvsFileHeader.h"
#include "tavrion/RawRecordingWriter.h"
#include "tavrion/SyntheticEventGenerator.h"

using namespace tavrion;

namespace {

// The data part of a recording, as a reader finds it behind the header.
std::vector<u8> dataOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    DvsFileInfo info;
    EXPECT_TRUE(readDvsFileHeader(in, info));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

// As `rawrecording write` makes one: the synthetic scene with trigger edges in stretches of
// 100 ms through the recording writer; here across a wrap of the 24-bit time.
TEST(Evt3FormatReading, AGeneratedRecordingReadsAlike)
{
    SyntheticStreamOptions options;
    options.startTime = (u64{1} << 24) - 600'000;
    options.eventRate = 500'000;
    options.triggerPeriod = 100'000;
    SyntheticEventGenerator generator(options);
    tavrion::testing::TempDir dir;
    const std::string path = dir.file("generated.raw");
    RawRecordingWriter writer;
    DvsFileInfo info;
    info.dvs_start_timestamp = options.startTime;
    ASSERT_TRUE(writer.open(path, info));
    SyntheticStretch stretch;
    for (int i = 0; i < 12; ++i) {
        generator.next(100'000, stretch);
        ASSERT_TRUE(writer.write(stretch.bytes));
    }
    ASSERT_TRUE(writer.close());

    const auto data = dataOf(path);
    ASSERT_GT(data.size(), 1'000'000u);
    EXPECT_TRUE(test::readsAsTheFormatSays(data));
}
