/*
 * Declares a ConfigFileOutput over a stdio FILE that owns one handle and cannot be copied: open
 * only creates a new file, write passes bytes through, and close syncs them to disk.
 */
#pragma once

#include <cstdio>

#include "tavrion/ConfigFileOutput.h"

namespace tavrion {

// The ordinary file behind ConfigFileOutput.
class StdioConfigFileOutput : public ConfigFileOutput {
public:
    StdioConfigFileOutput() = default;
    ~StdioConfigFileOutput() override;

    StdioConfigFileOutput(const StdioConfigFileOutput&) = delete;
    StdioConfigFileOutput& operator=(const StdioConfigFileOutput&) = delete;

    bool open(const std::string& path) override;
    bool write(const char* data, std::size_t size) override;
    bool close() override;

private:
    std::FILE* file_ = nullptr;
};

} // namespace tavrion
