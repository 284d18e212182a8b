#pragma once

#include <string>

namespace tavrion {

// A file with a unique name beside `target`, renamed over it on commit and removed otherwise, so
// that nobody sees a half-written target and two writers never share a file.
class TempFile {
public:
    explicit TempFile(const std::string& target);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool valid() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // Replaces the target with the file; false (and the file removed) when that fails.
    bool commit();

    // Whether two paths name one file, also through a link or another spelling; false when either
    // does not exist. Writers refuse to replace the file they read.
    static bool sameFile(const std::string& a, const std::string& b);

private:
    std::string target_;
    std::string path_;
    bool committed_ = false;
};

} // namespace tavrion
