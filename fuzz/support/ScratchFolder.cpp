/*
 * Makes one uniquely named folder under the system's temporary folder on first use, hands out
 * paths of files inside it, and removes it with everything in it when the process exits.
 */
#include "ScratchFolder.h"

#include <cstdlib>
#include <stdexcept>

namespace tavrion::fuzz {

ScratchFolder& ScratchFolder::instance()
{
    static ScratchFolder folder;
    return folder;
}

ScratchFolder::ScratchFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrion-fuzz-XXXXXX").string();
    // mkdtemp fills in the six X characters in place, so on success pattern holds the path of the
    // folder it made.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch folder");
    }
    path_ = pattern;
}

ScratchFolder::~ScratchFolder()
{
    // The error code keeps remove_all from throwing while static objects are destroyed at exit.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string ScratchFolder::file(const std::string& name) const
{
    return (path_ / name).string();
}

} // namespace tavrion::fuzz
