/*
 * Measures start-up timing in a process run with a command-line option. Event filters timestamp
 * the splash's and the main window's first paint on the steady clock, and the splash's close is
 * recorded by call. One line on stdout carries all three, and a watchdog exits with status 3 if
 * the main window never paints. homeEnvironment and parse serve the process that launches it.
 */
#include "StartupProbe.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool StartupProbe::requested(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        // An argument must equal the option exactly.
        if (std::strcmp(argv[i], kOption) == 0) {
            return true;
        }
    }
    return false;
}

StartupProbe::StartupProbe()
{
    // The watchdog starts at construction; _Exit skips destructors and exit handlers, so a hung
    // event loop cannot stop the exit.
    QTimer::singleShot(kLimitMs, this, [] {
        std::fprintf(stderr, "%s: no first paint within %d ms\n", kLinePrefix, kLimitMs);
        std::fflush(stderr);
        std::_Exit(3);
    });
}

// The steady clock is the system-wide monotonic clock, so the parent can compare with its own.
int64_t StartupProbe::nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void StartupProbe::watchSplash(QDialog* splash)
{
    splash_ = splash;
    splash->installEventFilter(this);
}

void StartupProbe::splashClosed()
{
    splashClosedNs_ = nowNs();
}

void StartupProbe::watchMainWindow(QWidget* window)
{
    mainWindow_ = window;
    window->installEventFilter(this);
}

// A paint event reaches the filter before the window is drawn; a zero timer posted then runs
// once the whole window has been painted and flushed.
bool StartupProbe::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        // A zero timestamp marks the first paint; removing the filter keeps later paints from
        // reaching it.
        if (watched == splash_ && splashPaintedNs_ == 0) {
            splash_->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                splashPaintedNs_ = nowNs();
                // The splash closes right after its first paint instead of waiting for its own
                // timer.
                splash_->close();
            });
        } else if (watched == mainWindow_ && mainPaintedNs_ == 0) {
            mainWindow_->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                mainPaintedNs_ = nowNs();
                report();
                // Exit code 0 tells the launcher the line was printed.
                QCoreApplication::exit(0);
            });
        }
    }
    // Events are never swallowed; the base filter passes them on.
    return QObject::eventFilter(watched, event);
}

std::optional<StartupProbe::Times> StartupProbe::parse(const QString& output)
{
    static const QRegularExpression line(QString(kLinePrefix) +
                                         " splash_painted_ns=(\\d+) splash_closed_ns=(\\d+) main_painted_ns=(\\d+)");
    const auto match = line.match(output);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return Times{match.captured(1).toLongLong(), match.captured(2).toLongLong(), match.captured(3).toLongLong()};
}

QProcessEnvironment StartupProbe::homeEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    // The offscreen platform lets the process paint without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

void StartupProbe::report()
{
    std::printf("%s splash_painted_ns=%lld splash_closed_ns=%lld main_painted_ns=%lld\n", kLinePrefix,
                static_cast<long long>(splashPaintedNs_), static_cast<long long>(splashClosedNs_),
                static_cast<long long>(mainPaintedNs_));
    std::fflush(stdout);
}
