/*
 * Keeps one process-wide backend choice behind a mutex: an installed replacement takes precedence,
 * and otherwise a simulation backend is created on first use and kept. install(nullptr) drops the
 * replacement, so current() returns to that default.
 */
#include "tavrion/TransportBackend.h"

#include <mutex>

#include "sim/SimulationBackend.h"

namespace tavrion {

namespace {

struct Installed {
    std::mutex mutex;
    std::shared_ptr<TransportBackend> chosen;
    std::shared_ptr<TransportBackend> replacement;
};

Installed& installed()
{
    // A function-local static, built on first call in a thread-safe way.
    static Installed slot;
    return slot;
}

} // namespace

TransportBackend::~TransportBackend() = default;

std::shared_ptr<TransportBackend> TransportBackend::current()
{
    auto& slot = installed();
    std::lock_guard<std::mutex> lock(slot.mutex);
    // A replacement outranks the default and leaves chosen untouched for when it is removed.
    if (slot.replacement) {
        return slot.replacement;
    }
    if (!slot.chosen) {
        // No real transport is built in: the simulation serves, empty unless asked for.
        slot.chosen = std::make_shared<sim::SimulationBackend>();
    }
    return slot.chosen;
}

void TransportBackend::install(std::shared_ptr<TransportBackend> backend)
{
    auto& slot = installed();
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.replacement = std::move(backend);
}

} // namespace tavrion
