/*
 * Exercises the small widgets one by one: style-sheet rule editing, TRComboBoxBase and its item
 * delegate, TrComboBox's frame and inner sheets across popup and typing, TrLineEditBase's focus
 * border, TrSlider's press-to-value arithmetic, TrToolTip's placement and timers, and WaitingWin's
 * placement and animation. Where behaviour is inherited from Qt, a plain widget is driven the same
 * way first, so the check cannot pass without proving anything. Sheets are compared as exact text,
 * and firstRule picks out the first rule of a word the way the style setters find it.
 */
#include "NoFocusFrameDelegate.h"
#include "QtMessageLog.h"
#include "StyleSheetRule.h"
#include "TRComboBoxBase.h"
#include "TrComboBox.h"
#include "TrLineEditBase.h"
#include "TrSlider.h"
#include "TrToolTip.h"
#include "WaitingWin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMovie>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace {

// These are exact texts that differ only in spacing, so an equality check also tells which code
// path wrote the frame.
const QString kFrameAtRest = "border: 2px solid transparent; border-radius: 3px;";
const QString kFrameListOpen = "border: 2px solid #D7E7EE; border-radius: 3px;";
const QString kFrameListClosed = "border: 2px solid transparent;                border-radius: 3px;";
const QString kFrameTyping = "border: 2px solid #D7E7EE;                    border-radius: 3px;";
const QString kFrameEdited = "border: 2px solid transparent;                    border-radius: 3px;";

// The first rule of a sheet that begins with `word`, as the style setters see it.
QString firstRule(const QString& sheet, const QString& word)
{
    // A word boundary lets the word start inside a hyphenated name, and the match runs to the
    // first semicolon. In "background-color: #FFF;" the word color matches "color: #FFF;".
    const QRegularExpressionMatch m = QRegularExpression("(\\b" + word + "[^;]*;)").match(sheet);
    // An empty string means the sheet has no such rule.
    return m.hasMatch() ? m.captured(1) : QString();
}

// ---- style-sheet rules ----

TEST(StyleSheetRule, ReplacesOnlyTheFirstRuleOfTheWord)
{
    struct Case {
        QString sheet;
        QString word;
        QString rule;
        bool found;
        QString expected;
    };
    // Each case gives the sheet, the word, the new rule, whether one is found, and the sheet
    // afterwards. For example, "border" first matches "border-radius: 3px;", which is replaced
    // whole, giving "border: 2px; border: 1px;".
    const Case cases[] = {
        {"a{color: red;} b{color: blue;}", "color", "color: green;", true, "a{color: green;} b{color: blue;}"},
        // "background-color" holds the word "color" after a word boundary.
        {"background-color: #FFF; color: red;", "color", "color: x;", true, "background-color: x; color: red;"},
        {"border-radius: 3px; border: 1px;", "border", "border: 2px;", true, "border: 2px; border: 1px;"},
        {"margin: 0;", "border", "border: 1px;", false, "margin: 0;"},
        {"color: red", "color", "color: x;", false, "color: red"}, // no semicolon, no rule
        {"", "color", "color: x;", false, ""},
        {"a(b: 1;", "a(b", "z;", true, "z;"}, // a word with pattern characters is taken literally
    };
    for (const Case& c : cases) {
        QString sheet = c.sheet;
        // replaceFirst edits the sheet in place and returns whether it found a rule.
        EXPECT_EQ(styleSheetRule::replaceFirst(sheet, c.word, c.rule), c.found) << c.sheet.toStdString();
        EXPECT_EQ(sheet, c.expected) << c.sheet.toStdString();
    }
    QString sheet = "margin: 0;";
    // With nothing to replace, the rule is appended after the separator: "margin: 0;" + " " +
    // "color: x;".
    styleSheetRule::replaceOrAppend(sheet, "color", "color: x;", " ");
    EXPECT_EQ(sheet, "margin: 0; color: x;");
}

// ---- TRComboBoxBase and NoFocusFrameDelegate ----

TEST(ComboBoxBase, TheWheelNeverChangesTheSelectionAndIsLeftToTheParent)
{
    TRComboBoxBase ours;
    QComboBox plain;
    for (QComboBox* combo : {static_cast<QComboBox*>(&ours), &plain}) {
        combo->addItems({"a", "b", "c"});
        combo->setCurrentIndex(1);
    }
    const auto turn = [](QComboBox& combo, int delta) {
        // The vertical angle delta is delta. 120 is one notch, and -360 is three notches the other
        // way.
        QWheelEvent wheel(QPointF(5, 5), combo.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&combo, &wheel);
        // Returns whether the widget accepted the event.
        return wheel.isAccepted();
    };
    for (int delta : {120, -120, -360}) {
        // An ignored event is what the application hands on to the parent.
        EXPECT_FALSE(turn(ours, delta)) << delta;
    }
    EXPECT_EQ(ours.currentIndex(), 1);
    turn(plain, -120);
    // The plain combo box, given the same turn, must move off index 1.
    EXPECT_NE(plain.currentIndex(), 1) << "a plain combo box follows the wheel; the check would prove nothing";
}

TEST(ComboBoxBase, ListViewWithoutFocusFrameAndNoAnimation)
{
    TRComboBoxBase combo;
    // Building a TRComboBoxBase switches off the combo animation for the whole application.
    EXPECT_FALSE(QApplication::isEffectEnabled(Qt::UI_AnimateCombo));
    auto* list = qobject_cast<QListView*>(combo.view());
    ASSERT_NE(list, nullptr);
    EXPECT_NE(qobject_cast<NoFocusFrameDelegate*>(list->itemDelegate()), nullptr);
    // The delegate is parented to the list, so it is deleted with the list.
    EXPECT_EQ(list->itemDelegate()->parent(), list);
    QWidget* container = list->parentWidget();
    ASSERT_NE(container, nullptr);
    // Qt's private popup container is found by its class name, since it has no public type.
    EXPECT_STREQ(container->metaObject()->className(), "QComboBoxPrivateContainer");
    EXPECT_TRUE(container->windowFlags() & Qt::NoDropShadowWindowHint);
}

TEST(ComboBoxBase, AnnouncesTheListBeforeOpeningAndBeforeClosingAndOpensItTwoPixelsLower)
{
    QStringList log; // outlives the combo box, which closes its list as it goes
    // A plain combo box beside it, in the same place, shows where the list would open.
    QWidget window;
    window.setGeometry(200, 200, 300, 200);
    auto* ours = new TRComboBoxBase(&window);
    auto* plain = new QComboBox(&window);
    // Both boxes use a QListView, so their popup containers match in kind.
    plain->setView(new QListView(plain));
    for (QComboBox* combo : {static_cast<QComboBox*>(ours), plain}) {
        combo->addItems({"one", "two", "three"});
        combo->setGeometry(20, 20, 150, 30);
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QObject::connect(ours, &TRComboBoxBase::popupShown, [&] { log << QString("shown, open=%1").arg(ours->view()->isVisible()); });
    QObject::connect(ours, &TRComboBoxBase::popupHidden, [&] { log << QString("hidden, open=%1").arg(ours->view()->isVisible()); });

    plain->showPopup();
    // The plain box's popup position is recorded and the popup closed, so the two popups never
    // overlap.
    const QPoint plainAt = plain->view()->parentWidget()->pos();
    plain->hidePopup();
    ours->move(plain->pos());
    ours->showPopup();
    ASSERT_TRUE(ours->view()->isVisible());
    // The same spot, but two pixels lower.
    EXPECT_EQ(ours->view()->parentWidget()->pos(), plainAt + QPoint(0, 2));
    ours->hidePopup();
    // At popupShown the list is not yet visible, and at popupHidden it still is, so both signals
    // come first.
    EXPECT_EQ(log, QStringList({"shown, open=0", "hidden, open=1"}));
}

TEST(NoFocusFrameDelegateTest, PaintsAFocusedItemLikeAnUnfocusedOne)
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), "item");
    QListView view;
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.rect = QRect(0, 0, 120, 24);
    option.state |= QStyle::State_Selected | QStyle::State_Enabled;
    const auto paint = [&](const QStyledItemDelegate& delegate, bool focus) {
        // Each paint starts from a fresh white image of the same size, so the images can be
        // compared pixel by pixel.
        QImage image(120, 24, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QStyleOptionViewItem o(option);
        o.widget = &view;
        if (focus) {
            o.state |= QStyle::State_HasFocus;
        }
        QPainter painter(&image);
        delegate.paint(&painter, o, model.index(0, 0));
        return image;
    };
    QStyledItemDelegate plain;
    NoFocusFrameDelegate ours;
    // If the style draws no focus frame, the plain images match and the main check would be empty.
    ASSERT_NE(paint(plain, true), paint(plain, false)) << "the style draws no focus frame; the check would prove nothing";
    // Ours with focus must match the plain delegate without focus.
    EXPECT_EQ(paint(ours, true), paint(plain, false));
}

// ---- TrComboBox ----

class ComboBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        box = std::make_unique<TrComboBox>();
        // Three items, so tests can see whether the list grows.
        box->comboBox()->addItems({"10", "20", "30"});
    }
    QString innerSheet() const { return box->comboBox()->styleSheet(); }
    QString frameSheet() const { return box->frame()->styleSheet(); }
    QLineEdit* edit() const { return box->comboBox()->lineEdit(); }

    std::unique_ptr<TrComboBox> box;
};

TEST_F(ComboBoxTest, FormAndSheetsAsBuilt)
{
    EXPECT_EQ(box->objectName(), "TrComboBox");
    EXPECT_EQ(box->size(), QSize(463, 40));
    EXPECT_EQ(box->styleSheet(), "font: 12px \"Noto Sans SC Medium\";");
    EXPECT_EQ(frameSheet(), kFrameAtRest);
    EXPECT_EQ(box->frame()->objectName(), "comboBoxWidget");
    EXPECT_EQ(box->frame()->maximumHeight(), 32);
    TRComboBoxBase* inner = box->comboBox();
    EXPECT_EQ(inner->objectName(), "cb_combox_in_widget");
    EXPECT_EQ(inner->minimumHeight(), 30);
    EXPECT_EQ(inner->maximumHeight(), 30);
    EXPECT_EQ(inner->focusPolicy(), Qt::WheelFocus);
    EXPECT_EQ(inner->minimumContentsLength(), 3);
    EXPECT_EQ(inner->iconSize(), QSize(30, 30));
    EXPECT_TRUE(inner->isEditable());
    EXPECT_EQ(inner->insertPolicy(), QComboBox::NoInsert);
    // The rules the style setters edit.
    EXPECT_EQ(firstRule(innerSheet(), "border"), "border: 1px solid #A7A7A7;");
    EXPECT_EQ(firstRule(innerSheet(), "color"), "color: #A7A7A7;");
    EXPECT_TRUE(innerSheet().contains("QComboBox:on{\nborder: 1px solid #004B6A;\ncolor: #004B6A;\n}"));
}

TEST_F(ComboBoxTest, TheFrameLightsUpOneLoopTurnAfterTheListOpensAndRestsWhenItCloses)
{
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    box->comboBox()->showPopup();
    // showPopup alone does not change the frame yet.
    EXPECT_EQ(frameSheet(), kFrameAtRest);
    QCoreApplication::processEvents();
    // After one turn of the event loop, the frame and the text colour take the open look.
    EXPECT_EQ(frameSheet(), kFrameListOpen);
    EXPECT_EQ(firstRule(innerSheet(), "color"), "color: #004B6A;");
    box->comboBox()->hidePopup();
    // On close the frame changes at once, but with the closed-list text, which differs in spacing
    // from the text at rest.
    EXPECT_EQ(frameSheet(), kFrameListClosed);
    EXPECT_EQ(firstRule(innerSheet(), "color"), "color: #A7A7A7;");
}

TEST_F(ComboBoxTest, StyleSettersEditTheirFirstRuleOrAppend)
{
    const QString fresh = innerSheet();
    box->setStyleProperty("border", "border: 1px solid #FF6058;");
    QString expected = fresh;
    // 26 is the length of "border: 1px solid #A7A7A7;", so only that span is replaced.
    expected.replace(fresh.indexOf("border: 1px solid #A7A7A7;"), 26, "border: 1px solid #FF6058;");
    EXPECT_EQ(innerSheet(), expected);
    EXPECT_TRUE(innerSheet().contains("QComboBox:on{\nborder: 1px solid #004B6A;"));
    // The red rule is now the first border, so it is the one replaced, and no red is left.
    box->setStyleProperty("border", "border: 1px solid #004B6A;");
    EXPECT_EQ(firstRule(innerSheet(), "border"), "border: 1px solid #004B6A;");
    EXPECT_EQ(innerSheet().count("#FF6058"), 0);

    // There is no letter-spacing rule, so one is appended after a space.
    box->setStyleProperty("letter-spacing", "letter-spacing: 1px;");
    EXPECT_TRUE(innerSheet().endsWith(" letter-spacing: 1px;"));

    box->setTextColor("#123456");
    EXPECT_EQ(firstRule(innerSheet(), "color"), "color: #123456;");
    EXPECT_EQ(innerSheet().count("color: #004B6A;"), 3); // the open list and the picked items keep theirs

    box->setBorderColor("#FF6058");
    // The frame's border becomes 2px in the given colour, and its radius is kept.
    EXPECT_EQ(frameSheet(), "border: 2px solid #FF6058; border-radius: 3px;");
    // Without a border rule the frame keeps its sheet; the text colour is appended instead.
    box->frame()->setStyleSheet("margin: 0px;");
    box->setBorderColor("#000000");
    EXPECT_EQ(frameSheet(), "margin: 0px;");
    box->comboBox()->setStyleSheet("QComboBox{}");
    box->setTextColor("#000000");
    // The rule is appended with no separator.
    EXPECT_EQ(innerSheet(), "QComboBox{}color: #000000;");
}

TEST_F(ComboBoxTest, EditableForwardsTheLineEditFirstAndThenRestyles)
{
    box->setEditable(true);
    // If the second call connected again, each change would log twice, and the count of one below
    // would fail.
    box->setEditable(true); // a second call must not double the signals
    QStringList log;
    QObject::connect(box.get(), &TrComboBox::signalLineEditTextChanged,
                     [&](const QString& text) { log << "text " + text + " | " + frameSheet(); });
    QObject::connect(box.get(), &TrComboBox::signalLineEditEditingFinished, [&] { log << "finished | " + frameSheet(); });

    edit()->selectAll();
    // selectAll makes the typed 4 replace the whole text.
    QTest::keyClicks(edit(), "4");
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.filter("text ").size(), 1);
    EXPECT_EQ(log.filter("text ").front(), "text 4 | " + kFrameAtRest); // emitted before the frame changes
    // After the signal, the frame takes its typing look.
    EXPECT_EQ(frameSheet(), kFrameTyping);
    EXPECT_EQ(firstRule(innerSheet(), "color"), "color: #004B6A;");
    // The changed current text counts as a finished edit too.
    EXPECT_EQ(log.filter("finished").size(), 1);

    log.clear();
    QTest::keyClick(edit(), Qt::Key_Return);
    // Qt's line edit of a combo box reports the Return as a finished edit twice; each is forwarded.
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.filter("finished").size(), log.size());
    // The first finished signal still sees the typing frame, so the restyle comes after the
    // signal.
    EXPECT_EQ(log.front(), "finished | " + kFrameTyping);
    EXPECT_EQ(frameSheet(), kFrameEdited);
    EXPECT_EQ(firstRule(innerSheet(), "color"), "color: #A7A7A7;");
    // The typed value stays where it is and the list stays as given.
    EXPECT_EQ(edit()->text(), "4");
    // NoInsert keeps the typed text out of the list.
    EXPECT_EQ(box->comboBox()->count(), 3);
}

TEST_F(ComboBoxTest, NotEditableIsReadOnlyAndForwardsOnlyChangesOfTheCurrentItem)
{
    box->setEditable(true);
    box->setEditable(false);
    EXPECT_TRUE(edit()->isReadOnly());
    QSignalSpy texts(box.get(), &TrComboBox::signalLineEditTextChanged);
    QSignalSpy finished(box.get(), &TrComboBox::signalLineEditEditingFinished);
    // When not editable, editingFinished from the line edit is not forwarded.
    emit edit()->editingFinished();
    EXPECT_EQ(finished.count(), 0);
    // A text change still changes the current text, which counts as a finished edit.
    edit()->setText("typed");
    EXPECT_EQ(texts.count(), 0);
    // setText changes the current text, so only a finished edit is forwarded, and the frame stays
    // at rest.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(frameSheet(), kFrameAtRest);

    box->comboBox()->setCurrentIndex(2);
    // Changing the current item is forwarded as a finished edit as well.
    EXPECT_EQ(finished.count(), 2);
    box->setEditable(true);
    EXPECT_FALSE(edit()->isReadOnly());
}

TEST_F(ComboBoxTest, ColoursSetBeforeTheFirstShowAreDrawn)
{
    box->setBorderColor("#FF6058");
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    const QImage picture = box->grab().toImage();
    const QRect frame = box->frame()->geometry();
    // The pixel at the frame's left edge, halfway down, must already show the colour at the first
    // paint.
    EXPECT_EQ(QColor(picture.pixel(frame.left(), frame.center().y())), QColor("#FF6058"));
}

// ---- TrLineEditBase ----

TEST(LineEditBase, BorderFollowsTheFocusAroundTheBaseHandling)
{
    TrLineEditBase edit;
    EXPECT_EQ(edit.styleSheet(), "QLineEdit{    font: 12px \"Noto Sans SC Medium\";    color:#555555;    border: 1px solid "
                                 "#ACACAC;    border-radius: 3px;    }");
    EXPECT_EQ(edit.alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    edit.setText("123");

    // The base focus-in selects all on a Tab; the signal comes before it, the new border with it.
    QStringList log;
    QObject::connect(&edit, &TrLineEditBase::signalMouseHoverd, [&](bool in) {
        // Each entry records the in or out flag, whether text was selected, and the border rule
        // when the signal fires.
        log << QString("%1 selected=%2 %3").arg(in).arg(edit.hasSelectedText()).arg(firstRule(edit.styleSheet(), "border"));
    });
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&edit, &in);
    EXPECT_TRUE(edit.hasSelectedText());
    // The base focus-out deselects; the signal comes after it.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&edit, &out);
    EXPECT_FALSE(edit.hasSelectedText());
    // On focus in the signal sees no selection yet but already has the dark border. On focus out
    // the base has already deselected.
    EXPECT_EQ(log, QStringList({"1 selected=0 border: 1px solid #004B6A;", "0 selected=0 border: 1px solid #ACACAC;"}));
    EXPECT_EQ(firstRule(edit.styleSheet(), "border"), "border: 1px solid #ACACAC;");

    edit.setStyleSheet("QLineEdit{}");
    edit.setBorderColor("#FF6058");
    // With no border rule in the sheet, the setter appends one without a separator.
    EXPECT_EQ(edit.styleSheet(), "QLineEdit{}border: 1px solid #FF6058;");
}

TEST(LineEditBase, ABorderColourSetBeforeTheFirstShowIsDrawn)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new TrLineEditBase;
    layout->addWidget(edit);
    edit->setText("12");
    // NoFocus keeps focus from recolouring the border, so only the setter can make the red.
    edit->setFocusPolicy(Qt::NoFocus); // the focus would colour it on its own
    (void)window.sizeHint(); // a layout asks for sizes before anything is shown
    edit->setBorderColor("#FF6058");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage picture = edit->grab().toImage();
    // The left edge, halfway down, is on the border.
    EXPECT_EQ(QColor(picture.pixel(0, edit->height() / 2)), QColor("#FF6058"));
}

// ---- TrSlider ----

TEST(Slider, ValueAtAPressPosition)
{
    struct Case {
        int minimum, maximum, position, length, handle, expected;
    };
    // Every case fits min + (max − min) × (position − handle / 2) / (length − handle), cut toward
    // zero and held within int. In the first row (110 − 10) × 100 / 200 = 50. A length no larger
    // than the handle gives the minimum.
    const Case cases[] = {
        {0, 100, 110, 220, 20, 50},     // the middle
        {0, 100, 10, 220, 20, 0},       // the handle's centre at the left end
        {0, 100, 0, 220, 20, -5},       // the far left gives less than the minimum
        {0, 100, 220, 220, 20, 105},    // and the far right more than the maximum
        {0, 100, 57, 220, 20, 23},      // 100 * 47 / 200 = 23.5, truncated
        {-100, 0, 57, 220, 20, -76},    // -76.5 truncated toward zero
        {5, 5, 200, 220, 20, 5},        // an empty range
        {0, 100, 50, 20, 20, 0},        // no longer than the handle: the minimum
        {0, 100, 50, 10, 20, 0},        // shorter than the handle
        {7, 100, 0, 0, 0, 7},           // nothing at all
        {INT_MIN, INT_MAX, 0, 220, 20, INT_MIN},   // clamped below
        {INT_MIN, INT_MAX, 220, 220, 20, INT_MAX}, // clamped above
        {INT_MIN, INT_MAX, 110, 220, 20, 0},       // 2^32 - 1 wide, centred: -0.5 truncated
    };
    for (const Case& c : cases) {
        // The streamed text names the failing case.
        EXPECT_EQ(TrSlider::valueAtPosition(c.minimum, c.maximum, c.position, c.length, c.handle), c.expected)
            << c.minimum << ".." << c.maximum << " at " << c.position << " of " << c.length << " handle " << c.handle;
    }
}

class SliderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        slider = std::make_unique<TrSlider>(Qt::Horizontal);
        // A page step of 10 from 50 would give 60, which the track-press test rules out.
        slider->setRange(0, 100);
        slider->setPageStep(10);
        slider->setGeometry(100, 100, 220, 24);
        slider->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(slider.get()));
    }
    QRect handleRect() const
    {
        // The handle rect is built the way the style sees this slider, so expected values follow
        // the real handle width on any style.
        QStyleOptionSlider option;
        option.initFrom(slider.get());
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        option.subControls = QStyle::SC_All;
        return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider.get());
    }
    int expectedAt(int x) const
    {
        // The widget width is the track length passed to valueAtPosition.
        return TrSlider::valueAtPosition(slider->minimum(), slider->maximum(), x, slider->width(), handleRect().width());
    }
    std::unique_ptr<TrSlider> slider;
};

TEST_F(SliderTest, ATrackPressJumpsThereWithoutAPageStep)
{
    QSignalSpy clicked(slider.get(), &TrSlider::trackClicked);
    slider->setValue(50);
    const int x = 180;
    // The press must miss the handle, or it would start a drag instead.
    ASSERT_FALSE(handleRect().contains(QPoint(x, 12)));
    const int expected = expectedAt(x);
    QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(x, 12));
    EXPECT_EQ(slider->value(), expected);
    EXPECT_NE(slider->value(), 60); // not a page step
    // A track press jumps without leaving the slider held down.
    EXPECT_FALSE(slider->isSliderDown());
    QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(x, 12));

    // The far left: the computation gives less than the minimum, setValue clamps.
    QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(0, 12));
    EXPECT_EQ(slider->value(), 0);
    QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(0, 12));
    ASSERT_EQ(clicked.count(), 2);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), expected);
    // The signal carries the computed value before setValue clamps it, so it can lie below the
    // minimum.
    EXPECT_LT(clicked.at(1).at(0).toInt(), 0);
    EXPECT_EQ(clicked.at(1).at(0).toInt(), expectedAt(0));
}

TEST_F(SliderTest, APressOnTheHandleStartsANormalDragAndOtherButtonsGoToTheBase)
{
    slider->setValue(30);
    const QPoint grip = handleRect().center();
    QSignalSpy clicked(slider.get(), &TrSlider::trackClicked);
    QTest::mousePress(slider.get(), Qt::LeftButton, {}, grip);
    EXPECT_TRUE(slider->isSliderDown());
    QTest::mouseMove(slider.get(), grip + QPoint(60, 0));
    // Dragging 60 px right from 30 must pass 50.
    EXPECT_GT(slider->value(), 50);
    QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, grip + QPoint(60, 0));
    EXPECT_FALSE(slider->isSliderDown());
    // One trackClicked comes from the left-button press on the handle and its drag.
    EXPECT_EQ(clicked.count(), 1);

    QTest::mousePress(slider.get(), Qt::RightButton, {}, QPoint(200, 12));
    QTest::mouseRelease(slider.get(), Qt::RightButton, {}, QPoint(200, 12));
    // A right-button press adds none.
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(SliderTest, NoLongerThanItsHandleOrTheWidestRangeStaysDefined)
{
    // No longer than its handle: every press gives the minimum.
    slider->setRange(-5, 5);
    // The slider is made exactly as wide as its handle, so any press gives the minimum.
    slider->resize(handleRect().width(), 24);
    QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(slider->width() - 1, 12));
    EXPECT_EQ(slider->value(), -5);
    QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(slider->width() - 1, 12));
    // A slider narrower than its handle still gives the minimum.
    slider->resize(1, 24);
    QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(0, 12));
    EXPECT_EQ(slider->value(), -5);
    QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(0, 12));

    slider->resize(220, 24);
    slider->setRange(INT_MIN, INT_MAX);
    QSignalSpy clicked(slider.get(), &TrSlider::trackClicked);
    for (int x : {0, 219}) {
        QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(x, 12));
        QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(x, 12));
    }
    ASSERT_EQ(clicked.count(), 2);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), INT_MIN);
    // At the far right the value is INT_MAX, unclamped, because it is already the maximum.
    EXPECT_EQ(slider->value(), INT_MAX);
    EXPECT_EQ(clicked.at(1).at(0).toInt(), INT_MAX);
}

// ---- TrToolTip ----

class ToolTipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->setGeometry(300, 300, 400, 200);
        target = new QLabel("target", window.get());
        target->setGeometry(100, 100, 140, 30);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void enter(QWidget* w)
    {
        // The enter point is (1, 1) inside the widget, with its global position.
        QEnterEvent event(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(w, &event);
    }
    void leave(QWidget* w)
    {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(w, &event);
    }
    // Coarse timers may fire up to 5 % early.
    static qint64 early(int ms) { return ms - ms / 20 - 1; }

    std::unique_ptr<QWidget> window;
    QLabel* target = nullptr;
};

TEST_F(ToolTipTest, BuiltHiddenWithItsSheet)
{
    TrToolTip tip("Play", 0);
    EXPECT_TRUE(tip.isHidden());
    // The mask keeps only the window type and the frameless bit for comparison.
    EXPECT_EQ(tip.windowFlags() & (Qt::WindowType_Mask | Qt::FramelessWindowHint),
              Qt::ToolTip | Qt::FramelessWindowHint);
    EXPECT_TRUE(tip.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(tip.text(), "Play");
    EXPECT_EQ(tip.alignment(), Qt::AlignCenter);
    EXPECT_EQ(tip.styleSheet(), "\n.TrToolTip{\nmin-width:100px;\n\nmin-height:20px;\nmax-height:20px;\n}\n.TrToolTip "
                                "QLabel{\nfont: 10px \"Noto Sans SC Medium\";\ncolor:#646464;\nborder:1px solid "
                                "#A7A7A7;\npadding-left:10px;\npadding-right:10px;\nborder-radius:5px;\nbackground-color:"
                                "#FFFFFF;\n}\n");

    QSignalSpy texts(&tip, &TrToolTip::textChanged);
    QSignalSpy alignments(&tip, &TrToolTip::alignmentChanged);
    tip.setText("Play");
    tip.setText("Pause");
    tip.setAlignment(Qt::AlignCenter);
    tip.setAlignment(Qt::AlignLeft);
    // Setting the same text or alignment again emits nothing, so each spy counts one real change.
    EXPECT_EQ(texts.count(), 1);
    EXPECT_EQ(alignments.count(), 1);
    EXPECT_EQ(tip.text(), "Pause");
}

TEST_F(ToolTipTest, PlacementsAboveTheTarget)
{
    const QPoint g = target->mapToGlobal(QPoint(0, 0));
    struct Case {
        int placement;
        QSize tipSize;
        QPoint expected;
    };
    const Case cases[] = {
        {0, {100, 20}, g + QPoint(-20, -20)}, // 40 px narrower: starts 20 px left of the target
        {0, {180, 20}, g + QPoint(-20, -20)}, // 40 px wider: centred
        {2, {100, 20}, g + QPoint(-100, -20)},
    };
    for (const Case& c : cases) {
        TrToolTip tip("tip", c.placement);
        tip.resize(c.tipSize);
        tip.setTarget(target);
        // setTarget turns on mouse tracking for the target.
        EXPECT_TRUE(target->hasMouseTracking());
        enter(target);
        EXPECT_EQ(tip.pos(), c.expected) << c.placement;
        // Entering starts the wait before showing.
        EXPECT_TRUE(tip.showPending());
    }
    // Placement 1 never moves and never shows.
    TrToolTip tip("tip", 1);
    tip.move(5, 5);
    tip.setTarget(target);
    enter(target);
    EXPECT_EQ(tip.pos(), QPoint(5, 5));
    EXPECT_FALSE(tip.showPending());
}

TEST_F(ToolTipTest, ANeverShownTipIsPlacedByItsOwnSize)
{
    TrToolTip tip("tip", 0);
    tip.setTarget(target);
    enter(target);
    // A tip that was never shown already has a height from its own sizing, and that height is used
    // to place it.
    EXPECT_LE(tip.height(), 40);
    EXPECT_EQ(tip.pos().y(), target->mapToGlobal(QPoint(0, 0)).y() - tip.height());
}

TEST_F(ToolTipTest, TargetsChangeAndNullOrTheSameAreIgnored)
{
    TrToolTip tip("tip", 0);
    // A null target is ignored.
    tip.setTarget(nullptr);
    EXPECT_EQ(tip.target(), nullptr);
    tip.setTarget(target);
    // Setting the same target again is ignored.
    tip.setTarget(target);
    auto* other = new QLabel("other", window.get());
    tip.setTarget(other);
    EXPECT_EQ(tip.target(), other);
    enter(target); // the old target no longer counts
    EXPECT_FALSE(tip.showPending());
    delete other; // a target that goes leaves the tip safe
    // The deleted target is cleared from the tip, and a later enter on the old label starts
    // nothing.
    EXPECT_EQ(tip.target(), nullptr);
    enter(target);
    EXPECT_FALSE(tip.showPending());
}

TEST_F(ToolTipTest, ShowsTwoSecondsAfterEnteringAndHidesThreeSecondsLater)
{
    TrToolTip tip("tip", 0);
    tip.setTarget(target);
    QElapsedTimer clock;
    clock.start();
    enter(target);
    enter(target); // a second enter does not restart the wait
    QCoreApplication::processEvents();
    // After one turn of the event loop the tip is still hidden, because showing waits for
    // kShowDelayMs.
    EXPECT_FALSE(tip.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip.isVisible(); }, 4000));
    // early() allows for a coarse timer. For example, 2000 ms gives 1899.
    EXPECT_GE(clock.elapsed(), early(TrToolTip::kShowDelayMs));
    clock.restart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tip.isVisible(); }, 5000));
    EXPECT_GE(clock.elapsed(), early(TrToolTip::kShownForMs));
}

TEST_F(ToolTipTest, LeavingHidesAfter300MsAndAReentryThenShowsAgain)
{
    TrToolTip tip("tip", 2);
    tip.setTarget(target);
    enter(target);
    // A leave before the tip has shown cancels the pending show.
    leave(target); // before it showed: the show is cancelled
    EXPECT_FALSE(tip.showPending());
    enter(target);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip.isVisible(); }, 4000));

    QElapsedTimer clock;
    clock.start();
    leave(target);
    // The re-entry does not cancel the hide, and it starts a new show wait.
    enter(target); // within 300 ms: the pending hide still comes
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tip.isVisible(); }, 2000));
    EXPECT_GE(clock.elapsed(), early(TrToolTip::kHideAfterLeaveMs));
    // The hide comes after the leave delay but before a show delay could pass.
    EXPECT_LT(clock.elapsed(), TrToolTip::kShowDelayMs);
    EXPECT_TRUE(tip.showPending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip.isVisible(); }, 4000));
    // The new show is timed from the re-entry, just after the clock started.
    EXPECT_GE(clock.elapsed(), early(TrToolTip::kShowDelayMs));

    clock.restart();
    leave(target);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tip.isVisible(); }, 2000));
    EXPECT_GE(clock.elapsed(), early(TrToolTip::kHideAfterLeaveMs));
}

// ---- WaitingWin ----

TEST(WaitingWinTest, BuiltTranslucentAndFrameless)
{
    WaitingWin waiting;
    EXPECT_EQ(waiting.objectName(), "WaitingWin");
    // The window is fixed at 321 by 276. The centring checks below use these numbers.
    EXPECT_EQ(waiting.size(), QSize(321, 276));
    EXPECT_EQ(waiting.windowTitle(), "WaitingWin");
    // The mask keeps the window type and the two flags under test.
    EXPECT_EQ(waiting.windowFlags() & (Qt::WindowType_Mask | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(waiting.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(waiting.styleSheet(), "background: transparent;");
    auto* label = waiting.findChild<QLabel*>("label_waiting");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->minimumSize(), QSize(150, 150));
    EXPECT_EQ(label->maximumSize(), QSize(150, 150));
    EXPECT_TRUE(label->hasScaledContents());
    EXPECT_EQ(label->styleSheet(), "background: transparent;");
    // The label shows the window's own movie, loaded from the resource path.
    EXPECT_EQ(label->movie(), waiting.movie());
    EXPECT_EQ(waiting.movie()->fileName(), ":/img/icon/waiting.gif");
}

TEST(WaitingWinTest, CentredOnItsParentWhenShownAndWhenAskedAndAnimatesWhileShown)
{
    QWidget parent;
    parent.setGeometry(100, 100, 800, 600);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    WaitingWin waiting(&parent);
    QtMessageLog::clear();
    waiting.show();
    const QPoint origin = parent.mapToGlobal(QPoint(0, 0));
    // The window is centred on the parent: (800 − 321) / 2 = 239 and (600 − 276) / 2 = 162.
    EXPECT_EQ(waiting.pos(), origin + QPoint((800 - 321) / 2, (600 - 276) / 2));
    // If the resource is missing, the movie is invalid and a message is logged instead of the
    // movie running.
    if (waiting.movie()->isValid()) {
        EXPECT_EQ(waiting.movie()->state(), QMovie::Running);
    } else {
        EXPECT_TRUE(QtMessageLog::contains("GIF is not valid or not found"));
    }

    parent.move(250, 40);
    // The window system may move the parent later, so the test waits until the new position is
    // visible.
    ASSERT_TRUE(QTest::qWaitFor([&] { return parent.pos() == QPoint(250, 40); }, 2000));
    // updatePosition centres again on the moved parent.
    waiting.updatePosition();
    EXPECT_EQ(waiting.pos(), parent.mapToGlobal(QPoint(0, 0)) + QPoint((800 - 321) / 2, (600 - 276) / 2));

    waiting.close();
    // Closing stops the animation.
    EXPECT_NE(waiting.movie()->state(), QMovie::Running);
    // Hidden, it stays where it is.
    const QPoint hiddenAt = waiting.pos();
    parent.move(400, 300);
    waiting.updatePosition();
    // A hidden window ignores updatePosition.
    EXPECT_EQ(waiting.pos(), hiddenAt);
}

TEST(WaitingWinTest, WithoutAParentItStaysWhereItIsPut)
{
    WaitingWin waiting;
    waiting.move(12, 34);
    waiting.show();
    EXPECT_EQ(waiting.pos(), QPoint(12, 34));
    // Without a parent there is nothing to centre on, so the window keeps its position when shown
    // and when asked.
    waiting.updatePosition();
    EXPECT_EQ(waiting.pos(), QPoint(12, 34));
}

} // namespace
