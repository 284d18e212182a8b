#pragma once

#include <tavrion/EventTriggerIn.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

// The exposures of a combined recording's frames on the event file's clock, and the frame each
// picture of the playback shows. The relation is the live one: a frame belongs with the events up
// to the sync that follows its exposure edge, so a picture at event time t shows the newest frame
// whose sync lies at or before t, with the events its sync closes.
//
// A frame's video time is its exposure end less the recording's first (the event file's
// "% aps_start_timestamp"); the camera ends that window a fixed tail after the edge. Its sync is
// the recording's own: the first sync trigger at or after the edge, within half a frame period
// (the smallest step between frame times), as live pairs them. A frame whose sync the recording
// lost takes the camera's usual lag; one whose sync could only have come after the recording's
// end has none, and is never shown.
class RecordedExposures {
public:
    // The usual lag of the camera's sync behind its frame's edge, where a recording holds none.
    static constexpr std::uint64_t SyncAfterEdgeUs = 1000;
    // The edge value of a sync trigger in the event file (the camera hands it on as 1).
    static constexpr std::int16_t SyncPolarity = 2;
    static constexpr std::uint64_t NoSync = std::numeric_limits<std::uint64_t>::max();

    RecordedExposures() = default;
    // The video's frame times (sorted here), the event time of the first frame's exposure end,
    // the event file's triggers and its last event time.
    RecordedExposures(std::vector<std::uint64_t> frameTimes, std::uint64_t offset,
                      const std::vector<tavrion::EventTriggerIn>& triggers = {},
                      std::uint64_t recordedUntil = NoSync);

    bool empty() const { return times_.empty(); }
    std::uint64_t frameTime(std::size_t frame) const { return times_[frame]; }
    // Event time of the edge and of the sync of a frame (NoSync: past the recording).
    std::uint64_t edgeOf(std::size_t frame) const;
    std::uint64_t syncOf(std::size_t frame) const { return syncs_[frame]; }
    // The newest frame whose sync is at or before event time t; none before the first one's.
    std::optional<std::size_t> frameAt(std::uint64_t t) const;

private:
    std::vector<std::uint64_t> times_;
    std::vector<std::uint64_t> syncs_; // non-decreasing
    std::uint64_t offset_ = 0;
};
