/*
 * Checks TrFilePathReminderForm from the outside, finding its parts by object name: the style
 * sheet and title for each message type, the pixels those sheets produce, its window flags and
 * fixed size, when the open-dir button shows, what a click on it does, its self-deletion, which
 * texts are translated, and a very long message. Each test builds toasts through the Toast holder,
 * which keeps a QPointer, so a toast that already deleted itself is not deleted again. The
 * open-dir tests install TestHooks for each test and read QtMessageLog, so the log is cleared just
 * before each click.
 */
#include "ModalAnswerer.h"
#include "QtMessageLog.h"
#include "TestHooks.h"
#include "TrFilePathReminderForm.h"
#include "TrMessageType.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// The success strings are shared by the success row and by the out-of-range types 5 and -1; the
// checks use exact string equality, so every newline and space in them is part of the expectation.
const QString kSuccessItem =
    "QWidget#widget_item{\n\nbackground-color:#F5FCF6;\nborder:1px solid #58DB6D;\nborder-radius:3px;\n}";
const QString kSuccessLogo = "\nimage: url(:/img/assets/icon_toasts_success.svg);";
const QString kSuccessTitle = "font: 12px \"Noto Sans SC Medium\";\ncolor: #58DB6D;";

template <typename T>
T* part(QWidget* toast, const char* name)
{
    // findChild searches recursively by object name; EXPECT_NE records a failure without stopping
    // the test, and streaming the name identifies which child is missing.
    T* found = toast->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The toast deletes itself; tests hold it by a QPointer and delete what is left at the end.
struct Toast {
    // Built on the heap from message, type and path only; the form is then deleted either by its
    // own timer or by the destructor below, whichever comes first.
    Toast(const QString& message, int type, const QString& path)
        : widget(new TrFilePathReminderForm(message, type, path))
    {
    }
    // If the toast has already deleted itself, the QPointer has gone null, data() returns nullptr
    // and the delete does nothing.
    ~Toast() { delete widget.data(); }
    QLabel* label(const char* name) const { return part<QLabel>(widget, name); }
    QPushButton* button(const char* name) const { return part<QPushButton>(widget, name); }
    QPointer<TrFilePathReminderForm> widget;
};

TEST(ToastLooks, EachTypeHasItsLookAndAnyOtherValueIsASuccess)
{
    struct Case {
        int type;
        QString item, logo, title, titleSheet;
        QColor background, border;
    };
    // Types 5 and -1 are none of the three named types, and each must look exactly like a success,
    // down to its colours.
    const Case cases[] = {
        {TrMessageSuccess, kSuccessItem, kSuccessLogo, "Success", kSuccessTitle, "#F5FCF6", "#58DB6D"},
        {TrMessageWarning,
         "QWidget#widget_item{background-color:#FEFBF4;border:1px solid #F9BF37;border-radius:3px;color:#555555;}",
         "image: url(:/img/assets/icon_toasts_warning.svg);", "Warning",
         "font: 12px \"Noto Sans SC Medium\";color: #F9BF37;", "#FEFBF4", "#F9BF37"},
        {TrMessageError,
         "QWidget#widget_item{background-color:#FFF6F6;border:1px solid #FF6058;border-radius:3px;color:#555555;}",
         "image: url(:/img/assets/icon_toasts_error.svg);", "Error",
         "font: 12px \"Noto Sans SC Medium\";color: #FF6058;", "#FFF6F6", "#FF6058"},
        {5, kSuccessItem, kSuccessLogo, "Success", kSuccessTitle, "#F5FCF6", "#58DB6D"},
        {-1, kSuccessItem, kSuccessLogo, "Success", kSuccessTitle, "#F5FCF6", "#58DB6D"},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE attaches the type to every failure raised in this iteration.
        SCOPED_TRACE(c.type);
        Toast toast("Saved.", c.type, "");
        EXPECT_EQ(part<QWidget>(toast.widget, "widget_item")->styleSheet(), c.item);
        EXPECT_EQ(toast.button("pb_logo")->styleSheet(), c.logo);
        EXPECT_EQ(toast.label("lb_title")->text(), c.title);
        EXPECT_EQ(toast.label("lb_title")->styleSheet(), c.titleSheet);
        EXPECT_EQ(toast.label("lb_show_tips")->text(), "Saved.");
        // What is drawn follows the sheets.
        toast.widget->show();
        // The pixel checks need the window shown and exposed first; the assertion stops the test
        // if it never is.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(toast.widget));
        const QImage picture = toast.widget->grab().toImage();
        const QRect item = part<QWidget>(toast.widget, "widget_item")->geometry();
        // geometry() is in widget_item's parent's coordinates and is used as a position in the
        // toast's image. Four pixels in from the left edge lies inside the 1px border and clear of
        // the 3px corner radius, so it shows the background; the left column itself, at mid
        // height, is the border.
        EXPECT_EQ(QColor(picture.pixel(item.left() + 4, item.center().y())), c.background);
        EXPECT_EQ(QColor(picture.pixel(item.left(), item.center().y())), c.border);
    }
}

TEST(ToastLooks, AFramelessTopLevelOnTopWithOpenDirOnlyForAPath)
{
    Toast withPath("File saved.", TrMessageSuccess, "/tmp");
    // An empty message and an empty path: the open-dir button must be hidden and the tips label
    // must stay empty.
    Toast without("", TrMessageError, "");
    QWidget* toast = withPath.widget;
    EXPECT_EQ(toast->objectName(), "TrFilePathReminderForm");
    EXPECT_EQ(toast->size(), QSize(226, 70));
    EXPECT_TRUE(toast->isWindow());
    EXPECT_TRUE(toast->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(toast->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(toast->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(withPath.widget->path(), "/tmp");
    EXPECT_FALSE(withPath.button("pb_open_dir")->isHidden());
    EXPECT_EQ(withPath.button("pb_open_dir")->text(), "Open Dir");
    // Only the empty path hides the button; with /tmp it stays visible and carries its source
    // text.
    EXPECT_TRUE(without.button("pb_open_dir")->isHidden());
    EXPECT_EQ(without.label("lb_show_tips")->text(), ""); // the form's placeholder never shows
}

TEST(ToastLifetime, DeletedFiveSecondsAfterConstructionShownClosedOrNot)
{
    closeAllToasts(); // an earlier test's toast may still be up
    QElapsedTimer clock;
    clock.start();
    Toast closed("closed", TrMessageSuccess, "");
    Toast untouched("never shown", TrMessageWarning, "");
    closed.widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(closed.widget));
    // findVisibleTopLevel looks for a shown top-level by object name; after the click the closed
    // toast must no longer be found.
    EXPECT_EQ(findVisibleTopLevel("TrFilePathReminderForm"), closed.widget.data());
    closed.button("pb_close")->click();
    EXPECT_TRUE(closed.widget->isHidden());
    EXPECT_EQ(findVisibleTopLevel("TrFilePathReminderForm"), nullptr);
    // Pending events run here, so any deferred deletion the click caused would happen now; the
    // next check proves the close only hid the widget.
    QCoreApplication::processEvents();
    ASSERT_FALSE(closed.widget.isNull()); // closing only hides it

    // Both toasts must delete themselves within 8000 ms, the one never shown included, so the
    // lifetime runs from construction, not from show(). The clock started before construction;
    // with a 5000 ms lifetime the lower bound checked next is 4750 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.widget.isNull() && untouched.widget.isNull(); }, 8000));
    // Coarse timers may fire up to 5 % early.
    EXPECT_GE(clock.elapsed(), TrFilePathReminderForm::kLifetimeMs * 95 / 100);
}

// hooks and dir are members, so each test gets its own hooks and its own temporary folder, removed
// when the test ends.
class ToastOpenDir : public ::testing::Test {
protected:
    // The toast lives only for this call; the log is cleared after it is built, so only what the
    // click logs remains to be checked.
    void click(const QString& path)
    {
        Toast toast("Saved.", TrMessageSuccess, path);
        QtMessageLog::clear();
        toast.button("pb_open_dir")->click();
    }
    TestHooks hooks;
    QTemporaryDir dir;
};

TEST_F(ToastOpenDir, AnExistingFolderGoesToTheUrlHook)
{
    ASSERT_TRUE(dir.isValid());
    click(dir.path());
    ASSERT_EQ(hooks.count("url"), 1);
    // The folder reaches the hook as a file URL built from its local path.
    EXPECT_EQ(hooks.calls.back().url, QUrl::fromLocalFile(dir.path()));
    EXPECT_FALSE(QtMessageLog::contains("Failed to open directory."));

    // With the hook reporting failure the click still goes to it, so the count, which adds up over
    // the test, reaches 2, and the failure is logged.
    hooks.urlResult = false; // the desktop cannot open it
    click(dir.path());
    EXPECT_EQ(hooks.count("url"), 2);
    EXPECT_TRUE(QtMessageLog::contains("Failed to open directory."));
}

TEST_F(ToastOpenDir, AFileOrAVanishedFolderIsNeverHandedOn)
{
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("a.raw");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // An existing file, a name never created and a relative path: none is an existing folder, so
    // none may reach the url hook, and each must log the failure.
    for (const QString& path : {file, dir.filePath("gone"), QString("relative/nowhere")}) {
        SCOPED_TRACE(path.toStdString());
        click(path);
        EXPECT_EQ(hooks.count("url"), 0);
        EXPECT_TRUE(QtMessageLog::contains("Failed to open directory."));
    }
}

TEST(ToastTranslation, TheSuccessTitleAndOpenDirAreTranslatedButWarningAndErrorAreNot)
{
    // A catalogue that marks every text it is asked for.
    struct MarkingTranslator : QTranslator {
        // Texts asked for in the form's context come back with a prefix; the empty result for any
        // other context leaves those texts as their source.
        QString translate(const char* context, const char* source, const char*, int) const override
        {
            return QString(context) == "TrFilePathReminderForm" ? "zh:" + QString(source) : QString();
        }
        // Reports itself as non-empty although no catalogue file was loaded.
        bool isEmpty() const override { return false; }
    } translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    {
        Toast success("m", TrMessageSuccess, "/tmp");
        Toast warning("m", TrMessageWarning, "/tmp");
        Toast error("m", TrMessageError, "/tmp");
        EXPECT_EQ(success.label("lb_title")->text(), "zh:Success");
        EXPECT_EQ(success.button("pb_open_dir")->text(), "zh:Open Dir");
        // Warning and error titles must come out without the prefix, while the open-dir text
        // carries it on the error toast as well.
        EXPECT_EQ(warning.label("lb_title")->text(), "Warning");
        EXPECT_EQ(error.label("lb_title")->text(), "Error");
        EXPECT_EQ(error.button("pb_open_dir")->text(), "zh:Open Dir");
    }
    // Removed so later tests see source texts again; the translator is a local object and must not
    // stay installed after its scope ends.
    QCoreApplication::removeTranslator(&translator);
}

TEST(ToastBadInput, ATenThousandCharacterMessageIsShownWhole)
{
    // The prefix is 15 characters, so the message is 10015 in all; the label must hold it whole
    // and the window must still render.
    const QString message = QString("Path too long: ") + QString(10000, QChar('x'));
    Toast toast(message, TrMessageError, "/nonexistent");
    toast.widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(toast.widget));
    EXPECT_EQ(toast.label("lb_show_tips")->text(), message);
    const QImage picture = toast.widget->grab().toImage();
    EXPECT_FALSE(picture.isNull());
}

} // namespace
