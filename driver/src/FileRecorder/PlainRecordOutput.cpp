/*
 * Writes a recording straight to a file descriptor with open, write and close system calls,
 * retrying any call a signal interrupts, and keeps the errno of the last failure in error_ for
 * lastError to turn into text. Writes between open and close go to the file; write and flush on a
 * closed object fail with EBADF, and the destructor closes whatever is still open.
 */
#include "FileRecorder/PlainRecordOutput.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrion {

PlainRecordOutput::~PlainRecordOutput()
{
    close();
}

bool PlainRecordOutput::open(const std::string& path)
{
    // Closing first means a second open never keeps the earlier descriptor.
    close();
    do {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    return true;
}

bool PlainRecordOutput::write(const u8* data, std::size_t size)
{
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    // A write may take fewer bytes than asked, so the loop moves past what was taken: 10000 bytes
    // with 4096 taken first continue with 5904.
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error_ = errno;
            return false;
        }
        if (n == 0) {
            error_ = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool PlainRecordOutput::flush()
{
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    return true;
}

bool PlainRecordOutput::close()
{
    if (fd_ < 0) {
        return true;
    }
    // The descriptor is gone after close whatever it reports; EINTR loses nothing on Linux.
    const bool ok = ::close(fd_) == 0 || errno == EINTR;
    if (!ok) {
        error_ = errno;
    }
    fd_ = -1;
    return ok;
}

bool PlainRecordOutput::isOpen() const
{
    return fd_ >= 0;
}

bool PlainRecordOutput::isLinked() const
{
    struct stat st {};
    // A link count of zero means the file was removed while open; a closed object or a failed
    // fstat counts as linked.
    return fd_ < 0 || ::fstat(fd_, &st) != 0 || st.st_nlink > 0;
}

std::string PlainRecordOutput::lastError() const
{
    return std::error_code(error_, std::generic_category()).message();
}

RecordOutputFactory PlainRecordOutput::factory()
{
    return [] { return std::make_unique<PlainRecordOutput>(); };
}

} // namespace tavrion
