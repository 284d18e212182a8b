#pragma once

#include <filesystem>
#include <string>

namespace tavrion::fuzz {

// A folder of this process under the system's temporary folder, removed with its files at exit.
class ScratchFolder {
public:
    static ScratchFolder& instance();
    std::string file(const std::string& name) const;

    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

private:
    ScratchFolder();
    ~ScratchFolder();

    std::filesystem::path path_;
};

} // namespace tavrion::fuzz
