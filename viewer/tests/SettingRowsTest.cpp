/*
 * Tests the setting rows that pair a parameter key with an editor. It covers the key/label
 * conversions, the number row (line edit, +/- buttons and a slider), the list row and the switch
 * row. NumberRow builds a SettingBaseWithLineEdit, sets its range, then its value, and attaches
 * the spy only afterwards, so setup reports are never counted. Each report carries the key and
 * then the value. Validity and focus are read from the line edit's border declaration, compared
 * against kRed, kGrey and kBlue.
 */
#include "ParamKeyText.h"
#include "SettingBaseWithComboBox.h"
#include "SettingBaseWithLineEdit.h"
#include "SettingBaseWithSwitchButton.h"
#include "TRComboBoxBase.h"
#include "TrComboBox.h"
#include "TrLineEditBase.h"
#include "TrSlider.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

namespace {

// ---- key and label ----

TEST(ParamKeyText, ConvertsByAsciiRulesBothWays)
{
    struct Case {
        std::string key;
        std::string label;
        std::string back;
    };
    // toDisplayName turns underscores into spaces and capitalizes the first ASCII letter of each
    // word; a digit does not close the word start ("a_1b" gives "A 1B"). toParamKey lowercases and
    // turns spaces back into underscores, so "Mixed_CASE" returns as "mixed_case". Tabs and
    // doubled separators are kept one for one.
    const Case cases[] = {
        {"abc_def", "Abc Def", "abc_def"},
        {"a_1b", "A 1B", "a_1b"},           // the word start survives the digit
        {"Mixed_CASE", "Mixed CASE", "mixed_case"},
        {"a\tb", "A\tB", "a\tb"},
        {"x__y", "X  Y", "x__y"},
        {"", "", ""},
        {"max_event_rate", "Max Event Rate", "max_event_rate"},
        // Bytes past ASCII are no letters: copied as they are, and the word start stays open.
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9T\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toDisplayName(c.key), c.label) << c.key;
        EXPECT_EQ(toParamKey(c.label), c.back) << c.label;
    }
}

// ---- number row ----

QString borderOf(const SettingBaseWithLineEdit& row)
{
    // The border declaration of the row's inner line edit, found the same way as innerBorder in
    // the display tests.
    const QString sheet = row.findChild<TrLineEditBase*>("le_tr_line_edit")->styleSheet();
    const QRegularExpressionMatch m = QRegularExpression("(\\bborder[^;]*;)").match(sheet);
    return m.captured(1);
}

const QString kRed = "border: 1px solid #FF6058;";
const QString kGrey = "border: 1px solid #ACACAC;";
const QString kBlue = "border: 1px solid #004B6A;";

// The range is set before the value so that the value is clamped against the intended bounds.
struct NumberRow {
    NumberRow(int min, int max, int start, const std::string& key = "abc_def")
        : row(std::make_unique<SettingBaseWithLineEdit>(key))
    {
        row->setRange(min, max);
        row->setValue(start);
        spy = std::make_unique<QSignalSpy>(row.get(), &SettingBaseWithLineEdit::signalItemValueChanged);
    }
    TrLineEditBase* edit() const { return row->findChild<TrLineEditBase*>("le_tr_line_edit"); }
    void type(const QString& text) const { edit()->setText(text); }
    void plus() const { QTest::mouseClick(row->findChild<QPushButton*>("pb_add_item_value"), Qt::LeftButton); }
    void minus() const { QTest::mouseClick(row->findChild<QPushButton*>("pb_sub_item_value"), Qt::LeftButton); }
    // INT_MIN stands for no report, a value that no case expects. at(0) is the key and at(1) the
    // value.
    int lastReported() const { return spy->isEmpty() ? INT_MIN : spy->last().at(1).toInt(); }

    std::unique_ptr<SettingBaseWithLineEdit> row;
    std::unique_ptr<QSignalSpy> spy;
};

TEST(SettingBaseWithLineEdit, TypedTextMovesTheSliderOrTurnsTheFieldRed)
{
    struct Case {
        int min, max, start;
        QString typed;
        int value;     // the slider afterwards
        QString text;  // the field afterwards
        int reports;
        bool red;
    };
    // An integer out of range is clamped, and the field is rewritten ("150" gives 100, reported
    // once). If the slider already sits at that bound, nothing moves and the field keeps "150". A
    // lone sign, a decimal, empty text, non-digits or a number too large for int turn the field
    // red and keep 40. Retyping the current value reports nothing.
    const Case cases[] = {
        {0, 100, 40, "150", 100, "100", 1, false},
        {0, 100, 100, "150", 100, "150", 0, false},  // already at the bound: nothing moves
        {0, 100, 40, "-5", 0, "0", 1, false},
        {0, 100, 40, "99999999999", 40, "99999999999", 0, true},
        {0, 100, 40, "-", 40, "-", 0, true},
        {0, 100, 40, "1.5", 40, "1.5", 0, true},
        {0, 100, 40, "", 40, "", 0, true},
        {0, 100, 40, "abc", 40, "abc", 0, true},
        {0, 100, 40, "40", 40, "40", 0, false},
        {-10, 10, 0, "-3", -3, "-3", 1, false},
        {-10, 10, 0, "-11", -10, "-10", 1, false},
        {-10, 10, 0, "7", 7, "7", 1, false},
    };
    for (const Case& c : cases) {
        NumberRow r(c.min, c.max, c.start);
        r.type(c.typed);
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(r.row->value(), c.value);
        EXPECT_EQ(r.row->text(), c.text);
        EXPECT_EQ(r.spy->count(), c.reports);
        EXPECT_EQ(borderOf(*r.row) == kRed, c.red);
        if (c.reports > 0) {
            EXPECT_EQ(r.spy->last().at(0).value<std::string>(), "abc_def");
            EXPECT_EQ(r.lastReported(), c.value);
        }
    }
}

TEST(SettingBaseWithLineEdit, ALoneSignThenANumberReportsTheNumber)
{
    NumberRow r(-10, 10, 0);
    // A lone "-" is invalid until digits follow; then "-3" reports once.
    r.type("-");
    EXPECT_EQ(borderOf(*r.row), kRed);
    r.type("-3");
    EXPECT_EQ(r.spy->count(), 1);
    EXPECT_EQ(r.lastReported(), -3);
}

TEST(SettingBaseWithLineEdit, StepsStopAtTheBoundsAndNeverWrap)
{
    struct Case {
        int min, max, start;
        bool up;
        QString text; // typed before the step; empty keeps the start
        int value;
        int reports;
    };
    // Each click moves the value by one and reports once. At a bound the click is ignored without
    // a report, even at INT_MAX and INT_MIN, where a step would overflow. Invalid text in the
    // field blocks the step.
    const Case cases[] = {
        {0, 100, 50, true, "", 51, 1},
        {0, 100, 50, false, "", 49, 1},
        {0, 100, 100, true, "", 100, 0},
        {0, 100, 0, false, "", 0, 0},
        {0, 100, 50, true, "abc", 50, 0},
        {0, 100, 50, false, "1.5", 50, 0},
        {INT_MIN, INT_MAX, INT_MAX, true, "", INT_MAX, 0},
        {INT_MIN, INT_MAX, INT_MIN, false, "", INT_MIN, 0},
        {INT_MIN, INT_MAX, INT_MAX - 1, true, "", INT_MAX, 1},
    };
    for (const Case& c : cases) {
        NumberRow r(c.min, c.max, c.start);
        if (!c.text.isEmpty()) {
            r.type(c.text);
        }
        // The spy is cleared after typing, so only the step's own report is counted.
        r.spy->clear();
        c.up ? r.plus() : r.minus();
        SCOPED_TRACE(std::to_string(c.start) + (c.up ? " +" : " -"));
        EXPECT_EQ(r.row->value(), c.value);
        EXPECT_EQ(r.spy->count(), c.reports);
    }
}

TEST(SettingBaseWithLineEdit, StartingValueOutsideTheRangeShowsTheLowerBound)
{
    SettingBaseWithLineEdit row("bias_fo");
    row.setRange(10, 50);
    row.setValue(0);
    // A start of 0 below the range 10..50 shows and holds the lower bound, 10.
    EXPECT_EQ(row.value(), 10);
    EXPECT_EQ(row.text(), "10");
}

TEST(SettingBaseWithLineEdit, ShowsTheUnitInBracketsUnlessItIsBlank)
{
    // The unit is shown in brackets. An empty or whitespace-only unit leaves the label blank.
    const std::pair<std::string, QString> cases[] = {{"ms", "(ms)"}, {"", ""}, {" ", ""}, {"Hz", "(Hz)"}};
    for (const auto& [unit, shown] : cases) {
        SettingBaseWithLineEdit row("x");
        row.setUnit(unit);
        EXPECT_EQ(row.findChild<QLabel*>("lb_unit")->text(), shown) << unit;
    }
}

TEST(SettingBaseWithLineEdit, TakesOutsideValuesForItsOwnNameOnly)
{
    struct Case {
        bool isFloat;
        double value;
        int slider;
        int reports;
        bool red;
    };
    // A value is taken only for the row's key in lower case: "other" and "Mixed_CASE" are ignored,
    // "mixed_case" is taken. A float must be whole: 2.5 turns the field red and keeps 40, while
    // 7.0 moves the slider to 7. 1000000.0 is written as "1e+06", which is not an integer, so it
    // is red even though it lies in range.
    const Case cases[] = {
        {false, 30, 30, 1, false},
        {true, 2.5, 40, 0, true},
        {true, 7.0, 7, 1, false},
        {true, 1000000.0, 40, 0, true}, // written 1e+06
    };
    for (const Case& c : cases) {
        NumberRow r(0, 2000000, 40, "Mixed_CASE");
        if (c.isFloat) {
            r.row->slotItemValueChanged("other", static_cast<float>(c.value));
            r.row->slotItemValueChanged("Mixed_CASE", static_cast<float>(c.value)); // reported in lower case only
            r.row->slotItemValueChanged("mixed_case", static_cast<float>(c.value));
        } else {
            r.row->slotItemValueChanged("other", static_cast<int>(c.value));
            r.row->slotItemValueChanged("mixed_case", static_cast<int>(c.value));
        }
        SCOPED_TRACE(c.value);
        EXPECT_EQ(r.row->value(), c.slider);
        EXPECT_EQ(r.spy->count(), c.reports);
        EXPECT_EQ(borderOf(*r.row) == kRed, c.red);
        if (c.reports > 0) {
            EXPECT_EQ(r.spy->last().at(0).value<std::string>(), "mixed_case");
        }
    }
}

TEST(SettingBaseWithLineEdit, TheCallbackSeesEveryReportAndSetValidColoursTheField)
{
    NumberRow r(0, 100, 0);
    std::vector<std::pair<std::string, int>> calls;
    // The callback receives each report's key and value. Typing "120" arrives as 100 after
    // clamping, so both reports reach it.
    r.row->setValueCallback([&](std::string key, int value) {
        calls.emplace_back(key, value);
        return true;
    });
    r.type("12");
    r.type("120");
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_EQ(calls[1], (std::pair<std::string, int>("abc_def", 100)));
    // setValid sets the border directly: false gives kRed, true gives kGrey.
    r.row->setValid(false);
    EXPECT_EQ(borderOf(*r.row), kRed);
    r.row->setValid(true);
    EXPECT_EQ(borderOf(*r.row), kGrey);
}

TEST(SettingBaseWithLineEdit, TheSliderStripShowsWhileTheFieldIsFocused)
{
    // A real, active window is needed because focus changes only take effect there. qWaitFor polls
    // for up to 2000 ms because focus events arrive asynchronously.
    QWidget window;
    auto* row = new SettingBaseWithLineEdit("abc", &window);
    row->setRange(0, 100);
    auto* other = new QPushButton("other", &window);
    other->move(0, 120);
    window.resize(450, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* strip = row->findChild<QWidget*>("widget_with_slider");
    auto* edit = row->findChild<TrLineEditBase*>("le_tr_line_edit");
    EXPECT_FALSE(strip->isVisible());
    edit->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(QTest::qWaitFor([&] { return strip->isVisible(); }, 2000));
    EXPECT_EQ(borderOf(*row), kBlue);
    // Typing while focused keeps the blue border; pressing the slider keeps the focus.
    QTest::keyClicks(edit, "5");
    EXPECT_EQ(borderOf(*row), kBlue);
    auto* slider = row->findChild<TrSlider*>("horizontalSlider");
    // Pressing the slider's centre must not take the focus from the line edit, so the strip stays
    // visible.
    QTest::mouseClick(slider, Qt::LeftButton, {}, slider->rect().center());
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_TRUE(strip->isVisible());
    other->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !strip->isVisible(); }, 2000));
    EXPECT_EQ(borderOf(*row), kGrey);
}

TEST(SettingBaseWithLineEdit, ARefusedValueStaysRedWhileTheFieldIsFocused)
{
    QWidget window;
    auto* row = new SettingBaseWithLineEdit("abc", &window);
    row->setRange(0, 100);
    // The callback refuses values over 50 and marks the row invalid. While focused, a refused
    // value stays kRed instead of turning kBlue, and an accepted one reads kGrey.
    row->setValueCallback([row](std::string, int value) {
        row->setValid(value <= 50);
        return value <= 50;
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* edit = row->findChild<TrLineEditBase*>("le_tr_line_edit");
    edit->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 2000));
    edit->clear();
    QTest::keyClicks(edit, "70");
    EXPECT_EQ(borderOf(*row), kRed);
    edit->clear();
    QTest::keyClicks(edit, "20");
    EXPECT_EQ(borderOf(*row), kGrey);
}

// ---- list row ----

TEST(SettingBaseWithComboBox, ReportsEveryChangeOfTheShownText)
{
    SettingBaseWithComboBox row("filter_type");
    // The label comes from the key through toDisplayName.
    EXPECT_EQ(row.findChild<QLabel*>("lb_set_item_name")->text(), "Filter Type");
    QSignalSpy spy(&row, &SettingBaseWithComboBox::signalItemValueChanged);
    row.addItem("TRAIL");
    row.addItem("STC");
    // Only the first added item reports, because it becomes current; the second does not.
    ASSERT_EQ(spy.count(), 1); // the first item becomes current
    EXPECT_EQ(spy.last().at(0).value<std::string>(), "filter_type");
    EXPECT_EQ(spy.last().at(1).value<std::string>(), "TRAIL");
    EXPECT_TRUE(row.comboBox()->comboBox()->lineEdit()->isReadOnly());

    row.slotItemValueChanged("other", "STC");
    EXPECT_EQ(spy.count(), 1);
    // Text under another key is ignored. Text that is not among the items is shown and reported
    // once; repeating it reports nothing, and no item is added.
    row.slotItemValueChanged("filter_type", "CUSTOM"); // not an item: shown and reported once
    EXPECT_EQ(row.currentText(), "CUSTOM");
    row.slotItemValueChanged("filter_type", "CUSTOM");
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.last().at(1).value<std::string>(), "CUSTOM");
    EXPECT_EQ(row.comboBox()->comboBox()->count(), 2);
}

// ---- switch row ----

TEST(SettingBaseWithSwitchButton, OnlyAClickReports)
{
    SettingBaseWithSwitchButton row("enable");
    EXPECT_EQ(row.findChild<QLabel*>("lb_item_name")->text(), "Enable");
    QSignalSpy spy(&row, &SettingBaseWithSwitchButton::signalItemValueChanged);
    // slotItemValueChanged and setValue change the state silently, whatever the key. Only the
    // mouse click reports, sending the key and the new value, true.
    row.slotItemValueChanged("enable", true);
    row.setValue(false);
    row.slotItemValueChanged("other", true);
    EXPECT_FALSE(row.value());
    EXPECT_EQ(spy.count(), 0);
    QTest::mouseClick(row.switchButton(), Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.last().at(0).value<std::string>(), "enable");
    EXPECT_TRUE(spy.last().at(1).toBool());
}

} // namespace
