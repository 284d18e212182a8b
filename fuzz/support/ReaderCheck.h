#pragma once

#include <string>
#include <vector>

#include "FuzzInput.h"
#include "tavrion/Event2D.h"
#include "tavrion/EventTriggerIn.h"
#include "tavrion/RawFileReader.h"

namespace tavrion::fuzz {

// A loaded reader of a recording against one pass of the decoder over the recording's data,
// started at the reader's start time: reads by count and by time, seeks and cuts must give what
// that pass gives.
class ReaderCheck {
public:
    ReaderCheck(RawFileReader& reader, const std::vector<u8>& file, const std::string& scratchPath);

    void triggers();
    void sequential(u64 countStep, u64 timeStep);
    void seekByTime(u64 t, u64 dt);
    void seekByCount(u64 n, u64 count);
    void cut(u64 t0, u64 t1);

    u64 start() const { return start_; }
    u64 end() const { return end_; }
    u64 total() const { return events_.size(); }

private:
    std::vector<Event2D> window(u64 t0, u64 t1) const;
    void same(const std::vector<Event2D>& got, const std::vector<Event2D>& expected, bool withTimes,
              const std::string& what) const;

    RawFileReader& reader_;
    std::string scratchPath_;
    u64 start_ = 0;
    u64 end_ = 0;
    // Seeks reset the decoder's time mid-way, so where the stream's time steps back they may give
    // other times than one pass does (the decoder's contract allows it).
    bool timesComparable_ = true;
    std::vector<Event2D> events_;
    std::vector<EventTriggerIn> edges_;
};

} // namespace tavrion::fuzz
