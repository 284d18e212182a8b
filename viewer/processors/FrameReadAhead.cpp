/*
 * Runs one read on a thread of its own and keeps its result until the owner joins that thread
 * through take or cancel; the join is what makes the thread's write to the result visible to the
 * owner.
 */
#include "FrameReadAhead.h"

#include <system_error>
#include <utility>

FrameReadAhead::~FrameReadAhead()
{
    cancel();
}

void FrameReadAhead::start(Read read)
{
    cancel();
    try {
        thread_ = std::thread([this, read = std::move(read)] {
            try {
                result_ = read();
            } catch (...) {
                result_ = Result{};
            }
        });
    } catch (const std::system_error&) {
        // Nothing pending: the owner reads for itself when it needs the frame.
    }
}

std::optional<FrameReadAhead::Result> FrameReadAhead::take()
{
    if (!thread_.joinable()) {
        return std::nullopt;
    }
    thread_.join();
    return std::exchange(result_, Result{});
}

void FrameReadAhead::cancel()
{
    if (thread_.joinable()) {
        thread_.join();
        result_ = Result{};
    }
}
