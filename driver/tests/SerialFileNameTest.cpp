#include <gtest/gtest.h>

#include "RecorderFixture.h"
#include "tavrion/SerialFileName.h"

namespace tavrion::recorder_test {
namespace {

struct SerialCase {
    const char* serial;
    const char* name;
};

class SerialNames : public testing::TestWithParam<SerialCase> {};

TEST_P(SerialNames, BecomeSafeFileNames)
{
    EXPECT_EQ(serialForFileName(GetParam().serial), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Serials, SerialNames,
    testing::Values(SerialCase{"SN123", "SN123"}, SerialCase{"00ca-Fe_7.2", "00ca-Fe_7.2"}, SerialCase{"", ""},
        SerialCase{"SN/../x", "SN____x"}, SerialCase{"..", "__"}, SerialCase{"...", "__."},
        SerialCase{"a\\b", "a_b"}, SerialCase{"SN\n% evt 2.0", "SN___evt_2.0"}, SerialCase{"\xC3\xA9", "__"},
        SerialCase{"/abs", "_abs"}));

// Hostile serials only ever name files inside the cache folder, and the recording still reads.
class HostileSerial : public RecorderTest, public testing::WithParamInterface<const char*> {};

TEST_P(HostileSerial, CacheFilesStayInTheFolderAndTheHeaderHasOneSerialLine)
{
    const std::string serial = GetParam();
    fs::create_directories(cacheDir() + "/inner");
    const std::string innerDir = cacheDir() + "/inner";
    rec->setFileInfo(infoFor(serial, 0));
    rec->setFileCacheTime(2, innerDir);
    for (int i = 0; i < 4; ++i) {
        cacheAt(1000000 + static_cast<u64>(i) * 1000000);
    }
    // One more buffer, into the file that the last one started: once it is on disk, that change of
    // files is over, and a recording started now finds the ring as it settles.
    cacheAt(4000001);
    // Nothing lands beside the cache folder.
    EXPECT_EQ(filesIn(cacheDir()), std::set<std::string>{"inner"});
    EXPECT_EQ(filesIn(tmp.path()), std::set<std::string>{"cache"});
    for (const auto& name : filesIn(innerDir)) {
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_NE(name.rfind(serialForFileName(serial) + "_", 0), std::string::npos) << name;
    }

    const Recording r = saveHistory(tmp.file("out.raw"), 1, serial);
    ASSERT_TRUE(r.parsed);
    EXPECT_EQ(countOf(r.header, "\n% serial_number "), 1u) << r.header;
    EXPECT_EQ(countOf(r.header, "\n% evt "), 1u) << r.header;
    EXPECT_EQ(r.info.dvs_start_timestamp, 3000000u);
    // A ring of two: the whole file of second 3 and the one being written (the last two buffers).
    EXPECT_EQ(r.data.size(), 3 * kFullPiece);
    EXPECT_TRUE(r.data == streamBytes(2 * kFullPiece, 3 * kFullPiece));
}

INSTANTIATE_TEST_SUITE_P(Serials, HostileSerial, testing::Values("SN/../x", "..", "a\\b", "SN\n% evt 2.0", "../../.."));

} // namespace
} // namespace tavrion::recorder_test
