// The main window's form: its object names, tree, sizes, states, look and texts are a contract
// that the window's own code and its connect-by-name slots rely on.
#include "ui_Widget.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Builds the main window from the generated Ui_Widget setup and checks it against tables written
// here: each widget's name, class, parent, focus, sizes and button state; each layout's items,
// spacing and margins; the texts after a retranslation; the sizes of a shown window; and the image
// each button state draws. Form owns one window and its Ui_Widget and runs setupUi in its
// constructor, so every test starts from a fresh tree and looks children up by object name. The
// table-driven loops use SCOPED_TRACE so that a failure names the row under test. Q is
// QWIDGETSIZE_MAX, the maximum of a widget left unbounded in a direction.
constexpr int Q = QWIDGETSIZE_MAX;

// The window is a member, so its whole widget tree is destroyed with the Form at the end of each
// test; ui only receives pointers into that tree when setupUi runs in the constructor body, after
// both members exist.
struct Form {
    QWidget window;
    Ui_Widget ui;
    Form() { ui.setupUi(&window); }
    // findChild searches the whole tree recursively and returns nullptr when no child has the
    // name, which the tests assert before dereferencing.
    QWidget* widget(const char* name) const { return window.findChild<QWidget*>(name); }
    // The picture area's own form reuses some layout names; those are not this form's.
    QLayout* layout(const char* name) const
    {
        // findChildren returns every layout of that name anywhere under the window, including
        // those set up inside widget_show_image, so each match is tested in turn.
        for (QLayout* l : window.findChildren<QLayout*>(name)) {
            // isAncestorOf is false for the widget itself, so the second test is needed to also
            // skip layouts set directly on widget_show_image.
            if (!ui.widget_show_image->isAncestorOf(l->parentWidget()) && l->parentWidget() != ui.widget_show_image) {
                return l;
            }
        }
        // Reached when no layout has the name or every match belongs to the picture area; callers
        // assert on it.
        return nullptr;
    }
};

// One expected widget: className is compared with the meta-object's class name and parent with the
// parent's object name, while checkable and checked must stay false for anything that is not a
// button.
struct WidgetRow {
    const char* name;
    const char* className;
    const char* parent;
    bool checkable;
    bool checked;
    Qt::FocusPolicy focus;
    QSize minimum;
    QSize maximum;
};

// Rows follow the tree from the window's centre down to the status bar, and parent "Widget" is the
// window's own object name; a Q in a maximum leaves that direction unbounded, so
// widget_title_bar's {0, 40} to {Q, 40} pins only its height at 40.
const WidgetRow kWidgets[] = {
    // name                       class            parent                checkable checked focus
    {"widget_center", "QWidget", "Widget", false, false, Qt::NoFocus, {0, 0}, {Q, Q}},
    {"widget_title_bar", "QWidget", "widget_center", false, false, Qt::NoFocus, {0, 40}, {Q, 40}},
    {"pb_logo_button", "QPushButton", "widget_title_bar", false, false, Qt::NoFocus, {30, 30}, {30, 30}},
    {"frame_menu_button", "QFrame", "widget_title_bar", false, false, Qt::NoFocus, {0, 0}, {Q, Q}},
    {"pb_menu_file", "QPushButton", "frame_menu_button", false, false, Qt::NoFocus, {50, 35}, {Q, Q}},
    {"pb_menu_device", "QPushButton", "frame_menu_button", false, false, Qt::NoFocus, {60, 35}, {Q, Q}},
    {"pb_menu_tools", "QPushButton", "frame_menu_button", false, false, Qt::NoFocus, {70, 35}, {Q, Q}},
    {"pb_menu_setting", "QPushButton", "frame_menu_button", false, false, Qt::NoFocus, {70, 35}, {Q, Q}},
    {"pb_menu_help", "QPushButton", "frame_menu_button", false, false, Qt::NoFocus, {52, 35}, {Q, Q}},
    {"widget_title_space", "QWidget", "widget_title_bar", false, false, Qt::NoFocus, {0, 0}, {Q, Q}},
    {"frame", "QFrame", "widget_title_bar", false, false, Qt::NoFocus, {0, 0}, {Q, Q}},
    {"pb_win_min", "QPushButton", "frame", true, false, Qt::NoFocus, {30, 30}, {30, 30}},
    {"pb_win_max", "QPushButton", "frame", true, false, Qt::NoFocus, {30, 30}, {30, 30}},
    {"pb_win_close", "QPushButton", "frame", false, false, Qt::NoFocus, {30, 30}, {30, 30}},
    {"frame_down", "QFrame", "widget_center", false, false, Qt::StrongFocus, {0, 0}, {Q, Q}},
    {"splitter", "QSplitter", "frame_down", false, false, Qt::NoFocus, {0, 0}, {Q, Q}},
    {"frame_setting", "QFrame", "splitter", false, false, Qt::NoFocus, {0, 0}, {500, Q}},
    {"widget_side_bar", "QWidget", "frame_setting", false, false, Qt::StrongFocus, {40, 0}, {40, Q}},
    {"pb_fold_setting", "QPushButton", "widget_side_bar", true, true, Qt::NoFocus, {40, 40}, {40, 40}},
    {"pb_fold_dvs_setting", "QPushButton", "widget_side_bar", true, false, Qt::NoFocus, {40, 40}, {40, 40}},
    {"pb_fold_aps_setting", "QPushButton", "widget_side_bar", true, false, Qt::NoFocus, {40, 40}, {40, 40}},
    {"label", "QLabel", "widget_side_bar", false, false, Qt::NoFocus, {0, 0}, {Q, Q}},
    {"pb_fold_general_setting", "QPushButton", "widget_side_bar", true, false, Qt::NoFocus, {40, 40}, {40, 40}},
    {"frame_main", "QFrame", "splitter", false, false, Qt::StrongFocus, {0, 0}, {Q, Q}},
    {"frame_show_play_info", "QFrame", "frame_main", false, false, Qt::NoFocus, {0, 0}, {Q, Q}},
    {"label_show_play_text", "QLabel", "frame_show_play_info", false, false, Qt::NoFocus, {80, 40}, {80, 40}},
    // A minimum, then a smaller maximum: both are kept as written.
    {"label_show_camera_info", "QLabel", "frame_show_play_info", false, false, Qt::NoFocus, {120, 40}, {100, 40}},
    {"label_show_play_text2", "QLabel", "frame_show_play_info", false, false, Qt::NoFocus, {70, 40}, {70, 40}},
    {"label_show_timestamp_info", "QLabel", "frame_show_play_info", false, false, Qt::NoFocus, {300, 40}, {100, 40}},
    {"widget_show_image", "ShowImageForm", "frame_main", false, false, Qt::StrongFocus, {0, 0}, {Q, Q}},
    {"frame_play_ctrl", "QFrame", "frame_main", false, false, Qt::StrongFocus, {0, 0}, {Q, 135}},
    {"pb_viewer_type", "QPushButton", "frame_play_ctrl", false, false, Qt::NoFocus, {40, 40}, {40, 40}},
    {"widget_line_1", "QWidget", "frame_play_ctrl", false, false, Qt::NoFocus, {18, 50}, {Q, 50}},
    {"line_2", "QFrame", "widget_line_1", false, false, Qt::NoFocus, {2, 40}, {2, 40}},
    {"lb_unused", "QLabel", "frame_play_ctrl", false, false, Qt::NoFocus, {0, 0}, {Q, Q}},
    {"pb_record", "QPushButton", "frame_play_ctrl", true, false, Qt::NoFocus, {40, 40}, {40, 40}},
    {"lb_recoding_time", "QLabel", "frame_play_ctrl", false, false, Qt::NoFocus, {0, 0}, {Q, Q}},
    {"widget", "QWidget", "frame_play_ctrl", false, false, Qt::NoFocus, {18, 50}, {Q, 50}},
    {"line", "QFrame", "widget", false, false, Qt::NoFocus, {2, 40}, {2, 40}},
    {"pb_prv", "QPushButton", "frame_play_ctrl", false, false, Qt::NoFocus, {40, 40}, {40, 40}},
    {"pb_play", "QPushButton", "frame_play_ctrl", true, false, Qt::NoFocus, {40, 40}, {40, 40}},
    {"pb_stop", "QPushButton", "frame_play_ctrl", false, false, Qt::NoFocus, {40, 40}, {40, 40}},
    {"pb_next", "QPushButton", "frame_play_ctrl", false, false, Qt::NoFocus, {40, 40}, {40, 40}},
    {"pb_loop", "QPushButton", "frame_play_ctrl", true, false, Qt::NoFocus, {40, 40}, {40, 40}},
    {"pb_viewer_setting", "QPushButton", "frame_play_ctrl", true, false, Qt::NoFocus, {40, 40}, {40, 40}},
    {"label_time", "QLabel", "frame_play_ctrl", false, false, Qt::NoFocus, {0, 15}, {Q, 15}},
    {"widget_status_bar", "QWidget", "frame_main", false, false, Qt::NoFocus, {0, 0}, {Q, 30}},
    {"label_2", "QLabel", "widget_status_bar", false, false, Qt::NoFocus, {0, 0}, {Q, Q}},
    {"lb_viewer_file_name", "QLabel", "widget_status_bar", false, false, Qt::NoFocus, {0, 0}, {Q, Q}},
    {"lb_status_bar", "QLabel", "widget_status_bar", false, false, Qt::NoFocus, {0, 0}, {Q, Q}},
};

TEST(MainWindowForm, EveryWidgetHasItsNameClassParentStateAndSizes)
{
    Form form;
    for (const WidgetRow& row : kWidgets) {
        // Each failure below is reported together with the widget's name from this trace.
        SCOPED_TRACE(row.name);
        QWidget* w = form.widget(row.name);
        // ASSERT ends the test at the first missing widget, because every later line dereferences
        // w.
        ASSERT_NE(w, nullptr);
        // Uses the dynamic class of the object, so a QFrame found where a QWidget is listed fails
        // here.
        EXPECT_STREQ(w->metaObject()->className(), row.className);
        ASSERT_NE(w->parentWidget(), nullptr);
        // The parent must be the direct parent widget; a widget moved one level deeper fails even
        // if it keeps the same ancestor.
        EXPECT_EQ(w->parentWidget()->objectName(), row.parent);
        EXPECT_EQ(w->focusPolicy(), row.focus);
        EXPECT_EQ(w->minimumSize(), row.minimum);
        EXPECT_EQ(w->maximumSize(), row.maximum);
        // Nothing starts hidden or disabled; the window decides that at run time.
        EXPECT_FALSE(w->isHidden());
        // isEnabled is false if any ancestor is disabled, so this also covers every container
        // above the widget.
        EXPECT_TRUE(w->isEnabled());
        // For labels, frames and plain widgets the cast gives nullptr, so both comparisons read
        // false and the row must hold false too; pb_fold_setting, for example, must be checkable
        // and already checked.
        auto* button = qobject_cast<QAbstractButton*>(w);
        EXPECT_EQ(button && button->isCheckable(), row.checkable);
        EXPECT_EQ(button && button->isChecked(), row.checked);
    }
}

TEST(MainWindowForm, TheWindowItselfAndItsLook)
{
    Form form;
    EXPECT_EQ(form.window.objectName(), "Widget");
    // A window that has not been shown keeps the size setupUi gave it, which here equals its
    // minimum.
    EXPECT_EQ(form.window.size(), QSize(1000, 650));
    EXPECT_EQ(form.window.minimumSize(), QSize(1000, 650));
    EXPECT_TRUE(form.window.hasMouseTracking());
    EXPECT_EQ(form.window.focusPolicy(), Qt::StrongFocus);
    // The stylesheet is compared verbatim, newlines and blank line included, so even a whitespace
    // change in the form fails.
    EXPECT_EQ(form.window.styleSheet(), "font: 16px \"Noto Sans SC Medium\";\nQWidget#Widget{\nborder:none;\n\n}\n");
    // The window and the title bar each carry the font set by the form; other widgets are not
    // checked here.
    for (QWidget* w : {&form.window, form.widget("widget_title_bar")}) {
        SCOPED_TRACE(w->objectName().toStdString());
        const QFont font = w->font();
        EXPECT_EQ(font.family(), "Noto Sans SC Medium");
        EXPECT_EQ(font.weight(), QFont::Normal);
        EXPECT_EQ(font.style(), QFont::StyleNormal);
    }
    // Mouse tracking delivers move events with no button held; these containers must have it on.
    for (const char* name : {"widget_center", "widget_title_bar", "frame_down", "frame_setting", "widget_line_1",
                             "widget"}) {
        EXPECT_TRUE(form.widget(name)->hasMouseTracking()) << name;
    }
    // Horizontal with non-collapsible children, so dragging the handle can never shrink the
    // settings frame or the main frame to zero.
    auto* splitter = form.ui.splitter;
    EXPECT_EQ(splitter->orientation(), Qt::Horizontal);
    EXPECT_FALSE(splitter->childrenCollapsible());
    EXPECT_EQ(form.ui.frame_main->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    // With a stretch of 3 and Expanding, frame_main takes the extra width when the window grows.
    EXPECT_EQ(form.ui.frame_main->sizePolicy().horizontalStretch(), 3);
    EXPECT_EQ(form.ui.frame_setting->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    EXPECT_EQ(form.ui.widget_title_space->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(form.ui.frame_show_play_info->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    // A zero line width with no auto-filled background leaves frame_down without a drawn border or
    // fill of its own.
    EXPECT_EQ(form.ui.frame_down->lineWidth(), 0);
    EXPECT_FALSE(form.ui.frame_down->autoFillBackground());
    // Both divider lines in the play bar are plain one-pixel vertical lines.
    for (QFrame* line : {form.ui.line, form.ui.line_2}) {
        EXPECT_EQ(line->frameShape(), QFrame::VLine);
        EXPECT_EQ(line->frameShadow(), QFrame::Plain);
        EXPECT_EQ(line->lineWidth(), 1);
        EXPECT_EQ(line->midLineWidth(), 0);
    }
    EXPECT_FALSE(form.ui.pb_play->autoRepeat());
    EXPECT_TRUE(form.ui.pb_viewer_setting->isFlat());
    EXPECT_TRUE(form.ui.pb_menu_file->isFlat());
    EXPECT_TRUE(form.ui.pb_menu_device->isFlat());
    // Among the menu buttons, pb_menu_tools alone is checked as not flat.
    EXPECT_FALSE(form.ui.pb_menu_tools->isFlat());
    for (QPushButton* b : {form.ui.pb_win_min, form.ui.pb_win_max, form.ui.pb_win_close}) {
        EXPECT_TRUE(b->isFlat());
    }
    EXPECT_EQ(form.ui.label_time->alignment(), Qt::AlignCenter);
    // The whole flag set must match exactly, so AlignRight | AlignVCenter without AlignTrailing
    // would fail.
    EXPECT_EQ(form.ui.lb_status_bar->alignment(), Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
}

// What sits where: a widget or layout by object name, a spacer as "spacer WxH fixed|expanding".
std::string describe(QLayoutItem* item)
{
    // A null item becomes "(none)", which is how kPlacements writes an empty grid cell or an index
    // past the end.
    if (!item) {
        return "(none)";
    }
    // Widget items are named first; a nested layout is shown by its own object name.
    if (QWidget* w = item->widget()) {
        return w->objectName().toStdString();
    }
    if (QLayout* l = item->layout()) {
        return l->objectName().toStdString();
    }
    // The size comes from the spacer's size hint, and only the horizontal policy picks the word,
    // so a 40x20 spacer with a horizontal Expanding policy reads "spacer 40x20 expanding".
    if (QSpacerItem* s = item->spacerItem()) {
        const QSizePolicy p = s->sizePolicy();
        const bool expanding = (p.horizontalPolicy() == QSizePolicy::Expanding);
        return "spacer " + std::to_string(s->sizeHint().width()) + "x" + std::to_string(s->sizeHint().height())
               + (expanding ? " expanding" : " fixed");
    }
    // Any other kind of layout item falls through to this.
    return "(other)";
}

// One expected item: box layouts are checked by itemAt(row) and grids by itemAtPosition(row,
// column); columnSpan defaults to 1 and only layout_time_slider sets 4.
struct Placement {
    const char* layout;
    int row;    // the index in a box layout
    int column; // -1 for a box layout
    const char* item;
    int columnSpan = 1;
};

// Nested layouts such as layout_sidebar_setting and horizontalLayout_2 appear as items of their
// parent layouts, and gridLayout_3's row 1 is expected to be empty; only the listed cells are
// checked, so other grid cells may hold anything.
const Placement kPlacements[] = {
    {"gridLayout_board", 0, 0, "widget_center"},
    {"verticalLayout_2", 0, -1, "widget_title_bar"},
    {"verticalLayout_2", 1, -1, "frame_down"},
    {"gridLayout_10", 0, 0, "pb_logo_button"},
    {"gridLayout_10", 0, 1, "frame_menu_button"},
    {"gridLayout_10", 0, 2, "widget_title_space"},
    {"gridLayout_10", 0, 3, "frame"},
    {"gridLayout_4", 0, 0, "pb_menu_file"},
    {"gridLayout_4", 0, 1, "pb_menu_device"},
    {"gridLayout_4", 0, 2, "pb_menu_tools"},
    {"gridLayout_4", 0, 3, "pb_menu_setting"},
    {"gridLayout_4", 0, 4, "pb_menu_help"},
    {"gridLayout_9", 0, 0, "pb_win_min"},
    {"gridLayout_9", 0, 1, "pb_win_max"},
    {"gridLayout_9", 0, 2, "pb_win_close"},
    {"gridLayout_2", 0, 0, "splitter"},
    {"horizontalLayout", 0, -1, "widget_side_bar"},
    {"horizontalLayout", 1, -1, "layout_sidebar_setting"},
    {"verticalLayout", 0, -1, "pb_fold_setting"},
    {"verticalLayout", 1, -1, "pb_fold_dvs_setting"},
    {"verticalLayout", 2, -1, "pb_fold_aps_setting"},
    {"verticalLayout", 3, -1, "label"},
    {"verticalLayout", 4, -1, "pb_fold_general_setting"},
    {"gridLayout_3", 0, 0, "frame_show_play_info"},
    {"gridLayout_3", 1, 0, "(none)"},
    {"gridLayout_3", 2, 0, "widget_show_image"},
    {"gridLayout_3", 3, 0, "frame_play_ctrl"},
    {"gridLayout_3", 4, 0, "widget_status_bar"},
    {"gridLayout_5", 2, 2, "spacer 20x10 fixed"},
    {"gridLayout_5", 2, 3, "label_show_play_text"},
    {"gridLayout_5", 2, 5, "label_show_camera_info"},
    {"gridLayout_5", 2, 6, "label_show_play_text2"},
    {"gridLayout_5", 2, 7, "label_show_timestamp_info"},
    {"gridLayout_5", 2, 8, "spacer 40x10 expanding"},
    {"gridLayout_8", 0, 0, "horizontalLayout_2"},
    {"gridLayout_8", 1, 0, "gridLayout"},
    {"horizontalLayout_2", 0, -1, "spacer 5x20 fixed"},
    {"horizontalLayout_2", 1, -1, "pb_viewer_type"},
    {"horizontalLayout_2", 2, -1, "widget_line_1"},
    {"horizontalLayout_2", 3, -1, "lb_unused"},
    {"horizontalLayout_2", 4, -1, "pb_record"},
    {"horizontalLayout_2", 5, -1, "lb_recoding_time"},
    {"horizontalLayout_2", 6, -1, "widget"},
    {"horizontalLayout_2", 7, -1, "pb_prv"},
    {"horizontalLayout_2", 8, -1, "pb_play"},
    {"horizontalLayout_2", 9, -1, "pb_stop"},
    {"horizontalLayout_2", 10, -1, "pb_next"},
    {"horizontalLayout_2", 11, -1, "pb_loop"},
    {"horizontalLayout_2", 12, -1, "spacer 40x20 expanding"},
    {"horizontalLayout_2", 13, -1, "pb_viewer_setting"},
    {"horizontalLayout_5", 0, -1, "line_2"},
    {"horizontalLayout_4", 0, -1, "line"},
    {"gridLayout", 0, 0, "spacer 40x20 fixed"},
    {"gridLayout", 0, 1, "spacer 388x20 expanding"},
    {"gridLayout", 0, 2, "label_time"},
    {"gridLayout", 0, 3, "spacer 40x20 fixed"},
    {"gridLayout", 1, 0, "layout_time_slider", 4},
    {"horizontalLayout_3", 0, -1, "label_2"},
    {"horizontalLayout_3", 1, -1, "lb_viewer_file_name"},
    {"horizontalLayout_3", 2, -1, "spacer 627x20 expanding"},
    {"horizontalLayout_3", 3, -1, "lb_status_bar"},
};

TEST(MainWindowForm, ChildrenSitInTheirLayoutsInOrder)
{
    Form form;
    for (const Placement& p : kPlacements) {
        // The trace shows layout, row and column, e.g. "gridLayout 1,0" for the time slider row.
        SCOPED_TRACE(std::string(p.layout) + " " + std::to_string(p.row) + "," + std::to_string(p.column));
        // The lookup goes through Form::layout so that a same-named layout inside the picture area
        // is never picked.
        QLayout* layout = form.layout(p.layout);
        ASSERT_NE(layout, nullptr);
        // Column -1 marks a box layout; asserting that it is not a grid catches a row written for
        // the wrong kind of layout.
        if (p.column < 0) {
            ASSERT_EQ(qobject_cast<QGridLayout*>(layout), nullptr);
            // An index past the end gives nullptr, which describe turns into "(none)".
            EXPECT_EQ(describe(layout->itemAt(p.row)), p.item);
            continue;
        }
        auto* grid = qobject_cast<QGridLayout*>(layout);
        ASSERT_NE(grid, nullptr);
        // itemAtPosition returns the item covering the cell, so an item spanning several columns
        // is found from any of them.
        QLayoutItem* item = grid->itemAtPosition(p.row, p.column);
        EXPECT_EQ(describe(item), p.item);
        if (item) {
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            // getItemPosition takes the item's index, not the item, hence indexOf first.
            grid->getItemPosition(grid->indexOf(item), &row, &column, &rowSpan, &columnSpan);
            // For example layout_time_slider at row 1, column 0 must span all 4 columns of
            // gridLayout.
            EXPECT_EQ(columnSpan, p.columnSpan);
        }
    }
    // Filled by the window at run time.
    EXPECT_EQ(form.layout("layout_sidebar_setting")->count(), 0);
    EXPECT_EQ(form.layout("layout_time_slider")->count(), 0);
    // The 14 items are indexes 0 to 13 listed above, so an extra item in the play bar fails even
    // if every listed one stays in place.
    EXPECT_EQ(form.ui.horizontalLayout_2->count(), 14);
}

// Holds the expected spacing and margins of one layout; -2 marks a value left unchecked, and
// horizontalSpacing is only meaningful for grids.
struct LayoutRow {
    const char* name;
    int spacing; // -2: not checked
    QMargins margins;
    int horizontalSpacing = -2;
};

TEST(MainWindowForm, LayoutSpacingAndMargins)
{
    Form form;
    const QMargins none(0, 0, 0, 0);
    // The default margins and spacing of the style where the form leaves them open.
    QWidget probe;
    // d is the style's default left layout margin, expected on both the left and the right of the
    // two divider layouts that keep the default.
    const int d = probe.style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    // Only the spacing of rows with a value other than -2 is compared; margins are compared as
    // described below.
    const LayoutRow rows[] = {
        {"gridLayout_board", 0, none},
        {"verticalLayout_2", 0, none},
        {"gridLayout_10", -2, QMargins(11, 0, 20, 0)},
        {"gridLayout_4", 0, none},
        {"gridLayout_9", -2, none, 10},
        {"horizontalLayout", 0, none},
        {"verticalLayout", 0, QMargins(0, 10, 0, 0)},
        {"layout_sidebar_setting", -2, QMargins(10, 0, 10, 0)},
        {"gridLayout_5", 0, none},
        {"horizontalLayout_2", 10, none},
        {"horizontalLayout_5", -2, QMargins(d, 0, d, 0)},
        {"horizontalLayout_4", -2, QMargins(d, 0, d, 0)},
        {"gridLayout", 0, none},
        {"layout_time_slider", 0, none},
        {"horizontalLayout_3", 6, QMargins(0, 0, 9, 0)},
    };
    for (const LayoutRow& row : rows) {
        SCOPED_TRACE(row.name);
        QLayout* layout = form.layout(row.name);
        ASSERT_NE(layout, nullptr);
        // For rows like gridLayout_10, whose spacing is -2, only the margins are compared.
        if (row.spacing != -2) {
            EXPECT_EQ(layout->spacing(), row.spacing);
        }
        if (row.horizontalSpacing != -2) {
            // The cast is reached only for rows that set horizontalSpacing, here gridLayout_9,
            // which is a grid.
            EXPECT_EQ(qobject_cast<QGridLayout*>(layout)->horizontalSpacing(), row.horizontalSpacing);
        }
        const QMargins m = layout->contentsMargins();
        // A sub-layout has no margins of its own; what the form gives it is what counts.
        if (std::string(row.name) == "layout_sidebar_setting") {
            EXPECT_EQ(m.left(), 10);
            EXPECT_EQ(m.right(), 10);
        } else if (layout->parentWidget() && layout->parentWidget()->layout() == layout) {
            EXPECT_EQ(m, row.margins);
        }
    }
}

TEST(MainWindowForm, TextsComeFromTheWidgetContextAndARetranslationResetsThem)
{
    Form form;
    // What the window writes at run time is replaced by the form's texts again.
    form.ui.label_2->setText("x.raw");
    form.ui.lb_status_bar->setText("Bandwidth: 3 Mbps");
    form.ui.label_time->setText("00:01:000000/00:02:000000");
    form.ui.label_show_camera_info->setText("SIMK4-0001");
    form.ui.label_show_timestamp_info->setText("00:00:000001");
    form.ui.lb_viewer_file_name->setText("a.raw");
    form.ui.pb_play->setToolTip("tip");
    // retranslateUi writes every text the form holds, empty ones included, so "a.raw" on
    // lb_viewer_file_name becomes empty and "x.raw" on label_2 becomes "File name: ".
    form.ui.retranslateUi(&form.window);

    // The window title comes back as the form's own title.
    EXPECT_EQ(form.window.windowTitle(), "Widget");
    const std::pair<const char*, const char*> texts[] = {
        {"pb_menu_file", "File"},
        {"pb_menu_device", "Device"},
        {"pb_menu_setting", "Setting"},
        {"pb_menu_help", "Help"},
        {"pb_menu_tools", "Tools"},
        {"label_2", "File name: "},
        {"lb_status_bar", "Bandwidth: Mbps"},
        {"label_show_play_text", "Camera: "},
        {"label_show_play_text2", " | Time: "},
        {"label_time", "--/ --"},
    };
    // Each listed name is a label or a button, and its shown text must match the form's exactly,
    // spaces included.
    for (const auto& [name, text] : texts) {
        QWidget* w = form.widget(name);
        // Anything that is not a label is taken as a button; a name of another class would
        // dereference a null cast.
        const QString shown = qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text()
                                                       : qobject_cast<QAbstractButton*>(w)->text();
        EXPECT_EQ(shown, text) << name;
    }
    // These labels have no text in the form, so whatever the window wrote is cleared.
    for (const char* name : {"label", "lb_viewer_file_name", "label_show_timestamp_info", "label_show_camera_info",
                             "lb_unused", "lb_recoding_time"}) {
        EXPECT_EQ(form.window.findChild<QLabel*>(name)->text(), QString()) << name;
    }
    // The window and side-bar buttons show images only, with no text.
    for (const char* name : {"pb_logo_button", "pb_win_min", "pb_win_max", "pb_win_close", "pb_fold_setting",
                             "pb_fold_dvs_setting", "pb_fold_aps_setting", "pb_fold_general_setting"}) {
        EXPECT_EQ(form.window.findChild<QAbstractButton*>(name)->text(), QString()) << name;
    }
    // The play bar buttons carry neither text nor tooltip, so the "tip" set on pb_play above must
    // be gone.
    for (const char* name : {"pb_viewer_type", "pb_record", "pb_prv", "pb_play", "pb_stop", "pb_next", "pb_loop",
                             "pb_viewer_setting"}) {
        auto* b = form.window.findChild<QAbstractButton*>(name);
        EXPECT_EQ(b->text(), QString()) << name;
        EXPECT_EQ(b->toolTip(), QString()) << name;
    }
}

TEST(MainWindowForm, ShownWindowKeepsItsMinimumAndTheSettingsFrameItsMaximumWidth)
{
    Form form;
    form.window.show();
    form.window.activateWindow();
    // The test stops here if the window never becomes active, since the size checks below need it
    // shown.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form.window)); // hover looks belong to the active window
    // A resize below the minimum is clamped, so the window stays at 1000x650.
    form.window.resize(10, 10);
    EXPECT_EQ(form.window.size(), QSize(1000, 650));
    form.window.resize(2400, 900);
    // activate runs the layout at once, so the widths below are read without waiting for the event
    // loop.
    form.window.layout()->activate();
    // At 2400 pixels wide the settings frame stays at or under its 500 maximum and the main frame
    // takes more width than it.
    EXPECT_LE(form.ui.frame_setting->width(), 500);
    EXPECT_GT(form.ui.frame_main->width(), form.ui.frame_setting->width());
    // The side bar's fixed 40-pixel width and the title bar's fixed 40-pixel height hold in a
    // shown window.
    EXPECT_EQ(form.ui.widget_side_bar->width(), 40);
    EXPECT_EQ(form.ui.widget_title_bar->height(), 40);
}

// ---- Button images ---------------------------------------------------------------------------

enum class Look { Rest, Hover, Pressed, Checked, CheckedHover, CheckedPressed, Disabled };

// Pairs one button and one look with the image it must draw; image is a base name completed to
// ":/img/assets/<image>.svg".
struct ImageRow {
    const char* button;
    Look look;
    const char* image; // under ":/img/assets/", ".svg" added
};

// Only the listed pairs are checked; a look missing for a button, such as a Disabled look for the
// window buttons, is not tested.
const ImageRow kImages[] = {
    {"pb_logo_button", Look::Rest, "img_logo_Tavrion"},
    {"pb_win_min", Look::Rest, "btn_Nav_MinimizeWindow"},
    {"pb_win_min", Look::Checked, "btn_Nav_MinimizeWindow"},
    {"pb_win_min", Look::Hover, "btn_Nav_MinimizeWindow_Hover"},
    {"pb_win_min", Look::CheckedHover, "btn_Nav_MinimizeWindow_Hover"},
    {"pb_win_min", Look::Pressed, "btn_Nav_MinimizeWindow_Pressed"},
    {"pb_win_max", Look::Checked, "btn_Nav_MaximizeWindow"},
    {"pb_win_max", Look::Hover, "btn_Nav_MaximizeWindow_Hover"},
    {"pb_win_max", Look::Pressed, "btn_Nav_MaximizeWindow_Pressed"},
    {"pb_win_close", Look::Rest, "btn_Nav_CloseWindow"},
    {"pb_win_close", Look::Hover, "btn_Nav_CloseWindow_Hover"},
    {"pb_win_close", Look::Pressed, "btn_Nav_CloseWindow_Pressed"},
    {"pb_fold_setting", Look::Rest, "btn_sidebar_camera"},
    {"pb_fold_setting", Look::Hover, "btn_sidebar_camera_hover"},
    {"pb_fold_setting", Look::Pressed, "btn_sidebar_camera_pressed"},
    {"pb_fold_setting", Look::Checked, "btn_sidebar_camera_pressed"},
    {"pb_fold_setting", Look::CheckedHover, "btn_sidebar_camera_hover"},
    {"pb_fold_dvs_setting", Look::Rest, "btn_sidebar_DVS"},
    {"pb_fold_dvs_setting", Look::Checked, "btn_sidebar_DVS_pressed"},
    {"pb_fold_dvs_setting", Look::CheckedHover, "btn_sidebar_DVS_hover"},
    {"pb_fold_aps_setting", Look::Rest, "btn_sidebar_APS"},
    {"pb_fold_aps_setting", Look::Hover, "btn_sidebar_APS_hover"},
    {"pb_fold_aps_setting", Look::Checked, "btn_sidebar_APS_pressed"},
    {"pb_fold_general_setting", Look::Rest, "btn_sidebar_setting"},
    {"pb_fold_general_setting", Look::Hover, "btn_sidebar_setting_hover"},
    {"pb_fold_general_setting", Look::Pressed, "btn_toolbar_setting_Pressed"},
    {"pb_fold_general_setting", Look::Checked, "btn_toolbar_setting_Pressed"},
    {"pb_viewer_type", Look::Rest, "btn_playbar_Fusion"},
    {"pb_viewer_type", Look::Hover, "btn_playbar_Fusion_hover"},
    {"pb_viewer_type", Look::Pressed, "btn_playbar_Fusion_hover"},
    {"pb_viewer_type", Look::Disabled, "btn_playbar_Fusion_disable"},
    {"pb_record", Look::Rest, "btn_playbar_record"},
    {"pb_record", Look::Hover, "btn_playbar_record_Hover"},
    {"pb_record", Look::Pressed, "btn_playbar_record_Pressed"},
    {"pb_record", Look::Checked, "btn_playbar_record_Pressed"},
    {"pb_record", Look::Disabled, "btn_playbar_record_Disable"},
    {"pb_prv", Look::Rest, "btn_playbar_backward"},
    {"pb_prv", Look::Hover, "btn_playbar_backward_Hover"},
    {"pb_prv", Look::Pressed, "btn_playbar_backward_Pressed"},
    {"pb_prv", Look::Disabled, "btn_playbar_backward_Disable"},
    {"pb_play", Look::Rest, "btn_playbar_play"},
    {"pb_play", Look::Hover, "btn_playbar_play_Hover"},
    {"pb_play", Look::Pressed, "btn_playbar_play_Pressed"},
    {"pb_play", Look::Checked, "btn_playbar_pause"},
    {"pb_play", Look::CheckedHover, "btn_playbar_pause_Hover"},
    {"pb_play", Look::CheckedPressed, "btn_playbar_pause_Pressed"},
    {"pb_play", Look::Disabled, "btn_playbar_play_Disable"},
    {"pb_stop", Look::Rest, "btn_playbar_stop"},
    {"pb_stop", Look::Hover, "btn_playbar_stop_Hover"},
    {"pb_stop", Look::Pressed, "btn_playbar_stop_Pressed"},
    {"pb_stop", Look::Disabled, "btn_playbar_stop_Disable"},
    {"pb_next", Look::Rest, "btn_playbar_forward"},
    {"pb_next", Look::Hover, "btn_playbar_forward_Hover"},
    {"pb_next", Look::Pressed, "btn_playbar_forward_Pressed"},
    {"pb_next", Look::Disabled, "btn_playbar_forward_Disable"},
    {"pb_loop", Look::Rest, "btn_playbar_loop"},
    {"pb_loop", Look::Hover, "btn_playbar_loop_Hover"},
    {"pb_loop", Look::Pressed, "btn_playbar_loop_Pressed"},
    {"pb_loop", Look::Checked, "btn_playbar_loop_Selected"},
    {"pb_loop", Look::CheckedHover, "btn_playbar_loop_Hover"},
    {"pb_loop", Look::Disabled, "btn_playbar_loop_Disable"},
    {"pb_viewer_setting", Look::Rest, "btn_playbar_setting"},
    {"pb_viewer_setting", Look::Hover, "btn_playbar_setting_hover"},
    {"pb_viewer_setting", Look::Pressed, "btn_playbar_setting_pressed"},
    {"pb_viewer_setting", Look::Checked, "btn_playbar_setting_pressed"},
    {"pb_viewer_setting", Look::CheckedHover, "btn_playbar_setting_hover"},
    {"pb_viewer_setting", Look::Disabled, "btn_playbar_setting_disable"},
};

// Puts the button into a look in this order: checked, pressed, pointer over or away, then enabled;
// setDown draws the pressed look without emitting clicked.
void putInto(QPushButton* b, Look look)
{
    const bool checked = look == Look::Checked || look == Look::CheckedHover || look == Look::CheckedPressed;
    b->setChecked(checked);
    b->setDown(look == Look::Pressed || look == Look::CheckedPressed);
    // The pointer goes over the button through the window system, as a real hover does.
    const bool hover = look == Look::Hover || look == Look::CheckedHover;
    // widget_title_space holds no widgets in the form, so moving the pointer there leaves every
    // button not under the mouse.
    QWidget* away = b->window()->findChild<QWidget*>("widget_title_space");
    // The point is given relative to the target widget, so for a hover it is the button's centre.
    QTest::mouseMove(hover ? b : away, QPoint(b->width() / 2, b->height() / 2));
    // qWaitFor processes events for up to 10000 ms until underMouse matches; a timeout fails this
    // check but the row still goes on to be drawn.
    EXPECT_TRUE(QTest::qWaitFor([&] { return b->underMouse() == hover; }, 10000));
    // Enabled state is set last, after the pointer has settled, and only the Disabled look turns
    // it off.
    b->setEnabled(look != Look::Disabled);
}

// Each state of each button draws the image of the table: the button is drawn beside a plain
// button of the same size, in the same window, that shows only that image.
TEST(MainWindowForm, EachButtonStateDrawsItsImage)
{
    Form form;
    // A child of frame_play_ctrl lies in the same window and takes the same inherited styles and
    // font, and it is deleted with the window.
    auto* reference = new QPushButton(form.ui.frame_play_ctrl);
    reference->hide(); // drawn by grab() alone, never in the pointer's way
    // A toast an earlier test left on screen would take the pointer from the buttons under it.
    for (QWidget* other : QApplication::topLevelWidgets()) {
        if (other != &form.window && other->isVisible()) {
            other->close();
        }
    }
    form.window.show();
    form.window.activateWindow();
    // The test stops if the window never becomes active, because hover looks are not drawn
    // otherwise.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form.window)); // hover looks belong to the active window
    for (const ImageRow& row : kImages) {
        SCOPED_TRACE(std::string(row.button) + " " + row.image + " look " + std::to_string(int(row.look)));
        auto* button = form.window.findChild<QPushButton*>(row.button);
        ASSERT_NE(button, nullptr);
        // Every button in the table must carry this rule in its own stylesheet.
        EXPECT_TRUE(button->styleSheet().contains("border-radius:5px;"));
        putInto(button, row.look);
        // The reference takes the same size and flatness, so any difference between the two grabs
        // comes from the stylesheet image alone.
        reference->setFixedSize(button->size());
        reference->setFlat(button->isFlat());
        // The button's own first rule, at rest, with the expected image in place of its own.
        QString restRule = button->styleSheet().left(button->styleSheet().indexOf("}") + 1);
        // Every image:url(...) in that rule is swapped for the expected file, e.g. pb_play with
        // Look::Checked gets ":/img/assets/btn_playbar_pause.svg".
        restRule.replace(QRegularExpression("image:url\\([^)]*\\)"),
                         QString("image:url(:/img/assets/%1.svg)").arg(row.image));
        reference->setStyleSheet(restRule);
        // grab renders the button in its current state into a pixmap, and a null image would mean
        // nothing was drawn.
        const QImage drawn = button->grab().toImage();
        EXPECT_FALSE(drawn.isNull());
        // The images are compared pixel by pixel, so a wrong border, background or image in the
        // button fails just as a wrong file would.
        EXPECT_EQ(drawn, reference->grab().toImage());
        // Returning to rest leaves the next row starting unchecked, not pressed, enabled and with
        // the pointer away.
        putInto(button, Look::Rest);
    }
}

} // namespace
