/*
 * Checks TRMessageBox from the outside: the constructor's texts land in named child widgets, the
 * form keeps a fixed look and a frameless window, only one answer accepts, and empty or very long
 * texts and a drag on the title behave. The part helper finds a child by object name and fails the
 * test when that name is missing, so each check can read a property straight off the form. Modal
 * answers come from a ModalAnswerer made before exec, because exec blocks until the dialog is
 * answered. Each loop case builds a fresh box, so no case starts from an answered dialog.
 */
#include "ModalAnswerer.h"
#include "TRMessageBox.h"
#include "TrWindowAgent.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The EXPECT streams the name, so a missing child is reported by name, and the null is still
// returned. Callers use the result at once, so this failure is the first sign of a renamed widget.
template <typename T>
T* part(QWidget* box, const char* name)
{
    T* found = box->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

TEST(MessageBox, ShowsTheCallersTextsInTheForm)
{
    // The argument order is message, title, open-button text and close-button text, as the four
    // checks below bear out.
    TRMessageBox box("Restart now to change the language?", "Language", "Restart", "Later");
    EXPECT_EQ(part<QLabel>(&box, "lb_title")->text(), "Language");
    EXPECT_EQ(part<QLabel>(&box, "lb_show_message")->text(), "Restart now to change the language?");
    EXPECT_EQ(part<QPushButton>(&box, "pb_open")->text(), "Restart");
    EXPECT_EQ(part<QPushButton>(&box, "pb_close")->text(), "Later");

    EXPECT_EQ(box.objectName(), "TRMessageBox");
    EXPECT_EQ(box.minimumSize(), QSize(500, 270));
    EXPECT_EQ(box.styleSheet(), "font: 16px \"Noto Sans SC Medium\";");
    EXPECT_EQ(part<QWidget>(&box, "widget_title_bar")->styleSheet(),
              "QWidget#widget_title_bar\n{\nbackground: #004B6A;\nborder-top-left-radius:9px;\nborder-top-right-radius:"
              "9px;\nborder-bottom-left-radius:0px;\nborder-bottom-right-radius:0px;\nopacity: 1;\n}");
    EXPECT_EQ(part<QLabel>(&box, "lb_title")->styleSheet(),
              "color: #FFFFFF;\nfont: normal normal normal 26px/36px Noto Sans;\nmargin-left:20;\n");
    EXPECT_EQ(part<QWidget>(&box, "frame")->styleSheet(),
              "QFrame#frame\n{\n\tbackground-color: #ffffff;\nborder-top-left-radius:0px;\nborder-top-right-radius:0px;"
              "\nborder-bottom-left-radius:9px;\nborder-bottom-right-radius:9px;\n}");
    auto* message = part<QLabel>(&box, "lb_show_message");
    EXPECT_EQ(message->styleSheet(), "font: normal normal normal 16px/25px Noto Sans;\n\ncolor: #555555;");
    EXPECT_TRUE(message->wordWrap());
    EXPECT_EQ(message->alignment(), Qt::AlignCenter);
    EXPECT_EQ(part<QPushButton>(&box, "pb_close")->styleSheet(),
              "QPushButton#pb_close\n{\nbackground-color: rgb(255, 255, 255);\nborder-radius:23px;\ncolor: "
              "#004B6A;\nopacity: 1;\nfont: 20px ;\nborder: 3px solid #004B6A;\n\n}\n\nQPushButton#pb_close:hover\n{\n"
              "background-color: #E5ECF0;\n}\n\nQPushButton#pb_close:pressed\n{\ncolor: #FFFFFF;\nbackground-color: "
              "#2C6580;\nborder: 3px solid #2C6580;\n}");
    // The close button, not the open one, is the default, so a default press rejects. The Return
    // case of the next test relies on this.
    EXPECT_TRUE(part<QPushButton>(&box, "pb_close")->isDefault());
    EXPECT_EQ(part<QPushButton>(&box, "pb_win_close")->size(), QSize(30, 30));

    // Frameless, dragged by the title area, its close button kept clickable.
    EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
    // This is an ASSERT because the next two lines dereference the agent.
    ASSERT_NE(box.windowAgent(), nullptr);
    // The drag area is widget_title_name, not the whole widget_title_bar, and pb_win_close is
    // registered as the Close system button.
    EXPECT_EQ(box.windowAgent()->titleBar(), part<QWidget>(&box, "widget_title_name"));
    EXPECT_EQ(box.windowAgent()->systemButton(TrWindowAgent::Close), part<QPushButton>(&box, "pb_win_close"));
}

void pressKey(QWidget* modal, Qt::Key key)
{
    QTest::keyClick(modal, key);
}

TEST(MessageBox, OnlyTheOpenButtonAccepts)
{
    struct Case {
        const char* how;
        std::function<void(QWidget*)> answer;
        int result;
    };
    const auto click = [](const char* name) {
        return [name](QWidget* modal) { modal->findChild<QPushButton*>(name)->click(); };
    };
    // Only pb_open gives Accepted. Return rejects, since pb_close is the default, and closing the
    // window counts as a rejection too.
    const Case cases[] = {
        {"open", click("pb_open"), QDialog::Accepted},
        {"close", click("pb_close"), QDialog::Rejected},
        {"title-bar close", click("pb_win_close"), QDialog::Rejected},
        {"Escape", [](QWidget* modal) { pressKey(modal, Qt::Key_Escape); }, QDialog::Rejected},
        {"Return", [](QWidget* modal) { pressKey(modal, Qt::Key_Return); }, QDialog::Rejected},
        {"window closed", [](QWidget* modal) { modal->close(); }, QDialog::Rejected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        TRMessageBox box("Message", "Title", "Open", "Close");
        // The answerer must exist before exec blocks. answered() and modalName() then show that
        // the action reached this dialog and not some other modal.
        ModalAnswerer answerer(c.answer);
        EXPECT_EQ(box.exec(), c.result);
        EXPECT_TRUE(answerer.answered());
        EXPECT_EQ(answerer.modalName(), "TRMessageBox");
    }
}

TEST(MessageBox, EmptyTextsGiveEmptyButWorkingButtons)
{
    TRMessageBox box("", "", "", "");
    EXPECT_EQ(part<QLabel>(&box, "lb_show_message")->text(), "");
    EXPECT_EQ(part<QLabel>(&box, "lb_title")->text(), "");
    for (const char* name : {"pb_open", "pb_close"}) {
        auto* button = part<QPushButton>(&box, name);
        EXPECT_EQ(button->text(), "");
        // Empty texts must not shrink the buttons below 150 by 47, so they stay large enough to
        // click.
        EXPECT_GE(button->minimumWidth(), 150);
        EXPECT_GE(button->minimumHeight(), 47);
    }
    // Here the answerer is given a button name to click instead of a function.
    ModalAnswerer answerer("pb_open");
    EXPECT_EQ(box.exec(), QDialog::Accepted);
}

TEST(MessageBox, ALongMessageWrapsInsideTheWindow)
{
    // 150 copies of the 45-character sentence make 6750 characters, far wider than 1000 pixels on
    // one line, so the width bound below can only hold if the text wraps.
    QString message;
    for (int i = 0; i < 150; ++i) {
        message += "The quick brown fox jumps over the lazy dog. ";
    }
    TRMessageBox box(message, "Title", "Open", "Close");
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_GE(box.width(), 500);
    EXPECT_GE(box.height(), 270);
    auto* label = part<QLabel>(&box, "lb_show_message");
    auto* frame = part<QWidget>(&box, "frame");
    EXPECT_LE(box.width(), 1000); // wrapped, not one long line
    // The label's rectangle, mapped into frame coordinates, must lie wholly inside the frame, so
    // none of the text spills out.
    EXPECT_TRUE(frame->rect().contains(QRect(label->mapTo(frame, QPoint(0, 0)), label->size())));
    const QImage picture = box.grab().toImage();
    EXPECT_FALSE(picture.isNull());
}

TEST(MessageBox, TheTitleAreaDragsTheDialog)
{
    TRMessageBox box("Message", "Title", "Open", "Close");
    box.move(200, 150);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QWindow* handle = box.windowHandle();
    auto* title = part<QWidget>(&box, "widget_title_name");
    // The grip is the centre of the title area in box coordinates. The move and release go through
    // global points, so the drag is a 40 by 25 step on screen and the box must move by exactly
    // that.
    const QPoint grip = title->mapTo(&box, title->rect().center());
    const QPoint start = box.pos();
    const QPoint global = handle->mapToGlobal(grip);
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, handle->mapFromGlobal(global + QPoint(40, 25)));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(global + QPoint(40, 25)));
    EXPECT_EQ(box.pos(), start + QPoint(40, 25));
}

} // namespace
