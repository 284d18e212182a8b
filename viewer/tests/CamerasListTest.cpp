// The camera list: rows, the ends of a run, Return, centring and the frameless chrome.
#include "CamerasList.h"
#include "ModalAnswerer.h"
#include "TrWindowAgent.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Builds descriptions that carry only a serial and leave every other field at its default, so each
// test controls just the text the list shows.
std::vector<tavrion::CameraDescription> describe(const std::vector<std::string>& serials)
{
    std::vector<tavrion::CameraDescription> cameras;
    for (const std::string& serial : serials) {
        tavrion::CameraDescription camera;
        camera.serial = serial;
        cameras.push_back(camera);
    }
    return cameras;
}

// Collects the item texts from top to bottom, so a comparison checks both what the rows say and
// their order.
QStringList rows(const CamerasList& dialog)
{
    QStringList texts;
    auto* list = dialog.findChild<QListWidget*>("listWidget_cameras");
    for (int i = 0; i < list->count(); ++i) {
        texts << list->item(i)->text();
    }
    return texts;
}

void click(QWidget* dialog, const char* name)
{
    // Presses a button found by its object name the way a person would, so the dialog's own
    // clicked connections run.
    dialog->findChild<QAbstractButton*>(name)->click();
}

// One scripted run of the modal dialog: answer acts on it once it is shown, result is what exec
// must return, and row is compared only when hasRow says selectedIndex should report a selection.
struct RunCase {
    const char* name;
    std::vector<std::string> serials;
    std::function<void(QWidget*)> answer;
    int result;
    bool hasRow;
    int row;
};

} // namespace

TEST(CamerasList, RowsInOrderWithTheFirstCurrent)
{
    // The third serial ends in a byte that is not valid UTF-8, and its row is expected to show the
    // Unicode replacement character in its place rather than losing the row or the byte.
    const CamerasList dialog(describe({"SIMK4-0001", "测试-02", std::string("bad\xff")}), nullptr);
    EXPECT_EQ(rows(dialog), (QStringList{"SIMK4-0001", QString::fromUtf8("测试-02"), QString::fromUtf8("bad\xEF\xBF\xBD")}));
    // Starts from a value selectedIndex could never produce, so the check below proves it was
    // overwritten with 0.
    int row = -7;
    ASSERT_TRUE(dialog.selectedIndex(row));
    EXPECT_EQ(row, 0);
    EXPECT_EQ(dialog.findChild<QListWidget*>("listWidget_cameras")->iconSize(), QSize(24, 24));
}

TEST(CamerasList, EndsOfARun)
{
    // Clicks the second row and then double-clicks it; the case expects acceptance with row 1 and
    // not the first row, which starts as current.
    const auto doubleClickSecond = [](QWidget* modal) {
        auto* list = modal->findChild<QListWidget*>("listWidget_cameras");
        const QRect rect = list->visualItemRect(list->item(1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    };
    const std::vector<std::string> three{"A-1", "B-2", "C-3"};
    // An empty list still accepts on Open but reports no selection; Close, the title-bar close and
    // Escape all reject but leave row 0 current.
    const std::vector<RunCase> cases{
        {"open at once", three, [](QWidget* m) { click(m, "pb_open"); }, QDialog::Accepted, true, 0},
        {"double-click second", three, doubleClickSecond, QDialog::Accepted, true, 1},
        {"return", three, [](QWidget* m) { QTest::keyClick(m, Qt::Key_Return); }, QDialog::Accepted, true, 0},
        {"empty then open", {}, [](QWidget* m) { click(m, "pb_open"); }, QDialog::Accepted, false, 0},
        {"close", three, [](QWidget* m) { click(m, "pb_close"); }, QDialog::Rejected, true, 0},
        {"title-bar close", three, [](QWidget* m) { click(m, "pb_win_close"); }, QDialog::Rejected, true, 0},
        {"escape", three, [](QWidget* m) { QTest::keyClick(m, Qt::Key_Escape); }, QDialog::Rejected, true, 0},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        CamerasList dialog(describe(c.serials), nullptr);
        ModalAnswerer answer(c.answer);
        EXPECT_EQ(dialog.exec(), c.result);
        EXPECT_TRUE(answer.answered());
        // 42 lies outside every list here, so when no row is expected the check below finds it
        // untouched.
        int row = 42;
        EXPECT_EQ(dialog.selectedIndex(row), c.hasRow);
        EXPECT_EQ(row, c.hasRow ? c.row : 42);
    }
}

TEST(CamerasList, OnlyOpenAnswersReturn)
{
    CamerasList dialog(describe({"A"}), nullptr);
    // Open is the default button and so takes Return; the other three must be neither default nor
    // auto-default, since an auto-default button takes Return while it has focus.
    EXPECT_TRUE(dialog.findChild<QPushButton*>("pb_open")->isDefault());
    for (const char* name : {"pb_close", "pb_win_close", "pb_searc_camera"}) {
        SCOPED_TRACE(name);
        const auto* button = dialog.findChild<QPushButton*>(name);
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }
    ASSERT_NE(dialog.windowAgent(), nullptr);
    // The agent must drag by the named title widget and treat the title-bar close button as its
    // Close system button.
    EXPECT_EQ(dialog.windowAgent()->titleBar(), dialog.findChild<QWidget*>("widget_title_name"));
    EXPECT_EQ(dialog.windowAgent()->systemButton(TrWindowAgent::Close), dialog.findChild<QAbstractButton*>("pb_win_close"));
}

TEST(CamerasList, CentredOverItsParent)
{
    // The expected point is the parent's origin plus half of each size difference: x = 100 + (1000
    // − 277) / 2 = 100 + 361 = 461, y = 50 + (650 − 380) / 2 = 50 + 135 = 185.
    EXPECT_EQ(CamerasList::centredPosition({100, 50}, {1000, 650}, {277, 380}), QPoint(461, 185));
    // Integer halves truncate toward zero, also for a dialog larger than its parent.
    EXPECT_EQ(CamerasList::centredPosition({0, 0}, {100, 100}, {277, 380}), QPoint(-88, -140));

    QWidget parent;
    parent.setGeometry(100, 50, 1000, 650);
    parent.show();
    CamerasList dialog(describe({"A"}), &parent);
    dialog.show();
    // The dialog is a top-level window, so its pos() is in global coordinates and is compared with
    // the parent's top-left mapped to global.
    const QPoint parentTopLeft = parent.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(dialog.pos(), CamerasList::centredPosition(parentTopLeft, parent.size(), dialog.size()));
    dialog.hide();
}

TEST(CamerasList, SearchRowFiltersNothing)
{
    CamerasList dialog(describe({"A-1", "B-2"}), nullptr);
    auto* search = dialog.findChild<QLineEdit*>("le_search_camera");
    EXPECT_EQ(search->placeholderText(), "Search Cameras...");
    // Typing a search text and pressing the search button changes nothing: both rows stay, neither
    // is hidden and the first stays current.
    QTest::keyClicks(search, "B");
    click(&dialog, "pb_searc_camera");
    EXPECT_EQ(rows(dialog), (QStringList{"A-1", "B-2"}));
    auto* list = dialog.findChild<QListWidget*>("listWidget_cameras");
    EXPECT_FALSE(list->item(0)->isHidden());
    EXPECT_EQ(list->currentRow(), 0);
}
