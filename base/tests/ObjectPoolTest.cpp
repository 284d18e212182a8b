/*
 * Exercises the object pool through the factory helpers, the pool class itself and its wrapper.
 * Each acquire hands out a shared_ptr, and dropping the last reference sends the object back,
 * where size() counts the idle objects. The cases cover last-in first-out reuse with contents
 * kept, growth beyond the initial count, pools that delete surplus or rejected objects, bounded
 * pools that block until a release, and wrapper copies that share one pool. The later cases check
 * that objects outlive their pool and that releases from many threads stay consistent.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tavrion/ObjectPool.h"
#include "tavrion/TrObjectPool.h"

namespace tavrion {
namespace {

using Events = std::vector<Event2D>;

TEST(ObjectPool, HandsOutTheLastReturnedObjectFirst)
{
    // Two Events objects are built up front, so both are idle before any acquire.
    auto pool = TrObjectPoolFactory::createUniqueTrObjectPool<Events>(2);
    EXPECT_EQ(pool->size(), 2u);
    auto a = pool->acquire();
    auto b = pool->acquire();
    EXPECT_NE(a.get(), b.get());
    EXPECT_TRUE(pool->empty());
    EXPECT_EQ(pool->size(), 0u);

    b->push_back(Event2D(1, 2, 1, 3));
    Events* returned = b.get();
    // Dropping the only reference returns the object to the pool, so the idle count goes from 0 to
    // 1.
    b.reset();
    EXPECT_EQ(pool->size(), 1u);
    EXPECT_FALSE(pool->empty());

    auto again = pool->acquire();
    // The pool hands back the most recently returned object first, like a stack.
    EXPECT_EQ(again.get(), returned);
    ASSERT_EQ(again->size(), 1u); // contents are kept, not cleared
    EXPECT_EQ((*again)[0].timestamp, 3u);
}

TEST(ObjectPool, UnboundedPoolGrowsWithEmptyObjects)
{
    // Each of the two prebuilt objects is constructed as Events(5), so it holds five default
    // events whose x is 0.
    auto pool = TrObjectPoolFactory::createUniqueTrObjectPoolWithArgs<Events>(2, 5);
    auto first = pool->acquire();
    auto second = pool->acquire();
    EXPECT_EQ(first->size(), 5u);
    EXPECT_EQ(second->size(), 5u);
    EXPECT_EQ((*first)[4].x, 0);

    // The pool is unbounded and now empty, so the third acquire default-constructs a fresh Events.
    auto grown = pool->acquire(); // beyond the pool: a new, empty object
    EXPECT_TRUE(grown->empty());
    EXPECT_NE(grown.get(), first.get());
    first.reset();
    second.reset();
    grown.reset();
    // All three come back and are kept: two built up front plus one grown gives 3 idle.
    EXPECT_EQ(pool->size(), 3u);

    // A pool of zero that is unbounded builds a new object on every acquire.
    ObjectPool<Events> none(0, false);
    EXPECT_TRUE(none.empty());
    auto x = none.acquire();
    auto y = none.acquire();
    EXPECT_NE(x.get(), y.get());
    EXPECT_TRUE(x->empty());
}

// A burst takes more objects than the pool holds; when they come back, those beyond its count are
// deleted, and the ones it keeps are the first returned.
TEST(ObjectPool, PoolKeepingIdleDeletesWhatComesBackBeyondItsCount)
{
    // Each Counted object lowers the shared counter when destroyed once it is attached, so `alive`
    // tracks how many burst objects still exist.
    struct Counted {
        explicit Counted(std::atomic<int>* alive = nullptr) : alive_(alive) {}
        ~Counted()
        {
            if (alive_ != nullptr) {
                --*alive_;
            }
        }
        std::atomic<int>* alive_;
    };
    std::atomic<int> alive{0};
    auto pool = TrObjectPoolFactory::createUniqueTrObjectPoolKeepingIdle<Counted>(2);
    std::vector<std::shared_ptr<Counted>> burst;
    // Six are taken from a pool of two, so four are built beyond its count.
    for (int i = 0; i < 6; ++i) {
        burst.push_back(pool->acquire());
        burst.back()->alive_ = &alive;
        ++alive;
    }
    Counted* first = burst.front().get();
    // Clearing the vector returns burst[0] through burst[5] in order. The first two are kept and
    // the other four are destroyed, so `alive` falls from 6 to 2.
    burst.clear();
    EXPECT_EQ(pool->size(), 2u);
    EXPECT_EQ(alive.load(), 2);
    auto second = pool->acquire();
    // The kept pair comes back last-returned first: burst[1] goes to `second`, so the next acquire
    // yields burst[0].
    EXPECT_EQ(pool->acquire().get(), first);
}

// A buffer that grew beyond what its check allows is deleted as it comes back, not kept idle.
TEST(ObjectPool, PoolKeepsOnlyWhatItsCheckAllows)
{
    // Four are prebuilt, and only buffers whose capacity is at most 100 may go back to idle.
    auto pool = TrObjectPoolFactory::createUniqueTrObjectPoolKeepingIdle<Events>(
        4, [](const Events& events) { return events.capacity() <= 100; });
    auto small = pool->acquire();
    auto grown = pool->acquire();
    small->reserve(100);
    grown->reserve(101);
    Events* kept = small.get();
    small.reset();
    grown.reset();
    // Two of four are taken, leaving 2 idle. `small` (capacity 100) passes the check and makes 3,
    // while `grown` (at least 101) fails and is deleted.
    EXPECT_EQ(pool->size(), 3u);
    EXPECT_EQ(pool->acquire().get(), kept);
}

TEST(ObjectPool, BoundedPoolOfNothingIsRefused)
{
    try {
        // A bounded pool of size 0 could never satisfy an acquire, so the constructor throws with
        // this exact message.
        ObjectPool<Events> pool(0, true);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Failed to allocate memory for the bounded object pool: pool's size can not be 0.");
    }
}

TEST(ObjectPool, BoundedAcquireWaitsForARelease)
{
    // The bounded pool has one int, constructed with the value 7.
    ObjectPool<int> pool(1, true, 7);
    auto held = pool.acquire();
    std::atomic<bool> released{false};

    // With the only object held, this acquire blocks in the other thread until `held` is released.
    auto taker = std::async(std::launch::async, [&] {
        auto object = pool.acquire();
        return released.load() && *object == 7;
    });
    // The taker can only come back with the object after it was released.
    released = true;
    held.reset();
    // The ten-second limit turns a stuck acquire into a failure instead of a hang.
    ASSERT_EQ(taker.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(taker.get());
    // The taker's object is destroyed when its lambda returns, so it is back in the pool before
    // get() yields.
    EXPECT_EQ(pool.size(), 1u);
}

TEST(ObjectPool, WrapperCopiesShareOnePool)
{
    TrObjectPoolWrapper<Events> pool(1);
    // The copy refers to the same underlying pool, so taking from it empties `pool` too.
    TrObjectPoolWrapper<Events> copy(pool);
    auto object = copy.acquire();
    EXPECT_TRUE(pool.empty());
    object.reset();
    EXPECT_EQ(pool.size(), 1u);
    // A default-constructed wrapper holds 64 objects.
    EXPECT_EQ(TrObjectPoolWrapper<Events>().size(), 64u);
}

TEST(ObjectPool, ObjectsOutliveThePool)
{
    auto pool = TrObjectPoolFactory::createUniqueTrObjectPoolWithArgs<Events>(3, 100);
    auto kept = pool->acquire();
    // The pool is gone, but the object stays usable: 100 events from construction plus one pushed
    // gives 101.
    pool.reset();
    kept->push_back(Event2D());
    EXPECT_EQ(kept->size(), 101u);
    kept.reset(); // deleted now; a leak or a use after free shows under the sanitizers
}

TEST(ObjectPool, ReleasesRaceThePoolsDestruction)
{
    for (int round = 0; round < 50; ++round) {
        // In each of 50 rounds, eight objects are out and are released by eight threads while the
        // pool is being destroyed.
        auto pool = std::make_unique<ObjectPool<Events>>(8, false);
        std::vector<std::shared_ptr<Events>> out;
        for (int i = 0; i < 8; ++i) {
            out.push_back(pool->acquire());
        }
        std::atomic<bool> go{false};
        std::vector<std::thread> releasers;
        for (auto& object : out) {
            // Each thread receives the shared_ptr by move, so its reset drops the last reference.
            releasers.emplace_back([&go, object = std::move(object)]() mutable {
                while (!go.load()) {
                    std::this_thread::yield();
                }
                object.reset();
            });
        }
        // Setting `go` frees the spinning releasers at the same moment the main thread destroys
        // the pool, so returns and destruction overlap.
        go = true;
        pool.reset();
        for (auto& t : releasers) {
            t.join();
        }
    }
}

TEST(ObjectPool, ManyThreadsShareABoundedPool)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    // Eight threads each take and return an object 2000 times from a bounded pool of two.
    ObjectPool<Events> pool(2, true);
    std::atomic<int> inUse{0};
    std::atomic<int> maxInUse{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                auto object = pool.acquire();
                // inUse is raised only while an object is held, so it counts simultaneous holders.
                const int now = ++inUse;
                int seen = maxInUse.load();
                // The loop raises maxInUse to `now` if that is larger. On failure
                // compare_exchange_weak reloads `seen`, and the loop ends once `now` is no larger.
                while (now > seen && !maxInUse.compare_exchange_weak(seen, now)) {
                }
                object->push_back(Event2D());
                // The counter drops before `object` leaves scope, so a holder is never counted
                // after its object goes back.
                --inUse;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // No more than two objects were ever held together, and all of them are idle again at the end.
    EXPECT_LE(maxInUse.load(), 2);
    EXPECT_EQ(pool.size(), 2u);
}

} // namespace
} // namespace tavrion
