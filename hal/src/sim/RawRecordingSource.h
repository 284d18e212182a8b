#pragma once

#include <string>
#include <vector>

#include "tavrion/StreamSource.h"

namespace tavrion::sim {

// Streams the data of a raw recording unchanged, its header skipped, paced by the recording's own
// event times. It plays once; a recording that cannot be read streams nothing.
class RawRecordingSource : public StreamSource {
public:
    explicit RawRecordingSource(const std::string& path);

    void produce(u64 fromUs, u64 toUs, const SensorOutputState& state, std::vector<u8>& out,
                 EmissionTruth& truth) override;

    bool loaded() const { return !chunks_.empty(); }

private:
    struct Chunk {
        size_t begin;
        size_t end;
        u64 timeAfter; // the decoder's time at the end of the chunk
        u64 events;
    };

    std::vector<u8> data_;
    std::vector<Chunk> chunks_;
    size_t next_ = 0;
    bool started_ = false;
    u64 deviceStart_ = 0;
};

} // namespace tavrion::sim
