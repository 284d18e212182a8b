#include "tavrion/EventVideoExporter.h"

#include <algorithm>

#include "DriverLog.h"
#include "FileReader/SaturatingTime.h"
#include "FileReader/TempFile.h"
#include "MediaFiles.h"

namespace tavrion {

namespace {

// The events of a width x height recording drawn into a picture of `pictureWidth` x
// `pictureHeight` (at least as large), whose margin stays background.
void drawEvents(const std::vector<Event2D>& events, u16 width, u16 height, size_t pictureWidth, size_t pictureHeight,
                std::vector<u8>& picture)
{
    if (events.empty()) {
        return;
    }
    picture.assign(pictureWidth * pictureHeight * 3, EventVideoExporter::kBackground);
    u8* pixels = picture.data();
    for (const Event2D& e : events) {
        if (e.x >= width || e.y >= height) {
            continue;
        }
        const u8 value = e.polarity != 0 ? 255 : 0;
        u8* p = pixels + (static_cast<size_t>(e.y) * pictureWidth + e.x) * 3;
        p[0] = value;
        p[1] = value;
        p[2] = value;
    }
}

} // namespace

void EventVideoExporter::eventsToRgbData(const std::vector<Event2D>& events, u16 width, u16 height,
                                         std::vector<u8>& picture)
{
    drawEvents(events, width, height, width, height, picture);
}

bool EventVideoExporter::exportVideo(DvsFileReader& reader, u64 t0, u64 t1, const std::string& path,
                                     std::shared_ptr<DataToVideoConverter>& converter)
{
    TAVRION_LOG(Info, "Exporting event data to video...");
    converter = std::make_shared<DataToVideoConverter>();
    const u16 width = reader.getWidth();
    const u16 height = reader.getHeight();
    // 4:2:0 video needs even sizes: an odd recording gets a background column or row, not a scaling.
    const int videoWidth = width + (width & 1);
    const int videoHeight = height + (height & 1);
    converter->setConverterFmt(AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P);
    converter->setConverterFrameSize(videoHeight, videoWidth, videoHeight, videoWidth);
    if (converter->initVideoConverter() < 0) {
        TAVRION_LOG(Error, "Video converter initialization failed, please confirm that the input file is correct.");
        converter.reset();
        return false;
    }
    // Written beside the target and renamed over it at the end: a failure leaves an old target as it was.
    TempFile temp(path);
    if (!temp.valid()) {
        TAVRION_LOG(Error, "Could not open output file: %s", path.c_str());
        converter.reset();
        return false;
    }
    if (converter->setOutputFile(temp.path()) < 0) {
        converter.reset();
        return false;
    }
    auto fail = [&] {
        converter.reset(); // finishes and closes the file before the temporary one is removed
        return false;
    };
    if (!reader.seekTime(t0)) {
        TAVRION_LOG(Error, "Export failed: no event data at the start time %llu.", static_cast<unsigned long long>(t0));
        return fail();
    }
    // Windows past the end hold nothing: the range stops at the end of the recording.
    u64 end = t1;
    u64 recordingEnd = 0;
    if (reader.getEndTimeStamp(recordingEnd)) {
        end = std::min(end, addSaturating(recordingEnd, 1));
    }

    std::vector<u8> picture(static_cast<size_t>(videoWidth) * videoHeight * 3, kBackground);
    // The last window is the one that reaches the end: a step past the top of the range would wrap.
    for (; t0 < end; t0 = end - t0 > kWindow ? t0 + kWindow : end) {
        const auto events = reader.getNTimeEvents(kWindow);
        if (!events || events->empty()) {
            continue;
        }
        drawEvents(*events, width, height, static_cast<size_t>(videoWidth), static_cast<size_t>(videoHeight), picture);
        if (converter->rgbToVideo(picture.data(), -1) < 0) {
            TAVRION_LOG(Error, "Export failed: a frame could not be encoded.");
            return fail();
        }
    }
    if (converter->flushAndCloseVideo() < 0) {
        TAVRION_LOG(Error, "Export failed: the video could not be finished.");
        return fail();
    }
    if (!temp.commit()) {
        TAVRION_LOG(Error, "Export failed: the video could not be moved to %s.", path.c_str());
        return false;
    }
    return true;
}

} // namespace tavrion
