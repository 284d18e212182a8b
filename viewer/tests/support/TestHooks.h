#pragma once

#include "DesktopHooks.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>

// Desktop hooks that answer from queues and record every call. Construct one in a test; it puts
// itself in place and restores the previous hooks when it goes.
class TestHooks {
public:
    struct Call {
        QString kind;   // "open", "save", "dir", "start", "url"
        QString caption;
        QString dir;
        QString filter;
        QStringList arguments; // program first for "start"
        QUrl url;
    };

    TestHooks();
    ~TestHooks();
    TestHooks(const TestHooks&) = delete;
    TestHooks& operator=(const TestHooks&) = delete;

    // Answers, taken in order; an empty queue answers "cancelled" (an empty path, false).
    std::deque<QString> openAnswers;
    std::deque<QString> saveAnswers;
    std::deque<QString> dirAnswers;
    bool startResult = true;
    bool urlResult = true;

    std::vector<Call> calls;
    int count(const QString& kind) const;

private:
    DesktopHooks saved_;
};
