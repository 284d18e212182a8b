#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

// Runs the GUI thread's event loop until `done` holds; false when `limitMs` passed first.
// The loop sleeps between events, as the program's own loop does, rather than spinning a core
// that the threads under measurement need; a 1 ms timer wakes it to look at `done`.
template <typename Condition>
bool spinEventLoop(Condition done, int limitMs)
{
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(1);
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}
