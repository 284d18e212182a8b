/*
 * Implements the guard with one mutex and condition variable: markHidden from the GUI thread and
 * the end of exec's event loop each set a flag and wake the guard thread, which exec starts before
 * entering the loop.
 */
#include "ExitGuard.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <thread>

void ExitGuard::useHome(const QString& home)
{
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
}

void ExitGuard::markHidden()
{
    std::lock_guard lock(mutex_);
    hidden_ = true;
    changed_.notify_all();
}

int ExitGuard::exec(const std::function<void()>& release)
{
    // The thread captures by reference; exec joins it before returning, so the captured objects
    // outlive it.
    std::thread guard([&] {
        std::unique_lock lock(mutex_);
        const bool hidden = changed_.wait_for(lock, CloseLimit, [&] { return hidden_; });
        // Unlocked while `release` runs so that the loop can end and take the mutex to set ended_.
        lock.unlock();
        release();
        lock.lock();
        if (!hidden) {
            giveUp("the window did not go after its close");
        }
        if (!changed_.wait_for(lock, EndLimit, [&] { return ended_; })) {
            giveUp("the event loop went on after the window had gone");
        }
    });
    const int code = QApplication::exec();
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }
    guard.join();
    return code;
}

void ExitGuard::giveUp(const char* why) const
{
    std::fprintf(stderr, "%s: %s\n", child_, why);
    std::fflush(stderr);
    // _Exit skips destructors and atexit handlers, so cleanup of a hung program cannot hang the
    // exit too.
    std::_Exit(3);
}
