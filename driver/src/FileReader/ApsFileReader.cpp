/*
 * Base of the frame-video readers, with a factory that chooses by extension: a path with the exact
 * extension ".mp4" gets an Mp4FileReader, and any other path gets null.
 */
#include "tavrion/ApsFileReader.h"

#include "FileReader/FileExtension.h"
#include "tavrion/Mp4FileReader.h"

namespace tavrion {

ApsFileReader::ApsFileReader(std::string) {}

ApsFileReader::~ApsFileReader() = default;

std::unique_ptr<ApsFileReader> ApsFileReader::createFileReader(std::string path)
{
    if (!hasExactExtension(path, ".mp4")) {
        return nullptr;
    }
    return std::make_unique<Mp4FileReader>(std::move(path));
}

} // namespace tavrion
