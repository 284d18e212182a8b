/*
 * Replaces the C library's readdir for the whole test program with a wrapper that consults one
 * shared, mutex-guarded fault state. While a ReaddirFault is alive, reads of a stream whose folder
 * matches the armed canonical folder pass through for the first `entries` calls. After that, each
 * read returns null with errno set to EIO and adds to the failure count. Streams on any other
 * folder always pass through.
 */
#include "ReaddirFault.h"

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>

namespace tavrion::recorder_test {
namespace {

struct Fault {
    std::mutex mutex;
    bool armed = false;
    std::string folder;
    int entries = 0;
    int given = 0;
    int failures = 0;
};

Fault& fault()
{
    // A function-local static, built on first use, so the wrapper can reach it from any thread at
    // any time.
    static Fault instance;
    return instance;
}

std::string folderOf(DIR* dir)
{
    char link[4096];
    const std::string fd = "/proc/self/fd/" + std::to_string(::dirfd(dir));
    const ssize_t n = ::readlink(fd.c_str(), link, sizeof link);
    // readlink adds no terminator, so the length n bounds the name; a failed read gives an empty
    // name, which never equals a canonical path.
    return n > 0 ? std::string(link, static_cast<std::size_t>(n)) : std::string();
}

// True when this read is to fail.
bool failNow(DIR* dir)
{
    Fault& f = fault();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (!f.armed || folderOf(dir) != f.folder) {
        return false;
    }
    if (f.given < f.entries) {
        ++f.given;
        return false;
    }
    ++f.failures;
    return true;
}

} // namespace

ReaddirFault::ReaddirFault(const std::string& folder, int entries)
{
    Fault& f = fault();
    std::lock_guard<std::mutex> lock(f.mutex);
    f.armed = true;
    // Canonical, because the link under /proc names the folder by its resolved absolute path.
    f.folder = std::filesystem::canonical(folder).string();
    f.entries = entries;
    f.given = 0;
    f.failures = 0;
}

ReaddirFault::~ReaddirFault()
{
    Fault& f = fault();
    std::lock_guard<std::mutex> lock(f.mutex);
    f.armed = false;
}

int ReaddirFault::failures() const
{
    Fault& f = fault();
    std::lock_guard<std::mutex> lock(f.mutex);
    return f.failures;
}

} // namespace tavrion::recorder_test

// Visible against the build's hidden default: the libraries then reach it before the C library.
extern "C" __attribute__((visibility("default"))) struct dirent* readdir(DIR* dir)
{
    using Readdir = struct dirent* (*)(DIR*);
    // Looked up once, as the readdir after this one in symbol order, so passed reads reach the C
    // library's own.
    static const auto next = reinterpret_cast<Readdir>(::dlsym(RTLD_NEXT, "readdir"));
    if (tavrion::recorder_test::failNow(dir)) {
        errno = EIO;
        return nullptr;
    }
    return next(dir);
}
