/*
 * Tests SettingItemBox, a foldable titled box, and the SidebarCameraSettingUI column that holds
 * it. The fold state is seen through three things: the checked state of the "pb_fold" arrow, the
 * visibility of "widget_container", and the title bar's style sheet. foldedTitleSheet rewrites
 * that sheet's border-left and background declarations, or appends them when they are absent.
 * Widgets added to the box go into the container's layout. ensureTrailingStretch keeps the panel
 * column ending in exactly one stretch after the display box.
 */
#include "SettingItemBox.h"
#include "SidebarCameraSettingUI.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

QWidget* titleBar(SettingItemBox& box)
{
    return box.findChild<QWidget*>("widget_setting_box_title");
}

int declarations(const QString& sheet, const QString& word)
{
    // Counts declarations that start at a word boundary with the given word and run to a ';'. For
    // "border" this also counts "border-left".
    return static_cast<int>(sheet.count(QRegularExpression("\\b" + word + "[^;]*;")));
}

TEST(SettingItemBox, StartsFoldedAndEachArrowClickFlipsIt)
{
    SettingItemBox box;
    // show() is needed because isVisible() is false for any child of a hidden window, whatever its
    // own state.
    box.show();
    auto* arrow = box.findChild<QPushButton*>("pb_fold");
    auto* container = box.findChild<QWidget*>("widget_container");
    ASSERT_NE(arrow, nullptr);
    EXPECT_TRUE(box.isFolded());
    EXPECT_TRUE(arrow->isChecked());
    EXPECT_FALSE(container->isVisible());

    QTest::mouseClick(arrow, Qt::LeftButton);
    EXPECT_FALSE(arrow->isChecked());
    EXPECT_TRUE(container->isVisible());
    const QString open = titleBar(box)->styleSheet();
    EXPECT_TRUE(open.contains("border-left: 2px solid #004B6A;"));
    EXPECT_TRUE(open.contains("background: #E1E9ED;"));
    // The hover rule keeps its own background.
    EXPECT_EQ(open.count("background: #E1E9ED;"), 2);

    QTest::mouseClick(arrow, Qt::LeftButton);
    EXPECT_TRUE(arrow->isChecked());
    EXPECT_FALSE(container->isVisible());
}

TEST(SettingItemBox, SetFoldKeepsOneDeclarationOfEachKind)
{
    SettingItemBox box;
    box.show();
    box.setFold(false);
    EXPECT_FALSE(box.findChild<QPushButton*>("pb_fold")->isChecked());
    EXPECT_TRUE(box.findChild<QWidget*>("widget_container")->isVisible());
    box.setFold(true);
    // Folding twice must not stack declarations.
    box.setFold(true);
    const QString sheet = titleBar(box)->styleSheet();
    // Text before the first '}' is the title bar's own rule, so the hover rule's background is not
    // counted.
    const QString ownRule = sheet.section('}', 0, 0);
    EXPECT_EQ(declarations(ownRule, "border"), 1);
    EXPECT_EQ(declarations(ownRule, "background"), 1);
    EXPECT_TRUE(ownRule.contains("border-left: 0px solid #004B6A;"));
    EXPECT_TRUE(ownRule.contains("background: #F4F5F7;"));
}

TEST(SettingItemBox, ASheetWithoutEitherDeclarationGetsBothAppended)
{
    // Appending adds a leading space, so an empty sheet gives a result that starts with a space.
    // Open (false) uses a 2px border, folded (true) a 0px one.
    EXPECT_EQ(SettingItemBox::foldedTitleSheet("color: red;", false),
              "color: red; border-left: 2px solid #004B6A; background: #E1E9ED;");
    EXPECT_EQ(SettingItemBox::foldedTitleSheet("", true), " border-left: 0px solid #004B6A; background: #F4F5F7;");
}

TEST(SettingItemBox, InsertAtZeroGoesAboveAndAddGoesBelow)
{
    SettingItemBox box;
    auto* layout = box.findChild<QVBoxLayout*>("verticalLayout");
    auto* first = new QLabel("first");
    auto* below = new QLabel("below");
    auto* above = new QLabel("above");
    box.addWidget(first);
    box.addWidget(below);
    // Index 0 puts the widget above everything added so far, while addWidget appends at the end.
    box.insertWidget(above, 0);
    ASSERT_EQ(layout->count(), 3);
    EXPECT_EQ(layout->itemAt(0)->widget(), above);
    EXPECT_EQ(layout->itemAt(1)->widget(), first);
    EXPECT_EQ(layout->itemAt(2)->widget(), below);
    // Added widgets are reparented into the container, not the box itself.
    EXPECT_EQ(first->parentWidget(), box.findChild<QWidget*>("widget_container"));
}

int trailingStretches(QVBoxLayout* layout)
{
    int stretches = 0;
    // Counts spacer items backwards from the end and stops at the first non-spacer. An empty
    // layout gives 0.
    for (int i = layout->count() - 1; i >= 0 && layout->itemAt(i)->spacerItem() != nullptr; --i) {
        ++stretches;
    }
    return stretches;
}

TEST(SettingPanelShell, TheColumnEndsWithOneStretchAfterTheBox)
{
    SidebarCameraSettingUI panel;
    EXPECT_EQ(panel.objectName(), "SidebarCameraSettingUI");
    EXPECT_EQ(panel.titleLabel()->text(), "Camera Setting");
    EXPECT_EQ(panel.scrollArea()->widget(), panel.column());
    EXPECT_EQ(panel.scrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(panel.scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVBoxLayout* column = panel.columnLayout();
    ASSERT_EQ(column->count(), 2);
    EXPECT_EQ(column->itemAt(0)->widget(), panel.displayBox());
    EXPECT_EQ(trailingStretches(column), 1);
    EXPECT_TRUE(panel.displayBox()->isFolded());
    EXPECT_EQ(panel.displayBox()->title(), "Display");

    // With a stretch already last, the call adds nothing.
    panel.ensureTrailingStretch();
    EXPECT_EQ(column->count(), 2);
    // A column whose last item is a box gets one stretch, and only once.
    delete column->takeAt(1);
    EXPECT_EQ(trailingStretches(column), 0);
    panel.ensureTrailingStretch();
    panel.ensureTrailingStretch();
    EXPECT_EQ(trailingStretches(column), 1);
    EXPECT_EQ(column->count(), 2);
}

} // namespace
