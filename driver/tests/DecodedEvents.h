#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "Watchdog.h"
#include "tavrion/DvsCamera.h"
#include "tavrion/Event2D.h"

namespace tavrion::test {

// The events the camera itself has decoded: on a loaded host the device's own count runs ahead of
// what the camera has taken, and so recorded. The camera hands each buffer to its recorder before
// it decodes it, so what it decoded during a recording is in the file. Made after the camera,
// gone before it.
class DecodedEvents {
public:
    explicit DecodedEvents(DvsCamera& camera) : camera_(camera)
    {
        id_ = camera_.addEventsStreamHandleCallback([this](Event2D* f, Event2D* l) {
            if (f == l) {
                return;
            }
            count_ += static_cast<u64>(l - f);
            const u64 last = (l - 1)->timestamp;
            if (const u64 before = last_.exchange(last); before != 0 && last > before) {
                largestStep_.store(std::max(largestStep_.load(), last - before));
            }
        });
    }
    ~DecodedEvents() { camera_.removeEventsStreamHandleCallback(id_); }
    DecodedEvents(const DecodedEvents&) = delete;
    DecodedEvents& operator=(const DecodedEvents&) = delete;

    // The most stream time the camera took in one go: a loaded host reads less often, in longer
    // stretches, and a cache file closes only after the stretch that ends its second.
    u64 largestStep() const { return largestStep_.load(); }
    // Waits until the camera has decoded more than `events` more.
    bool grow(u64 events)
    {
        const u64 from = count_.load();
        return waitFor([&] { return count_.load() > from + events; }, std::chrono::milliseconds(60000));
    }
    // Waits until the camera has decoded an event later than device time `t`.
    bool past(u64 t)
    {
        return waitFor([&] { return last_.load() > t; }, std::chrono::milliseconds(60000));
    }

private:
    DvsCamera& camera_;
    uint32_t id_ = 0;
    std::atomic<u64> count_{0};
    std::atomic<u64> last_{0};
    std::atomic<u64> largestStep_{0};
};

} // namespace tavrion::test
