#pragma once

#include <cstddef>
#include <string>

#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// Where a parameter file's bytes go: a new file, created, written and closed, each step reported.
// Tests put a failing one in its place.
class TAVRION_DRIVER_EXPORT ConfigFileOutput {
public:
    virtual ~ConfigFileOutput();

    // Creates `path`, which must not exist yet.
    virtual bool open(const std::string& path) = 0;
    virtual bool write(const char* data, std::size_t size) = 0;
    // Flushes and closes; false when any byte may not have reached the file.
    virtual bool close() = 0;
};

} // namespace tavrion
