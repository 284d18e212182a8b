#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tavrion/DataToVideoConverter.h"
#include "tavrion/DvsFileReader.h"
#include "tavrion/Event2D.h"
#include "tavrion/Types.h"
#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// Renders a time range of an event recording into an H.264 MP4 of event pictures at 30 frames
// per second: one picture per window of 33,333 µs that holds events, stamped one step apart.
class TAVRION_DRIVER_EXPORT EventVideoExporter {
public:
    static constexpr u64 kWindow = 33333; // 1,000,000 / 30
    static constexpr u8 kBackground = 0x70;

    // Grey background, white for polarity != 0, black for 0; the last event at a pixel wins and
    // events outside the picture are left out. An empty set leaves the picture as it is.
    static void eventsToRgbData(const std::vector<Event2D>& events, u16 width, u16 height, std::vector<u8>& picture);

    // Writes the events of [t0, t1) of `reader` (at its header's size; an odd size gets a background
    // column or row) to `path`, with a new converter kept in `converter`. The video is written beside
    // `path` and renamed over it once finished: false on any failure, and then no file is left behind
    // and an existing `path` is as it was.
    static bool exportVideo(DvsFileReader& reader, u64 t0, u64 t1, const std::string& path,
                            std::shared_ptr<DataToVideoConverter>& converter);
};

} // namespace tavrion
