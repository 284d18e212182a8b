/*
 * Collects every Qt message into one list under one mutex, and fails the running Google Test when
 * a message holds any phrase of kFatal. install() routes Qt's handler here and appends a listener
 * that, at the test program's end, turns failures off while collection goes on. The mutex and the
 * list are heap objects never deleted, so a message arriving during static destruction still finds
 * both.
 */
#include "QtMessageLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

std::mutex& lock()
{
    static auto* m = new std::mutex; // leaked on purpose: used during static destruction
    return *m;
}

QStringList& store()
{
    static auto* s = new QStringList;
    return *s;
}

std::atomic<bool> testsRunning{true};

const char* const kFatal[] = {
    "Cannot queue arguments",
    "No such signal",
    "No such slot",
    "Cannot create children for a parent that is in a different thread",
    "Timers cannot be started from another thread",
    "Timers cannot be stopped from another thread",
    "It is not safe to use pixmaps outside the GUI thread",
};

void handler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    {
        std::lock_guard<std::mutex> guard(lock());
        // Stored before the check, so a message that fails a test still shows in messages().
        store().append(message);
    }
    if (!testsRunning.load()) {
        return;
    }
    // Each matching phrase adds its own failure, so one message holding two phrases reports twice.
    for (const char* fatal : kFatal) {
        if (message.contains(QLatin1String(fatal))) {
            ADD_FAILURE() << "Qt reported: " << message.toStdString();
        }
    }
}

class EndOfTests : public ::testing::EmptyTestEventListener {
    // After this no test is running, so ADD_FAILURE must not be reached.
    void OnTestProgramEnd(const ::testing::UnitTest&) override { testsRunning = false; }
};

} // namespace

namespace QtMessageLog {

void install()
{
    // Qt's output goes only through handler from here on.
    qInstallMessageHandler(handler);
    ::testing::UnitTest::GetInstance()->listeners().Append(new EndOfTests);
}

QStringList messages()
{
    std::lock_guard<std::mutex> guard(lock());
    return store();
}

void clear()
{
    std::lock_guard<std::mutex> guard(lock());
    store().clear();
}

bool contains(const QString& text)
{
    return count(text) > 0;
}

int count(const QString& text)
{
    std::lock_guard<std::mutex> guard(lock());
    int n = 0;
    // Counts messages, not occurrences: a message holding the text twice adds one, so "No such
    // slot" in three messages gives 3.
    for (const QString& m : store()) {
        if (m.contains(text)) {
            ++n;
        }
    }
    return n;
}

} // namespace QtMessageLog
