/*
 * Holds the table of batching cases shared by the camera engine tests, plus two helpers that turn
 * timestamp lists into Event2D vectors and back, so that cases and checks deal only in timestamps.
 * A test feeds each case's ranges in order, then compares the batches it got completed and the
 * batch still filling with those listed.
 */
#pragma once

#include <vector>

#include "tavrion/Event2D.h"
#include "tavrion/Types.h"

// The batching cases every camera engine must meet, as timestamps: ranges fed in order, the batches
// completed, and what stays filling.
struct BatchingCase {
    const char* name;
    tavrion::u32 mode; // 1 count, 2 time
    tavrion::u64 value;
    std::vector<std::vector<tavrion::u64>> ranges;
    std::vector<std::vector<tavrion::u64>> completed;
    std::vector<tavrion::u64> filling;
};

inline const std::vector<BatchingCase>& batchingCases()
{
    // Built once, on the first call. Example, time mode 10 with {100, 135}: 100 opens a window up
    // to 110, 135 closes it as {100}, the windows from 110 and 120 complete empty, and 135 stays
    // filling.
    static const std::vector<BatchingCase> cases = {
        {"count: an exactly full batch waits for the next event", 1, 4, {{1, 2, 3}, {4}, {5}}, {{1, 2, 3, 4}}, {5}},
        {"count: a long range completes several batches", 1, 2, {{1, 2, 3, 4, 5}}, {{1, 2}, {3, 4}}, {5}},
        {"count: batches of one", 1, 1, {{1}, {2}, {3}}, {{1}, {2}}, {3}},
        {"count: empty ranges change nothing", 1, 2, {{}, {1, 2}, {}}, {}, {1, 2}},
        {"time: the boundary event starts the next batch", 2, 10, {{100, 105, 110, 111}}, {{100, 105}}, {110, 111}},
        {"time: a last event on the boundary stays", 2, 10, {{100, 105, 110}}, {}, {100, 105, 110}},
        {"time: empty windows give empty batches", 2, 10, {{100, 135}}, {{100}, {}, {}}, {135}},
        {"time: the window restarts from the filling batch", 2, 10, {{100, 104}, {109}, {112}}, {{100, 104, 109}},
         {112}},
        {"time: a run of equal times at the boundary", 2, 10, {{100, 110, 110, 110, 111}}, {{100}}, {110, 110, 110, 111}},
        {"time: empty ranges change nothing", 2, 10, {{}, {5}, {}}, {}, {5}},
        {"time: a window of one microsecond", 2, 1, {{0, 1, 2}}, {{0}}, {1, 2}},
        {"time: a window of one microsecond, later event", 2, 1, {{0, 1, 2, 3}}, {{0}, {1}}, {2, 3}},
    };
    return cases;
}

inline std::vector<tavrion::Event2D> eventsAt(const std::vector<tavrion::u64>& timestamps)
{
    std::vector<tavrion::Event2D> events;
    for (size_t i = 0; i < timestamps.size(); ++i) {
        // Only the timestamp matters to the cases; the first argument takes the index cast to u16,
        // and the second and third take fixed values.
        events.emplace_back(static_cast<tavrion::u16>(i), 0, 1, timestamps[i]);
    }
    return events;
}

inline std::vector<tavrion::u64> timestampsOf(const std::vector<tavrion::Event2D>& events)
{
    std::vector<tavrion::u64> out;
    for (const auto& e : events) {
        out.push_back(e.timestamp);
    }
    return out;
}
