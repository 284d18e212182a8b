#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "tavrion/Event2D.h"
#include "tavrion/ObjectPool.h"
#include "tavrion/tavrionbase_export.h"

namespace tavrion {

// The pool interface that crosses library boundaries.
class TAVRION_BASE_EXPORT TrObjectPoolBase {
public:
    virtual ~TrObjectPoolBase();
    virtual bool empty() const = 0; // no object idle
    virtual std::size_t size() const = 0; // number of idle objects
};

template <typename T>
class TrObjectPool : public TrObjectPoolBase {
public:
    virtual std::shared_ptr<T> acquire() = 0;
};

// TrObjectPool over an ObjectPool. Copies share the same pool.
template <typename T>
class TrObjectPoolWrapper : public TrObjectPool<T> {
public:
    // An unbounded pool of n default-built objects.
    explicit TrObjectPoolWrapper(std::size_t n = 64) : pool_(n, false) {}
    explicit TrObjectPoolWrapper(ObjectPool<T> pool) : pool_(std::move(pool)) {}
    ~TrObjectPoolWrapper() override = default;

    TrObjectPoolWrapper(const TrObjectPoolWrapper&) = default;
    TrObjectPoolWrapper& operator=(const TrObjectPoolWrapper&) = default;

    bool empty() const override { return pool_.empty(); }
    std::size_t size() const override { return pool_.size(); }
    std::shared_ptr<T> acquire() override { return pool_.acquire(); }

private:
    ObjectPool<T> pool_;
};

class TrObjectPoolFactory {
public:
    template <typename T>
    static std::unique_ptr<TrObjectPool<T>> createUniqueTrObjectPool(std::size_t n)
    {
        return std::make_unique<TrObjectPoolWrapper<T>>(n);
    }

    // An unbounded pool of n default-built objects that keeps at most n idle: an object returned
    // beyond them, or one for which a given `keep` does not hold, is deleted (ObjectPool::keepOnlyIf).
    template <typename T>
    static std::unique_ptr<TrObjectPool<T>> createUniqueTrObjectPoolKeepingIdle(std::size_t n,
                                                                                std::function<bool(const T&)> keep = {})
    {
        ObjectPool<T> pool(n, false);
        pool.keepIdleAtMost(n);
        if (keep) {
            pool.keepOnlyIf(std::move(keep));
        }
        return std::make_unique<TrObjectPoolWrapper<T>>(std::move(pool));
    }

    // An unbounded pool of n objects built as T(arg); for vectors, n vectors of arg zero elements.
    template <typename T>
    static std::unique_ptr<TrObjectPool<T>> createUniqueTrObjectPoolWithArgs(std::size_t n, int arg)
    {
        return std::make_unique<TrObjectPoolWrapper<T>>(ObjectPool<T>(n, false, arg));
    }
};

// The event-buffer pool is made in this library and used across it.
extern template class TAVRION_BASE_EXPORT TrObjectPool<std::vector<Event2D>>;
extern template class TAVRION_BASE_EXPORT TrObjectPoolWrapper<std::vector<Event2D>>;

} // namespace tavrion
