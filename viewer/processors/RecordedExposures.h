#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The exposures of a combined recording's frames on the event file's clock, and the frame each
// picture of the playback shows. The relation is the live one: a frame belongs with the events up
// to the sync that follows its exposure edge, so a picture at event time t shows the newest frame
// whose sync lies at or before t, with the events its sync closes.
//
// A frame's video time is its exposure end less the recording's first (the event file's
// "% aps_start_timestamp"); the camera ends that window a fixed tail after the edge.
class RecordedExposures {
public:
    // The camera's sync follows its frame's edge by this much.
    static constexpr std::uint64_t SyncAfterEdgeUs = 1000;

    RecordedExposures() = default;
    // The video's frame times (sorted here) and the event time of the first frame's exposure end.
    RecordedExposures(std::vector<std::uint64_t> frameTimes, std::uint64_t offset);

    bool empty() const { return times_.empty(); }
    std::uint64_t frameTime(std::size_t frame) const { return times_[frame]; }
    // Event time of the edge and of the sync of a frame.
    std::uint64_t edgeOf(std::size_t frame) const;
    std::uint64_t syncOf(std::size_t frame) const { return edgeOf(frame) + SyncAfterEdgeUs; }
    // The newest frame whose sync is at or before event time t; none before the first one's.
    std::optional<std::size_t> frameAt(std::uint64_t t) const;

private:
    std::vector<std::uint64_t> times_;
    std::uint64_t offset_ = 0;
};
