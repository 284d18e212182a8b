// The frame-video reader on any file: loading never crashes nor holds memory a file only declares,
// and a loaded video hands out frames of its size at its listed times.
#include "FuzzInput.h"
#include "ScratchFolder.h"
#include "tavrion/ApsFrame.h"
#include "tavrion/Logger.h"
#include "tavrion/Mp4FileReader.h"

extern "C" {
#include <libavutil/log.h>
}

using namespace tavrion;
using namespace tavrion::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    static const bool quiet = [] {
        Logger::Instance().setLogLevel(Critical);
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    const std::string path = ScratchFolder::instance().file("input.mp4");
    writeFile(path, std::vector<u8>(data, data + size));
    Mp4FileReader reader(path);
    if (!reader.loadFile()) {
        return 0;
    }
    std::vector<u64> times;
    reader.getTimeStamps(times);
    check(!times.empty(), "a loaded video lists no frame");
    const size_t pictureBytes = static_cast<size_t>(reader.getWidth()) * reader.getHeight() * 3;
    ApsFrame frame(0, 0);
    for (size_t k = 0; k < times.size() && k < 8; ++k) {
        if (reader.getNFrame(static_cast<int>(k), frame)) {
            check(frame.getDataSize() == pictureBytes, "a frame of another size than the video's");
        }
    }
    reader.seekTime(times.front());
    for (int i = 0; i < 8 && reader.getNextFrame(frame); ++i) {
        check(frame.getDataSize() == pictureBytes, "a frame of another size than the video's");
    }
    return 0;
}
