#include "camera/StdioConfigFileOutput.h"

#include <unistd.h>

namespace tavrion {

StdioConfigFileOutput::~StdioConfigFileOutput()
{
    close();
}

bool StdioConfigFileOutput::open(const std::string& path)
{
    if (file_ != nullptr) {
        return false;
    }
    // "x": never reuse whatever already sits at the temporary name.
    file_ = std::fopen(path.c_str(), "wx");
    return file_ != nullptr;
}

bool StdioConfigFileOutput::write(const char* data, std::size_t size)
{
    return file_ != nullptr && std::fwrite(data, 1, size, file_) == size;
}

bool StdioConfigFileOutput::close()
{
    if (file_ == nullptr) {
        return false;
    }
    // The file replaces the current one only after its bytes are on the disk.
    bool ok = std::fflush(file_) == 0;
    ok = ::fsync(::fileno(file_)) == 0 && ok;
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    return ok;
}

} // namespace tavrion
