/*
 * Helpers for handing local paths to FFmpeg and for clearing away what a failed write left behind.
 */
#include "MediaFiles.h"

#include <exception>
#include <filesystem>

#include "DriverLog.h"
#include "tavrion/FuncUtils.h"

namespace tavrion {

std::string ffmpegFileUrl(const std::string& path, const char* operation)
{
    try {
        return "file:" + local8bitToUtf8(path);
    } catch (const std::exception& e) {
        TAVRION_LOG(Error, "%s: the path cannot be converted to UTF-8: %s", operation, e.what());
        return {};
    }
}

void removePartialFile(const std::string& path)
{
    std::error_code ec;
    // symlink_status looks at a link itself, so a link is removed rather than its target, and any
    // error leaves the path alone.
    const auto status = std::filesystem::symlink_status(path, ec);
    if (!ec && (std::filesystem::is_regular_file(status) || std::filesystem::is_symlink(status))) {
        std::filesystem::remove(path, ec);
    }
}

} // namespace tavrion
