#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tavrion {

// A pool of reusable objects. Every object handed out returns to the pool when its last owner lets go,
// unchanged (buffers keep their contents and capacity). The shared state outlives the pool object while
// objects are still out; an object released after the last pool is gone is simply deleted.
template <typename T>
class ObjectPool {
    struct Impl {
        std::weak_ptr<Impl> self;
        std::mutex lock;
        std::condition_variable idleSignal;
        // Taken and returned at the back only; a vector never gives memory back in between
        // (a deque frees and reallocates a block whenever the back crosses a block boundary).
        std::vector<std::unique_ptr<T>> idle;
        bool bounded = false;
        // An object returned while this many are idle is deleted: a burst's extra objects give
        // their memory back instead of staying idle for good.
        std::size_t idleLimit = static_cast<std::size_t>(-1);
        // An object that comes back is kept only when this holds for it (empty: always).
        std::function<bool(const T&)> keep;
    };

public:
    // The deleter of every shared pointer the pool hands out.
    class Deleter {
    public:
        explicit Deleter(std::weak_ptr<Impl> pool) : pool_(std::move(pool)) {}

        void operator()(T* object) const
        {
            std::unique_ptr<T> owned(object);
            // `impl` is declared before the guard, so the lock is released before this may drop the last
            // owner of the shared state (which destroys the mutex).
            const std::shared_ptr<Impl> impl = pool_.lock();
            if (!impl) {
                return;
            }
            {
                std::lock_guard<std::mutex> guard(impl->lock);
                if (impl->idle.size() < impl->idleLimit && (!impl->keep || impl->keep(*owned))) {
                    impl->idle.push_back(std::move(owned));
                }
            }
            if (impl->bounded) {
                impl->idleSignal.notify_all();
            }
        }

    private:
        std::weak_ptr<Impl> pool_;
    };

    // n objects, each built as T(args...). A bounded pool never makes more than these n.
    template <typename... Args>
    ObjectPool(std::size_t n, bool bounded, const Args&... args) : impl_(std::make_shared<Impl>())
    {
        if (bounded && n == 0) {
            throw std::invalid_argument(
                "Failed to allocate memory for the bounded object pool: pool's size can not be 0.");
        }
        impl_->self = impl_;
        impl_->bounded = bounded;
        impl_->idle.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            impl_->idle.push_back(std::make_unique<T>(args...));
        }
    }

    // The most recently returned idle object. An empty unbounded pool makes a new default-built object;
    // an empty bounded pool waits until one is returned.
    std::shared_ptr<T> acquire()
    {
        Impl& impl = *impl_;
        std::unique_ptr<T> object;
        {
            std::unique_lock<std::mutex> guard(impl.lock);
            if (impl.idle.empty()) {
                if (impl.bounded) {
                    impl.idleSignal.wait(guard, [&impl] { return !impl.idle.empty(); });
                } else {
                    impl.idle.push_back(std::make_unique<T>());
                }
            }
            object = std::move(impl.idle.back());
            impl.idle.pop_back();
        }
        // Outside the lock: if the control block cannot be allocated, the deleter runs and takes the lock.
        return std::shared_ptr<T>(object.release(), Deleter(impl.self));
    }

    // From now on at most n objects stay idle; the default is no limit.
    void keepIdleAtMost(std::size_t n)
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        impl_->idleLimit = n;
    }

    // From now on an object that comes back is deleted unless `keep(object)` holds (a buffer grown far
    // beyond what is needed now gives its memory back). `keep` runs on the thread that lets the
    // object go, under the pool's lock: it must be quick and must not use the pool.
    void keepOnlyIf(std::function<bool(const T&)> keep)
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        impl_->keep = std::move(keep);
    }

    bool empty() const
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        return impl_->idle.empty();
    }

    std::size_t size() const
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        return impl_->idle.size();
    }

private:
    std::shared_ptr<Impl> impl_;
};

} // namespace tavrion
