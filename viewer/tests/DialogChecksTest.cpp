// The plain checks behind the dialogs: number texts, the general settings' Save check, the
// Ethernet address check and the export and cut target check.
#include "DialogNumberText.h"
#include "EthAddressCheck.h"
#include "ExportTargetCheck.h"
#include "GeneralSettingsCheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>

namespace {

// The largest 32-bit and 64-bit values, passed as the upper bounds the number readers accept.
constexpr uint64_t kU32 = std::numeric_limits<uint32_t>::max();
constexpr uint64_t kU64 = std::numeric_limits<uint64_t>::max();

TEST(DialogNumberTextTest, StrictAndLenientReadings)
{
    // Each row gives the text, the bound, what strict must return, with nullopt for a refusal, and
    // what lenient must return.
    struct Case {
        const char* text;
        uint64_t max;
        std::optional<uint64_t> strict;
        uint64_t lenient;
    };
    // Strict accepts only decimal digits, optionally surrounded by spaces, that fit the bound.
    // Lenient agrees on those and gives 0 for most other texts, but still reads "+5" and the
    // eleven-digit "00000000005" as 5. One past the bound, 4294967296 for 32 bits, is refused by
    // strict and gives 0 from lenient rather than a wrapped value.
    const Case cases[] = {
        {"0", kU32, 0, 0},
        {"  42 ", kU32, 42, 42},
        {"4294967295", kU32, kU32, kU32},
        {"4294967296", kU32, std::nullopt, 0},
        {"-1", kU32, std::nullopt, 0},
        {"+5", kU32, std::nullopt, 5},
        {"0x10", kU32, std::nullopt, 0},
        {"12a", kU32, std::nullopt, 0},
        {"", kU32, std::nullopt, 0},
        {"   ", kU32, std::nullopt, 0},
        {"00000000005", kU32, std::nullopt, 5}, // eleven digits are more than a seconds value has
        {"4294967301", kU64, 4294967301ull, 4294967301ull},
        {"18446744073709551615", kU64, kU64, kU64},
        {"18446744073709551616", kU64, std::nullopt, 0},
        {"123abc", kU64, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DialogNumberText::strict(QString::fromUtf8(c.text), c.max), c.strict) << c.text;
        EXPECT_EQ(DialogNumberText::lenient(QString::fromUtf8(c.text), c.max), c.lenient) << c.text;
    }
}

TEST(DialogNumberTextTest, SteppingStopsAtTheBoundsAndTreatsUnparsedTextAsAsked)
{
    // unparsedAsZero chooses whether a text that does not read as a number is stepped from 0 or
    // left alone.
    struct Case {
        const char* text;
        uint64_t max;
        int64_t delta;
        bool unparsedAsZero;
        const char* result; // null: the text stays
    };
    // Steps stop at 0 and at the bound. 500000 − 1000000 gives 0, and 18446744073709000000 +
    // 1000000 = 18446744073710000000 passes the 64-bit maximum and so gives that maximum. A value
    // already at the bound the step would cross gives no change. With unparsedAsZero, "abc" + 1
    // gives "1", but "abc" − 1 stays because 0 is already the lower bound.
    const Case cases[] = {
        {"abc", kU32, 1, true, "1"},   {"abc", kU32, -1, true, nullptr}, {"0", kU32, -1, true, nullptr},
        {"0", kU32, 1, true, "1"},     {"4294967295", kU32, 1, true, nullptr},
        {"4294967295", kU32, -1, true, "4294967294"},
        {"abc", kU64, 1'000'000, false, nullptr}, {"500000", kU64, -1'000'000, false, "0"},
        {"0", kU64, -1'000'000, false, nullptr}, {"2500000", kU64, -1'000'000, false, "1500000"},
        {"18446744073709000000", kU64, 1'000'000, false, "18446744073709551615"},
        {"18446744073709551615", kU64, 1'000'000, false, nullptr},
    };
    for (const auto& c : cases) {
        const auto result = DialogNumberText::stepped(QString::fromUtf8(c.text), c.max, c.delta, c.unparsedAsZero);
        if (c.result) {
            ASSERT_TRUE(result.has_value()) << c.text << " " << c.delta;
            EXPECT_EQ(result->toStdString(), c.result) << c.text << " " << c.delta;
        } else {
            EXPECT_FALSE(result.has_value()) << c.text << " " << c.delta;
        }
    }
}

TEST(GeneralSettingsCheckTest, RefusesTheFirstUnusableFieldInFormOrder)
{
    // Makes an existing folder, a path that does not exist and a plain file, so a folder field can
    // be refused both for being absent and for not being a folder.
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString missing = dir.path() + "/missing";
    QFile file(dir.path() + "/file");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    using F = GeneralSettingsCheck::Field;
    struct Case {
        QString raw, video, edge, before, after;
        F field;
    };
    // Only the exact texts "Rising Edge" and "Falling Edge" pass, with no case folding or
    // trimming. The seconds fields accept surrounding spaces but not a sign, a hex prefix, a unit
    // suffix, a blank or a value past 4294967295. The last row is wrong in every field and must
    // name only the raw folder, the first field in form order.
    const Case cases[] = {
        {folder, folder, "Rising Edge", "5", "10", F::None},
        {folder, folder, "Falling Edge", " 0 ", "4294967295", F::None},
        {missing, folder, "Rising Edge", "5", "10", F::RawFolder},
        {folder, file.fileName(), "Rising Edge", "5", "10", F::VideoFolder},
        {folder, "", "Rising Edge", "5", "10", F::VideoFolder},
        {folder, folder, "rising edge", "5", "10", F::Edge},
        {folder, folder, "Rising Edge ", "5", "10", F::Edge},
        {folder, folder, "", "5", "10", F::Edge},
        {folder, folder, "Rising Edge", "5s", "10", F::BeforeTime},
        {folder, folder, "Rising Edge", "-1", "10", F::BeforeTime},
        {folder, folder, "Rising Edge", "+5", "10", F::BeforeTime},
        {folder, folder, "Rising Edge", "0x10", "10", F::BeforeTime},
        {folder, folder, "Rising Edge", "5", "4294967296", F::AfterTime},
        {folder, folder, "Rising Edge", "5", "  ", F::AfterTime},
        {missing, folder, "", "x", "y", F::RawFolder},
    };
    for (const auto& c : cases) {
        const auto result = GeneralSettingsCheck::check({c.raw, c.video, c.edge, c.before, c.after});
        EXPECT_EQ(result.field, c.field) << c.raw.toStdString() << "|" << c.edge.toStdString() << "|"
                                         << c.before.toStdString() << "|" << c.after.toStdString();
        // A message is present exactly when some field is refused.
        EXPECT_EQ(result.message == nullptr, c.field == F::None);
    }
    EXPECT_STREQ(GeneralSettingsCheck::check({missing, folder, "Rising Edge", "1", "1"}).message,
                 "This folder does not exist.");
    EXPECT_STREQ(GeneralSettingsCheck::check({folder, folder, "x", "1", "1"}).message,
                 "Choose Rising Edge or Falling Edge.");
    EXPECT_STREQ(GeneralSettingsCheck::check({folder, folder, "Rising Edge", "x", "1"}).message,
                 "Enter a whole number of seconds from 0 to 4294967295.");
}

TEST(EthAddressCheckTest, NamesTheFieldAndReasonBeforeAnyConversion)
{
    using F = EthAddressCheck::Field;
    // The messages are compared as C strings, so any change in wording or punctuation fails the
    // rows that use them.
    const char* const badIp = "Invalid IP address: enter four numbers from 0 to 255 separated by dots.";
    const char* const unusable = "This IP address cannot be given to a camera.";
    const char* const badMask = "Invalid subnet mask: leading ones followed by zeros, such as 255.255.255.0.";
    const char* const badGateway = "Invalid gateway: use 0.0.0.0 or an address inside the camera's subnet.";
    struct Case {
        const char* ip;
        const char* mask;
        const char* gateway;
        F field;
        const char* message;
    };
    const Case cases[] = {
        {"", "255.255.255.0", "192.168.1.1", F::Ip, badIp},
        {"1.2.3", "255.255.255.0", "0.0.0.0", F::Ip, badIp},
        {"1.2.3.4.5", "255.255.255.0", "0.0.0.0", F::Ip, badIp},
        {"256.1.1.1", "255.255.255.0", "0.0.0.0", F::Ip, badIp},
        {"300.0.0.1", "255.255.255.0", "0.0.0.0", F::Ip, badIp},
        {"01.2.3.4", "255.255.255.0", "0.0.0.0", F::Ip, badIp},
        {"1.2.3.4x", "255.255.255.0", "0.0.0.0", F::Ip, badIp},
        {" 1.2.3.4", "255.255.255.0", "0.0.0.0", F::Ip, badIp},
        {"-1.2.3.4", "255.255.255.0", "0.0.0.0", F::Ip, badIp},
        {"a.b.c.d", "255.255.255.0", "0.0.0.0", F::Ip, badIp},
        {"192.168.1.300", "255.255.255.0", "192.168.1.1", F::Ip, badIp},
        {"192.168.1.20", "255.0.255.0", "0.0.0.0", F::Mask, badMask},
        {"192.168.1.20", "255.255.255.255", "0.0.0.0", F::Mask, badMask},
        {"192.168.1.20", "0.0.0.0", "0.0.0.0", F::Mask, badMask},
        {"192.168.1.20", "a.b.c.d", "0.0.0.0", F::Mask, badMask},
        {"192.168.1.0", "255.255.255.0", "0.0.0.0", F::Ip, unusable},
        {"192.168.1.255", "255.255.255.0", "0.0.0.0", F::Ip, unusable},
        {"127.0.0.1", "255.0.0.0", "0.0.0.0", F::Ip, unusable},
        {"192.168.1.20", "255.255.255.0", "192.168.2.1", F::Gateway, badGateway},
        {"192.168.1.20", "255.255.255.0", "192.168.1.20", F::Gateway, badGateway},
        {"192.168.1.20", "255.255.255.0", "1.1", F::Gateway, badGateway},
        {"192.168.1.20", "255.255.255.0", "192.168.1.1", F::None, nullptr},
        {"10.0.0.5", "255.255.0.0", "0.0.0.0", F::None, nullptr},
    };
    for (const auto& c : cases) {
        const auto result = EthAddressCheck::check(c.ip, c.mask, c.gateway);
        EXPECT_EQ(result.field, c.field) << c.ip << " " << c.mask << " " << c.gateway;
        if (c.message) {
            EXPECT_STREQ(result.message, c.message) << c.ip << " " << c.mask << " " << c.gateway;
        } else {
            EXPECT_EQ(result.message, nullptr);
        }
    }
    const auto passed = EthAddressCheck::check("192.168.1.20", "255.255.255.0", "192.168.1.1");
    EXPECT_EQ(passed.ip, 0xC0A80114u);
    EXPECT_EQ(passed.mask, 0xFFFFFF00u);
    EXPECT_EQ(passed.gateway, 0xC0A80101u);
}

class ExportTargetCheckTest : public ::testing::Test {
protected:
    // Writes a small file that every request names as the open recording, so output paths can be
    // compared with a real file and with a link to it.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        recording = dir.path() + "/open.raw";
        QFile file(recording);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("raw");
    }

    // Every request describes a recording from 1000 to 9000 and names the fixture's file as the
    // open one; only the range texts, folder, name and ending vary.
    ExportTargetCheck::Request request(const QString& start, const QString& end, const QString& folder,
                                       const QString& name, const QString& ending = ".raw") const
    {
        ExportTargetCheck::Request r;
        r.startText = start;
        r.endText = end;
        r.folder = folder;
        r.fileName = name;
        r.recordingBegin = 1000;
        r.recordingEnd = 9000;
        r.openRecording = recording;
        r.ending = ending;
        return r;
    }

    QTemporaryDir dir;
    QString recording;
};

TEST_F(ExportTargetCheckTest, RefusalsInOrder)
{
    const QString folder = dir.path();
    const char* const times = "The start and end times must be whole numbers of microseconds.";
    const char* const order = "The end time must be after the start time.";
    const char* const outside = "The range must lie inside the recording.";
    const char* const noFolder = "This folder does not exist.";
    const char* const notPlain = "Enter a file name without a folder.";
    const char* const openOne = "The output cannot be the open recording.";
    // A symbolic link to the open recording, which shows that another name for the same file is
    // still refused.
    ASSERT_TRUE(QFile::link(recording, folder + "/link.raw"));
    struct Case {
        QString start, end, folder, name;
        const char* refusal;
    };
    // Each row breaks one rule. The times must parse, the end must come after the start, and both
    // must fall within 1000..9000 inclusive. The folder must exist and be a folder, and the name
    // must be a plain file name. The output must not resolve to the open recording: "open" counts
    // because the ".raw" ending is added before the comparison, and the link and the "/." folder
    // reach the same file by other paths.
    const Case cases[] = {
        {"123abc", "5000", folder, "a.raw", times},
        {"", "5000", folder, "a.raw", times},
        {"1000", "18446744073709551616", folder, "a.raw", times},
        {"5000", "5000", folder, "a.raw", order},
        {"6000", "5000", folder, "a.raw", order},
        {"999", "5000", folder, "a.raw", outside},
        {"1000", "9001", folder, "a.raw", outside},
        {"1000", "9000", folder + "/missing", "a.raw", noFolder},
        {"1000", "9000", recording, "a.raw", noFolder},
        {"1000", "9000", "", "a.raw", noFolder},
        {"1000", "9000", folder, "", notPlain},
        {"1000", "9000", folder, ".", notPlain},
        {"1000", "9000", folder, "..", notPlain},
        {"1000", "9000", folder, "sub/a.raw", notPlain},
        {"1000", "9000", folder, "open.raw", openOne},
        {"1000", "9000", folder, "open", openOne},
        {"1000", "9000", folder, "link.raw", openOne},
        {"1000", "9000", folder + "/.", "open.raw", openOne},
        {"1000", "9000", folder, "a.raw", nullptr},
    };
    for (const auto& c : cases) {
        const auto result = ExportTargetCheck::check(request(c.start, c.end, c.folder, c.name));
        if (c.refusal) {
            EXPECT_STREQ(result.refusal, c.refusal) << c.start.toStdString() << " " << c.end.toStdString() << " "
                                                    << c.folder.toStdString() << " " << c.name.toStdString();
        } else {
            EXPECT_TRUE(result.passed()) << result.refusal;
        }
    }
}

TEST_F(ExportTargetCheckTest, AppendsTheEndingAndReportsAnExistingOutput)
{
    const QString folder = dir.path() + "/";
    // The name has no ending, so the check appends ".raw"; the passed result also carries the
    // start and end parsed as numbers.
    auto result = ExportTargetCheck::check(request("1000", "9000", folder, "cut", ".raw"));
    ASSERT_TRUE(result.passed());
    EXPECT_EQ(result.fileName, "cut.raw");
    EXPECT_EQ(result.outputPath, folder + "/cut.raw"); // joined as they stand
    EXPECT_FALSE(result.exists);
    EXPECT_EQ(result.start, 1000u);
    EXPECT_EQ(result.end, 9000u);

    result = ExportTargetCheck::check(request("1000", "9000", dir.path(), "clip.RAW", ".raw"));
    EXPECT_EQ(result.fileName, "clip.RAW.raw"); // the readers' ending is case-sensitive
    result = ExportTargetCheck::check(request("1000", "9000", dir.path(), "video.mp4", ".mp4"));
    // A name that already ends in the requested ending is left as it is.
    EXPECT_EQ(result.fileName, "video.mp4");

    // An empty file where the output would go: after "there" gains ".mp4", the check still passes
    // and only reports exists instead of refusing.
    QFile existing(dir.path() + "/there.mp4");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    result = ExportTargetCheck::check(request("1000", "9000", dir.path(), "there", ".mp4"));
    ASSERT_TRUE(result.passed());
    EXPECT_TRUE(result.exists);
}

} // namespace
