/*
 * Checks the test harness itself before any real test relies on it. Tests must run under a private
 * home whose standard locations sit inside it. TestHooks must answer file dialogs from a queue and
 * record every call in order. ModalAnswerer must click a named button in the next modal dialog and
 * report a failure when that dialog stays open. Qt messages must be collected for later lookup.
 */
#include "ModalAnswerer.h"
#include "QtMessageLog.h"
#include "TestHooks.h"

#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

TEST(Harness, RunsInAPrivateHome)
{
    const QString home = QDir::homePath();
    // The home path must carry the "tavscope-test-" marker, and both AppData and Documents must
    // resolve under it, so no test writes into the user's own folders.
    EXPECT_TRUE(home.contains("tavscope-test-")) << home.toStdString();
    EXPECT_TRUE(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).startsWith(home));
    EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), home + "/Documents");
}

TEST(Harness, HooksAnswerInOrderAndRecordEachCall)
{
    TestHooks hooks;
    // One queued answer: the first open call gets it, and the second finds the queue empty and
    // returns an empty string, as a cancelled dialog would.
    hooks.openAnswers = {"/tmp/a.raw"};
    EXPECT_EQ(desktop::openFileName(nullptr, "Open", "/tmp", "*.raw"), "/tmp/a.raw");
    EXPECT_EQ(desktop::openFileName(nullptr, "Open", "/tmp", "*.raw"), QString()); // cancelled
    EXPECT_TRUE(desktop::openUrl(QUrl::fromLocalFile("/tmp")));
    // Two opens and the openUrl, recorded in call order, so index 0 is the first open and index 2
    // the URL call.
    ASSERT_EQ(hooks.calls.size(), 3u);
    EXPECT_EQ(hooks.count("open"), 2);
    EXPECT_EQ(hooks.calls[0].filter, "*.raw");
    EXPECT_EQ(hooks.calls[2].url, QUrl::fromLocalFile("/tmp"));
}

TEST(Harness, ModalAnswererClicksTheNamedButton)
{
    QDialog dialog;
    dialog.setObjectName("probe_dialog");
    auto* button = new QPushButton("OK", &dialog);
    button->setObjectName("pb_ok");
    QObject::connect(button, &QPushButton::clicked, &dialog, &QDialog::accept);
    // Created before exec() because exec() blocks in its own event loop; the answerer must already
    // be waiting when the dialog appears.
    ModalAnswerer answerer("pb_ok");
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(answerer.answered());
    EXPECT_EQ(answerer.modalName(), "probe_dialog");
}

// A dialog that refuses its answer fails the test and is closed, rather than leaving exec()
// waiting for a second answer.
TEST(Harness, ModalAnswererFailsOnADialogThatRefusesItsAnswer)
{
    QDialog dialog;
    auto* button = new QPushButton("Refuse", &dialog);
    button->setObjectName("pb_refuse");
    int result = QDialog::Accepted;
    // pb_refuse is connected to nothing, so the click leaves exec() running;
    // EXPECT_NONFATAL_FAILURE passes only if the answerer reports a failure whose text holds
    // "still open".
    EXPECT_NONFATAL_FAILURE(
        {
            ModalAnswerer answerer("pb_refuse");
            result = dialog.exec();
        },
        "still open");
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST(Harness, CollectsQtMessages)
{
    // Cleared first so a line logged by an earlier test cannot satisfy the check.
    QtMessageLog::clear();
    qDebug() << "harness probe line";
    EXPECT_TRUE(QtMessageLog::contains("harness probe line"));
}
