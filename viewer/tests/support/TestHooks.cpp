/*
 * Swaps the process-wide DesktopHooks for lambdas that log each call into calls and answer from
 * the queues or result flags. The previous hooks are copied first and put back by the destructor.
 */
#include "TestHooks.h"

namespace {
QString take(std::deque<QString>& answers)
{
    // An empty queue answers with an empty string, read by callers as a cancelled dialog.
    if (answers.empty()) {
        return {};
    }
    QString answer = answers.front();
    answers.pop_front();
    return answer;
}
} // namespace

// saved_ copies the hooks before the lambdas overwrite them; the lambdas capture this, so the
// destructor must restore saved_ before the object is gone.
TestHooks::TestHooks() : saved_(DesktopHooks::current())
{
    DesktopHooks& hooks = DesktopHooks::current();
    hooks.openFileName = [this](QWidget*, const QString& caption, const QString& dir, const QString& filter) {
        calls.push_back({"open", caption, dir, filter, {}, {}});
        return take(openAnswers);
    };
    hooks.saveFileName = [this](QWidget*, const QString& caption, const QString& dir, const QString& filter) {
        calls.push_back({"save", caption, dir, filter, {}, {}});
        return take(saveAnswers);
    };
    hooks.existingDirectory = [this](QWidget*, const QString& caption, const QString& dir) {
        calls.push_back({"dir", caption, dir, {}, {}, {}});
        return take(dirAnswers);
    };
    hooks.startDetached = [this](const QString& program, const QStringList& arguments) {
        // The program is stored as the first argument, followed by its arguments.
        calls.push_back({"start", {}, {}, {}, QStringList{program} + arguments, {}});
        return startResult;
    };
    hooks.openUrl = [this](const QUrl& url) {
        calls.push_back({"url", {}, {}, {}, {}, url});
        return urlResult;
    };
}

TestHooks::~TestHooks()
{
    DesktopHooks::current() = saved_;
}

int TestHooks::count(const QString& kind) const
{
    // Kinds are compared exactly, so count("open") ignores "save" entries.
    int n = 0;
    for (const Call& call : calls) {
        n += call.kind == kind ? 1 : 0;
    }
    return n;
}
