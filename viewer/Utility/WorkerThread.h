#pragma once

#include <QThread>

#include <functional>

// Runs one task on a thread of its own and tells when it is done. The object deletes itself
// (deleteLater, on the thread it lives in) once the thread has finished, so the caller starts it
// and forgets it; it is never reused. No exception leaves run(): one that escapes the task is
// logged and the task counts as completed.
class WorkerThread : public QThread {
    Q_OBJECT
public:
    explicit WorkerThread(std::function<void()> task, QObject* parent = nullptr);
    ~WorkerThread() override;

signals:
    // After the task returned; not emitted when there is no task.
    void taskCompleted();

protected:
    void run() override;

private:
    std::function<void()> task_;
};
