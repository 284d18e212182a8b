/*
 * Produces a recording file on disk. open truncates the target and writes the header string built
 * from a DvsFileInfo, write appends raw bytes, and close flushes and reports whether every step
 * held. open must come before write, and writeFile runs all three steps for one buffer.
 */
#include "tavrion/RawRecordingWriter.h"

#include "tavrion/DvsFileHeader.h"

namespace tavrion {

RawRecordingWriter::~RawRecordingWriter()
{
    close();
}

bool RawRecordingWriter::open(const std::string& path, DvsFileInfo info)
{
    // Closing any earlier stream first lets one writer be reopened on a new path.
    close();
    out_.open(path, std::ios::binary | std::ios::trunc);
    if (!out_.is_open()) {
        return false;
    }
    const std::string header = generateDvsFileHeader(info);
    out_.write(header.data(), static_cast<std::streamsize>(header.size()));
    return static_cast<bool>(out_);
}

bool RawRecordingWriter::write(const u8* data, size_t size)
{
    if (!out_.is_open()) {
        return false;
    }
    out_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out_);
}

bool RawRecordingWriter::close()
{
    if (!out_.is_open()) {
        return true;
    }
    out_.flush();
    // The state is read before close because close can set failbit itself, and success needs both
    // to stay clean.
    const bool good = static_cast<bool>(out_);
    out_.close();
    return good && !out_.fail();
}

bool RawRecordingWriter::writeFile(const std::string& path, const DvsFileInfo& info, const std::vector<u8>& data)
{
    RawRecordingWriter writer;
    // Evaluation stops at the first failing step, and the destructor still closes the stream if
    // open succeeded but write failed.
    return writer.open(path, info) && writer.write(data) && writer.close();
}

} // namespace tavrion
