/*
 * Sets the logger to Info and collects standard output through gtest's capture for as long as the
 * object lives. The first call to lines() ends the capture and caches the text, so later calls and
 * linesWith split the same text again.
 */
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavrion/Logger.h"

namespace tavrion::testing {

// Collects what the logger writes to standard output while it lives.
class LogCapture {
public:
    LogCapture()
    {
        Logger::Instance().setLogLevel(Info);
        ::testing::internal::CaptureStdout();
    }
    ~LogCapture()
    {
        // A capture that was never read is ended here, so standard output is no longer captured
        // afterwards.
        if (!taken_) {
            ::testing::internal::GetCapturedStdout();
        }
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Stops capturing and returns the captured lines.
    std::vector<std::string> lines()
    {
        if (!taken_) {
            // gtest's capture can be taken only once, so the text is kept for later calls.
            text_ = ::testing::internal::GetCapturedStdout();
            taken_ = true;
        }
        std::vector<std::string> result;
        std::istringstream in(text_);
        for (std::string line; std::getline(in, line);) {
            result.push_back(line);
        }
        return result;
    }

    // The lines that contain `part`.
    std::vector<std::string> linesWith(const std::string& part)
    {
        std::vector<std::string> found;
        for (const auto& line : lines()) {
            if (line.find(part) != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }

private:
    std::string text_;
    bool taken_ = false;
};

} // namespace tavrion::testing
