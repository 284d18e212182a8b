#pragma once

#include "UpdateJsonValue.h"

#include <QString>
#include <QVariant>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrion {
class ConfigFileOutput;
}

// Single-value rewrites of parameter files (updateJsonValue) on a thread of its own, so that a
// slow disk never holds the GUI thread.
//
// Contract:
// - Updates reach each file in the order update() was called; the file ends exactly as the same
//   updateJsonValue calls one after the other would leave it, with the same warnings and debug
//   lines (logged from the writer's thread).
// - Updates still queued when the thread gets to them are written together: consecutive ones of
//   one file with one read and one write (a failed write then loses all of them, as it would
//   have lost the last).
// - flush() returns once every update asked for before it is written or has failed: whoever
//   reads a file that updates go to calls it first.
// - Destruction writes what is queued and joins the thread.
// update() and flush() may be called from any thread, but flush() never from the writer's own.
class ParamFileWriter {
public:
    // Where each write's bytes go; empty: the ordinary file. Made on the writer's thread.
    using OutputFactory = std::function<std::unique_ptr<tavrion::ConfigFileOutput>()>;

    explicit ParamFileWriter(OutputFactory output = {});
    ~ParamFileWriter();

    ParamFileWriter(const ParamFileWriter&) = delete;
    ParamFileWriter& operator=(const ParamFileWriter&) = delete;

    void update(const QString& filePath, const QString& root, const QString& key, const QVariant& value);
    void flush();

    // What the writer has done so far, for benchmarks and tests.
    struct Figures {
        int updates = 0;          // asked for
        int writes = 0;           // reads and rewrites of a file, failed ones included
        int deepestQueue = 0;     // the most updates waiting at once
        double longestWriteMs = 0;
    };
    Figures figures() const;

private:
    struct Pending {
        QString filePath;
        JsonValueUpdate update;
    };

    void run();
    // Consecutive updates of one file together, in order.
    void write(const std::vector<Pending>& work);

    OutputFactory output_;
    mutable std::mutex lock_; // guards everything below
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::vector<Pending> queue_;
    bool busy_ = false; // the thread is writing what it took from the queue
    bool stopping_ = false;
    Figures figures_;
    std::thread thread_; // last: starts once the members above exist
};
