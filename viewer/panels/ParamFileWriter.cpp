/*
 * Queues parameter-file updates under one lock and lets a thread started in the constructor drain
 * them. run() takes the whole queue at once, marks itself busy, writes with the lock released,
 * then wakes flush() callers once nothing is queued or being written. write() turns each run of
 * same-file updates into one updateJsonValues call and records counts and the longest write.
 */
#include "ParamFileWriter.h"

#include "tavrion/ConfigFileOutput.h"

#include <algorithm>
#include <chrono>
#include <utility>

ParamFileWriter::ParamFileWriter(OutputFactory output)
    : output_(std::move(output)), thread_([this] { run(); })
{
}

ParamFileWriter::~ParamFileWriter()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Set under the lock so run() cannot check its wait condition, miss the flag and then
        // sleep.
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void ParamFileWriter::update(const QString& filePath, const QString& root, const QString& key, const QVariant& value)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        queue_.push_back({filePath, {root, key, value}});
        ++figures_.updates;
        figures_.deepestQueue = std::max(figures_.deepestQueue, static_cast<int>(queue_.size()));
    }
    wake_.notify_one();
}

void ParamFileWriter::flush()
{
    std::unique_lock<std::mutex> guard(lock_);
    // An empty queue alone is not enough, since the worker empties it when it takes a batch,
    // before writing; busy_ covers that gap.
    idle_.wait(guard, [this] { return queue_.empty() && !busy_; });
}

ParamFileWriter::Figures ParamFileWriter::figures() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return figures_;
}

void ParamFileWriter::run()
{
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
        // Woken with nothing queued means stopping_; the queue is drained first, so destruction
        // writes everything queued.
        if (queue_.empty()) {
            return; // stopping, and everything is written
        }
        std::vector<Pending> work;
        work.swap(queue_);
        busy_ = true;
        // Released while writing so update() can keep queuing; those updates wait in queue_ for
        // the next round.
        guard.unlock();
        write(work);
        guard.lock();
        busy_ = false;
        if (queue_.empty()) {
            idle_.notify_all();
        }
    }
}

void ParamFileWriter::write(const std::vector<Pending>& work)
{
    auto first = work.begin();
    while (first != work.end()) {
        // Ends the run of updates with the same path: paths A, A, B, A give three writes, {A, A},
        // {B}, {A}, and each file keeps its order.
        const auto last = std::find_if(first, work.end(),
                                       [&](const Pending& p) { return p.filePath != first->filePath; });
        std::vector<JsonValueUpdate> updates;
        updates.reserve(static_cast<size_t>(last - first));
        for (auto it = first; it != last; ++it) {
            updates.push_back(it->update);
        }
        // A fresh output for every write, made on this thread; without a factory null is passed
        // on.
        const std::unique_ptr<tavrion::ConfigFileOutput> output = output_ ? output_() : nullptr;
        const auto begin = std::chrono::steady_clock::now();
        updateJsonValues(first->filePath, updates, output.get());
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        {
            std::lock_guard<std::mutex> guard(lock_);
            ++figures_.writes;
            figures_.longestWriteMs = std::max(figures_.longestWriteMs, ms);
        }
        first = last;
    }
}
