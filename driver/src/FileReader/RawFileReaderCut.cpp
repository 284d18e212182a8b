// Cutting a time range of a recording into a new recording, word for word.
#include <cinttypes>
#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "FileReader/Evt3Context.h"
#include "FileReader/FileDescriptor.h"
#include "FileReader/TempFile.h"
#include "tavrion/DvsFileHeader.h"
#include "tavrion/Logger.h"
#include "tavrion/RawFileReader.h"

namespace fs = std::filesystem;

namespace tavrion {

namespace {

constexpr size_t copyPiece = 1048576;

// A missing output can be made; an existing one must open for writing (without changing it).
bool outputWritable(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return errno == ENOENT;
    }
    if (S_ISDIR(st.st_mode)) {
        return false;
    }
    FileDescriptor probe(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    return probe.valid();
}

bool writeAll(int fd, const u8* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

std::vector<u8> RawFileReader::cutContextWords(u64 start, u64 t0)
{
    // Words after the start may rely on a row, a vector base and a half of the time set before it.
    // A reader of the cut resets its time to t0 at the data start; the time words written here
    // never take it beyond t0, and serve decoders that start without a reset.
    const Evt3Context context = contextAt(start, true);
    std::vector<u8> words = context.addressWords();
    u8 first[2] = {0, 0};
    if (readAt(start, first, 2) != 2) {
        return words;
    }
    const u16 firstType = Evt3Context::typeOf(static_cast<u16>(first[0] | (first[1] << 8)));
    if (firstType == Evt3Context::TIME_LOW) {
        // The first word keeps the TIME_HIGH of the time before it, which is t0's.
        Evt3Context::appendWord(words, static_cast<u16>((Evt3Context::TIME_HIGH << 12) | ((t0 >> 12) & 0xFFF)));
    } else if (firstType == Evt3Context::TIME_HIGH && context.timeLowWord()) {
        const u16 low = *context.timeLowWord();
        if ((low & 0xFFF) <= (t0 & 0xFFF)) {
            Evt3Context::appendWord(words, low);
        }
    }
    return words;
}

bool RawFileReader::writeCut(u64 t0, u64 start, u64 end, const std::string& path)
{
    // The cut is written beside the output and renamed over it, so a failure leaves nothing behind;
    // an existing output that may not be written (asked of the file itself, as the system decides
    // for this process: a folder, a read-only file or disk) stays as it is, and no file is made.
    std::optional<TempFile> temp;
    if (outputWritable(path)) {
        temp.emplace(path);
    }
    FileDescriptor out(temp && temp->valid() ? ::open(temp->path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC) : -1);
    if (!out.valid()) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Failed to open output file: %s.", path.c_str());
        return false;
    }
    const auto writeFailed = [] {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Failed to write the expected number of bytes to the output file.");
        return false;
    };
    const auto readFailed = [] {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Failed to read the expected number of bytes from the input file.");
        return false;
    };
    DvsFileInfo info = file_info_;
    info.dvs_start_timestamp = t0;
    const std::string header = generateDvsFileHeader(info);
    if (!writeAll(out.get(), reinterpret_cast<const u8*>(header.data()), header.size())) {
        return writeFailed();
    }

    std::lock_guard<std::mutex> lock(read_mutex_);
    if (start > data_start_) {
        const std::vector<u8> context = cutContextWords(start, t0);
        if (!writeAll(out.get(), context.data(), context.size())) {
            return writeFailed();
        }
    }
    FileDescriptor in(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) {
        return readFailed();
    }
    std::vector<u8> piece;
    for (off_t pos = static_cast<off_t>(start); static_cast<u64>(pos) < end;) {
        const size_t want = static_cast<size_t>(std::min<u64>(copyPiece, end - static_cast<u64>(pos)));
        // The kernel copies between the files without passing the bytes through us.
        const ssize_t copied = piece.empty() ? ::copy_file_range(in.get(), &pos, out.get(), nullptr, want, 0) : -1;
        if (copied > 0) {
            continue;
        }
        if (copied == 0) {
            return readFailed(); // the source ends early
        }
        if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) {
            return writeFailed();
        }
        // No kernel copy between these files: read and write the piece.
        piece.resize(copyPiece);
        const ssize_t got = ::pread(in.get(), piece.data(), want, pos);
        if (got != static_cast<ssize_t>(want)) {
            return readFailed();
        }
        if (!writeAll(out.get(), piece.data(), want)) {
            return writeFailed();
        }
        pos += static_cast<off_t>(want);
    }
    if (!out.close()) {
        return writeFailed();
    }
    if (!temp->commit()) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Failed to open output file: %s.", path.c_str());
        return false;
    }
    return true;
}

bool RawFileReader::extractEventData(u64 t0, u64 t1, std::string path)
{
    if (!loaded_) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "No recording is loaded.");
        return false;
    }
    if (TempFile::sameFile(path, path_)) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "The output file is the recording itself: %s.", path.c_str());
        return false;
    }
    if (!seekTime(t1)) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "No end timestamp found.");
        return false;
    }
    // A cut to the end time keeps the recording's last events: it runs to the end of the data.
    const u64 end = t1 == end_time_ ? file_size_ : stream_pos_;
    if (!seekTime(t0)) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "No start timestamp found.");
        return false;
    }
    const u64 start = stream_pos_;
    Logger::Instance().log_(Info, __FILE__, __LINE__, "extract event start time: %" PRIu64 ", end time: %" PRIu64, t0, t1);
    if (end < start) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Start time must be less than or equal to end time.");
        return false;
    }
    if (end == start) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "There is no data in the interval.");
        return false;
    }
    const bool written = writeCut(t0, start, end, path);
    // The copy moved the file stream: stand at t0 again, as the position fields say.
    seekTime(t0);
    return written;
}

} // namespace tavrion
