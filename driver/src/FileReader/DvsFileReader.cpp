/*
 * Gives the reader base its default answers, no file info and no triggers, and picks a reader by
 * path: only a name ending exactly in ".raw" gets a RawFileReader, and any other path gets null.
 */
#include "tavrion/DvsFileReader.h"

#include "FileReader/FileExtension.h"
#include "tavrion/RawFileReader.h"

namespace tavrion {

DvsFileReader::~DvsFileReader() = default;

bool DvsFileReader::getFileInfo(DvsFileInfo&)
{
    return false;
}

std::vector<EventTriggerIn> DvsFileReader::getTriggerList()
{
    return {};
}

std::unique_ptr<DvsFileReader> DvsFileReader::createFileReader(std::string path)
{
    if (!hasExactExtension(path, ".raw")) {
        return nullptr;
    }
    return std::make_unique<RawFileReader>(std::move(path));
}

} // namespace tavrion
