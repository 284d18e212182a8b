#pragma once

#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "tavrion/Logger.h"
#include "tavrion/Types.h"

namespace tavrion {

// A table of callbacks by a running id, guarded by its own mutex, which calls hold as well.
// Ids start at 0, grow by one per add and are never reused.
template <typename... Args>
class CallbackTable {
public:
    using Function = std::function<void(Args...)>;

    // An empty function object is refused: the camera thread would otherwise throw while calling it.
    u32 add(Function fn)
    {
        if (!fn) {
            throw std::invalid_argument("Callback must not be empty");
        }
        std::lock_guard<std::mutex> lock(mutex_);
        const u32 id = nextId_++;
        callbacks_.emplace(id, std::move(fn));
        return id;
    }

    bool remove(u32 id)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return callbacks_.erase(id) > 0;
    }

    // Calls every callback; one that throws is logged and the others still run.
    void callAll(Args... args)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& [id, fn] : callbacks_) {
            try {
                fn(args...);
            } catch (const std::exception& e) {
                Logger::Instance().log_(Error, __FILE__, __LINE__, "Callback %u threw: %s", id, e.what());
            } catch (...) {
                Logger::Instance().log_(Error, __FILE__, __LINE__, "Callback %u threw an unknown exception", id);
            }
        }
    }

    // Drops every callback; the id count goes on.
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        callbacks_.clear();
    }

    size_t size() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return callbacks_.size();
    }

    u32 nextId() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return nextId_;
    }

private:
    std::unordered_map<u32, Function> callbacks_;
    u32 nextId_ = 0;
    mutable std::mutex mutex_;
};

} // namespace tavrion
