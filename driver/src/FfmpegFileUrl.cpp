#include "FfmpegFileUrl.h"

#include <exception>

#include "DriverLog.h"
#include "tavrion/FuncUtils.h"

namespace tavrion {

// Turns a local 8-bit path into an FFmpeg "file:" URL in UTF-8; when the conversion throws, it
// logs the operation and returns an empty string.
std::string ffmpegFileUrl(const std::string& path, const char* operation)
{
    try {
        return "file:" + local8bitToUtf8(path);
    } catch (const std::exception& e) {
        TAVRION_LOG(Error, "%s: the path cannot be converted to UTF-8: %s", operation, e.what());
        return {};
    }
}

} // namespace tavrion
