#include "FileReader/TempFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace tavrion {

TempFile::TempFile(const std::string& target) : target_(target)
{
    if (target.empty()) {
        return; // no target, no folder: never a file in the current one
    }
    const std::string pattern = target + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        return;
    }
    // mkstemp makes the file private; a recording or index is as readable as any other file.
    ::fchmod(fd, 0644);
    ::close(fd);
    path_ = name.data();
}

TempFile::~TempFile()
{
    if (valid() && !committed_) {
        std::remove(path_.c_str());
    }
}

bool TempFile::sameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

bool TempFile::commit()
{
    if (!valid()) {
        return false;
    }
    if (std::rename(path_.c_str(), target_.c_str()) != 0) {
        return false;
    }
    committed_ = true;
    return true;
}

} // namespace tavrion
