#pragma once

#include <string>

namespace tavrion {

// The URL under which FFmpeg opens a local file: UTF-8 and marked as a file, because FFmpeg would take
// a "name:" prefix as a protocol. Empty (with an Error logged for `operation`) when the path cannot be converted.
std::string ffmpegFileUrl(const std::string& path, const char* operation);

// Removes what a failed write left at `path`: a file or a link, never a folder or a device.
void removePartialFile(const std::string& path);

} // namespace tavrion
