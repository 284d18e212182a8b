/*
 * Makes test material for the video benchmarks. eventPictures builds BGR frames, benchFile puts an
 * output name in the system temp directory, and writeBenchVideo encodes a looping set of those
 * frames into a file, returning false at the first converter step that fails.
 */
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tavrion/DataToVideoConverter.h"
#include "tavrion/Types.h"

namespace tavrion::bench {

// Grey with 1 % white and black dots that move from frame to frame.
inline std::vector<std::vector<u8>> eventPictures(int width, int height, int count)
{
    // A fixed seed makes every run draw the same dots.
    std::mt19937 random(7);
    std::vector<std::vector<u8>> pictures;
    for (int f = 0; f < count; ++f) {
        std::vector<u8> picture(static_cast<size_t>(width) * height * 3, 0x70);
        // One dot per hundred pixels, so 1280×720 gets 9216; dots can land on the same pixel.
        const size_t dots = static_cast<size_t>(width) * height / 100;
        for (size_t i = 0; i < dots; ++i) {
            const size_t at = (random() % (static_cast<size_t>(width) * height)) * 3;
            const u8 value = random() % 2 ? 255 : 0;
            picture[at] = picture[at + 1] = picture[at + 2] = value;
        }
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

inline std::string benchFile(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

// A video of the writer's own kind, for the readers to read.
inline bool writeBenchVideo(const std::string& path, int width, int height, int frames)
{
    // Only four pictures are made and reused in turn, so frame 5 shows picture 1.
    const auto pictures = eventPictures(width, height, 4);
    DataToVideoConverter converter;
    converter.setConverterFmt(AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P);
    converter.setConverterFrameSize(height, width, height, width);
    if (converter.initVideoConverter() != 0 || converter.setOutputFile(path) != 0) {
        return false;
    }
    for (int i = 0; i < frames; ++i) {
        if (converter.rgbToVideo(pictures[i % pictures.size()].data(), -1) != 0) {
            return false;
        }
    }
    return converter.flushAndCloseVideo() == 0;
}

} // namespace tavrion::bench
