#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// The application's event loop in a child run whose window the test closes. A guard thread waits
// for the window to go (markHidden, from the GUI thread) and then lets go what the test held, so
// that the program can end; then it waits for the event loop to end. When either takes longer than
// its limit, the child ends at once with code 3 and says why: a program that hangs never ends.
class ExitGuard {
public:
    // Failure guards for a sanitizer build on two busy cores.
    static constexpr std::chrono::seconds CloseLimit{120};
    static constexpr std::chrono::seconds EndLimit{60};

    explicit ExitGuard(const char* child) : child_(child) {}
    ExitGuard(const ExitGuard&) = delete;
    ExitGuard& operator=(const ExitGuard&) = delete;

    // The child's home: settings, data and recordings go below it.
    static void useHome(const QString& home);

    // The window has gone.
    void markHidden();
    // Runs the event loop with the guard; `release` runs on the guard's thread once the window has
    // gone (or when it did not go in time, before the child gives up). Returns exec's code.
    int exec(const std::function<void()>& release);

private:
    [[noreturn]] void giveUp(const char* why) const;

    const char* child_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool hidden_ = false;
    bool ended_ = false;
};
