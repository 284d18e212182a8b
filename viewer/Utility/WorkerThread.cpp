/*
 * Runs the stored task once on the new thread and turns any exception it throws into a warning.
 * The object deletes itself once the thread finishes.
 */
#include "WorkerThread.h"

#include <QDebug>

#include <exception>
#include <utility>

WorkerThread::WorkerThread(std::function<void()> task, QObject* parent) : QThread(parent), task_(std::move(task))
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

WorkerThread::~WorkerThread() = default;

void WorkerThread::run()
{
    if (!task_) {
        return;
    }
    try {
        task_();
    } catch (const std::exception& e) {
        qWarning() << "Worker task failed:" << e.what();
    } catch (...) {
        qWarning() << "Worker task failed.";
    }
    // Reached after a normal return and after a caught exception alike.
    emit taskCompleted();
}
