/*
 * Tests the time and rate parsers of SettingDisplayItem and the camera settings panel that uses
 * them. Three static functions are checked by tables. parseTimeText turns "ms" or "us" text into
 * microseconds, accumulationTime keeps only 1 µs to 1 s, and frameRateForSlowRate turns a
 * slow-motion rate into frames. The Panel fixture builds a SidebarCameraSettingUI, finds its two
 * combo boxes by object name, and attaches signal spies once the panel is built. The panel tests
 * then pick items or type into the line edits, and read the emitted values and the border colour
 * in the inner combo box's style sheet.
 */
#include "SettingDisplayItem.h"
#include "SidebarCameraSettingUI.h"
#include "TRComboBoxBase.h"
#include "TrComboBox.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(SettingDisplayItem, ParsesTimesInMillisecondsAndMicroseconds)
{
    // "33.33ms" gives 33.33 × 1000 = 33330 µs, and the unit is matched in any case. An unknown
    // unit ("5s"), text that is not a number, zero, negatives and NaN all give 0. Infinity, or a
    // value too large to fit, gives the uint64_t maximum.
    const std::pair<QString, uint64_t> cases[] = {
        {"33.33ms", 33330}, {"33.33MS", 33330}, {"33.33Ms", 33330}, {"1ms", 1000}, {"1000ms", 1000000},
        {"250us", 250},     {"250US", 250},     {"5s", 0},          {"abc", 0},    {"abcms", 0},
        {"0ms", 0},         {"-5ms", 0},        {"nanms", 0},       {"infms", std::numeric_limits<uint64_t>::max()},
        {"-infms", 0},      {"1e30ms", std::numeric_limits<uint64_t>::max()},       {"1000.001ms", 1000001},
    };
    for (const auto& [text, us] : cases) {
        EXPECT_EQ(SettingDisplayItem::parseTimeText(text), us) << text.toStdString();
    }
}

TEST(SettingDisplayItem, AcceptsOneMicrosecondToOneSecond)
{
    // A bare number is read as milliseconds: "50" gives 50000. Both 1 µs and 1000000 µs are
    // accepted, while "1000.001ms" (1000001 µs) is just past the top and refused. The parser's 0
    // and its maximum both fall outside the range.
    const std::pair<QString, std::optional<uint64_t>> cases[] = {
        {"33.33ms", 33330}, {"1000ms", 1000000}, {"50", 50000}, {"1us", 1}, {"1000000us", 1000000},
        {"0ms", std::nullopt}, {"1000.001ms", std::nullopt}, {"-5ms", std::nullopt}, {"nanms", std::nullopt},
        {"infms", std::nullopt}, {"1e30ms", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [text, us] : cases) {
        EXPECT_EQ(SettingDisplayItem::accumulationTime(text), us) << text.toStdString();
    }
}

TEST(SettingDisplayItem, SlowRatesGiveThirtyFramesPerUnit)
{
    // The rate is multiplied by thirty and the fraction dropped: "0.5" gives 15 and "0.04" gives
    // 1.2, so 1. Rates above 1000 are refused, as are results of 0, negatives, NaN, infinity and
    // non-numbers.
    const std::pair<QString, std::optional<uint32_t>> cases[] = {
        {"1", 30}, {"2", 60}, {"5", 150}, {"10", 300}, {"100", 3000}, {"1000", 30000}, {"0.5", 15}, {"1e3", 30000},
        {"0.04", 1},
        {"0.03", std::nullopt}, // a frame rate of 0
        {"0.02", std::nullopt}, {"1001", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt},
        {"abc", std::nullopt}, {"", std::nullopt}, {"-1", std::nullopt},
    };
    for (const auto& [text, fps] : cases) {
        EXPECT_EQ(SettingDisplayItem::frameRateForSlowRate(text), fps) << text.toStdString();
    }
}

QString innerBorder(TrComboBox* box)
{
    // \b lets "border" also match inside "border-left". The first such declaration, up to its ';',
    // is returned, or an empty string if there is none.
    const QRegularExpressionMatch m =
        QRegularExpression("(\\bborder[^;]*;)").match(box->comboBox()->styleSheet());
    return m.captured(1);
}

// Members are built in declaration order, so the panel exists before either spy attaches to it.
// The combo pointers are looked up in the body and stay null if an object name differs, which the
// first panel test asserts.
struct Panel {
    Panel()
    {
        time = panel.findChild<TrComboBox*>("widget_combobox_accumulation_time");
        rate = panel.findChild<TrComboBox*>("widget_combobox_frame_rate");
    }
    // The editable text field of each TrComboBox's inner QComboBox.
    QLineEdit* timeEdit() const { return time->comboBox()->lineEdit(); }
    QLineEdit* rateEdit() const { return rate->comboBox()->lineEdit(); }

    SidebarCameraSettingUI panel;
    TrComboBox* time = nullptr;
    TrComboBox* rate = nullptr;
    QSignalSpy timeSpy{&panel, &SidebarCameraSettingUI::signalCumulativeTimeChanged};
    QSignalSpy fpsSpy{&panel, &SidebarCameraSettingUI::signalFpsChanged};
};

TEST(SidebarCameraSettingUI, HoldsTheListsAndEmitsNothingWhileBuilt)
{
    Panel p;
    ASSERT_NE(p.time, nullptr);
    ASSERT_NE(p.rate, nullptr);
    QStringList times;
    for (int i = 0; i < p.time->comboBox()->count(); ++i) {
        times << p.time->comboBox()->itemText(i);
    }
    // The list contents must match in this exact order, not only as a set.
    EXPECT_EQ(times, QStringList({"33.33ms", "100ms", "10ms", "1ms"}));
    QStringList rates;
    for (int i = 0; i < p.rate->comboBox()->count(); ++i) {
        rates << p.rate->comboBox()->itemText(i);
    }
    EXPECT_EQ(rates, QStringList({"1", "2", "5", "10", "100", "1000"}));
    EXPECT_EQ(p.timeSpy.count(), 0);
    EXPECT_EQ(p.fpsSpy.count(), 0);
}

TEST(SidebarCameraSettingUI, PickingAnItemAppliesItAtOnce)
{
    Panel p;
    // Index 1 is "100ms", which gives 100000 µs; index 5 is "1000", which gives 30000 fps. No
    // Return key is needed for either.
    p.time->comboBox()->setCurrentIndex(1);
    ASSERT_FALSE(p.timeSpy.isEmpty());
    EXPECT_EQ(p.timeSpy.last().at(0).value<uint64_t>(), 100000U);
    p.rate->comboBox()->setCurrentIndex(5);
    ASSERT_FALSE(p.fpsSpy.isEmpty());
    EXPECT_EQ(p.fpsSpy.last().at(0).value<uint32_t>(), 30000U);
}

TEST(SidebarCameraSettingUI, TypedTimesApplyAsTheyAreTypedWithTheCursorKept)
{
    Panel p;
    p.timeEdit()->clear();
    // The spy is cleared after clear() so that only the typing is counted.
    p.timeSpy.clear();
    QTest::keyClicks(p.timeEdit(), "50");
    ASSERT_FALSE(p.timeSpy.isEmpty());
    EXPECT_EQ(p.timeSpy.last().at(0).value<uint64_t>(), 50000U);
    // Typing "50" is read as bare milliseconds. The field gains the "ms" suffix, while the cursor
    // stays at 2, after the digits.
    EXPECT_EQ(p.timeEdit()->text(), "50ms");
    EXPECT_EQ(p.timeEdit()->cursorPosition(), 2);
    // The border is kBlue-like while the text is being edited and turns grey after
    // editingFinished. The value stays as last emitted.
    EXPECT_EQ(innerBorder(p.time), "border: 1px solid #004B6A;");
    emit p.timeEdit()->editingFinished(); // Return
    EXPECT_EQ(innerBorder(p.time), "border: 1px solid #A7A7A7;");
    EXPECT_EQ(p.timeSpy.last().at(0).value<uint64_t>(), 50000U);
}

TEST(SidebarCameraSettingUI, InvalidTextsTurnRedAndKeepTheLastValue)
{
    const QString times[] = {"0ms", "1000.001ms", "-5ms", "nanms", "infms", "1e30ms", "abc"};
    for (const QString& text : times) {
        // A fresh Panel for each text keeps a red border or a failed value from carrying over to
        // the next case.
        Panel p;
        p.timeEdit()->setText("10ms");
        p.timeSpy.clear();
        p.timeEdit()->setText(text);
        emit p.timeEdit()->editingFinished();
        EXPECT_EQ(p.timeSpy.count(), 0) << text.toStdString();
        EXPECT_EQ(innerBorder(p.time), "border: 1px solid #FF6058;") << text.toStdString();
    }
    // "0.02" and "0.03" give a frame rate of 0 and are refused like the other texts.
    const QString rates[] = {"0.02", "0.03", "1001", "nan", "inf"};
    for (const QString& text : rates) {
        Panel p;
        p.fpsSpy.clear();
        p.rateEdit()->setText(text);
        emit p.rateEdit()->editingFinished();
        EXPECT_EQ(p.fpsSpy.count(), 0) << text.toStdString();
        EXPECT_EQ(innerBorder(p.rate), "border: 1px solid #FF6058;") << text.toStdString();
    }
}

TEST(SidebarCameraSettingUI, DisablingTheSlowRateLeavesTheTimeUsable)
{
    Panel p;
    // Disabling the rate combo leaves the time combo enabled and still emitting: setText("1ms")
    // alone reports 1000 µs.
    p.panel.setFrameRateEnabled(false);
    EXPECT_FALSE(p.rate->isEnabled());
    EXPECT_TRUE(p.time->isEnabled());
    p.timeEdit()->setText("1ms");
    ASSERT_FALSE(p.timeSpy.isEmpty());
    EXPECT_EQ(p.timeSpy.last().at(0).value<uint64_t>(), 1000U);
    p.panel.setFrameRateEnabled(true);
    EXPECT_TRUE(p.rate->isEnabled());
}

} // namespace
