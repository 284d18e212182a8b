/*
 * Captures standard output at the file-descriptor level, so output from C stdio and iostreams
 * lands in a temporary file. The constructor saves descriptor 1 with dup and points it at the file
 * with dup2. stop() flushes and puts the saved descriptor back, and it runs at most once, whether
 * from text(), lines() or the destructor. text() then reads the whole file and removes ANSI escape
 * sequences.
 */
#pragma once

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace tavrion::test {

// Sends everything written to standard output (the logger's console among it) into a temporary file
// for the lifetime of the object. lines() stops the capture and returns what was written, line by line,
// without terminal colour codes.
class CapturedStdout {
public:
    CapturedStdout()
    {
        // Flushing first sends output buffered before the capture to the real standard output
        // rather than into the file.
        std::cout.flush();
        std::fflush(stdout);
        file_ = std::tmpfile();
        saved_ = ::dup(STDOUT_FILENO);
        if (file_ == nullptr || saved_ < 0 || ::dup2(::fileno(file_), STDOUT_FILENO) < 0) {
            throw std::runtime_error("CapturedStdout: cannot redirect standard output");
        }
    }

    ~CapturedStdout()
    {
        stop();
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }

    CapturedStdout(const CapturedStdout&) = delete;
    CapturedStdout& operator=(const CapturedStdout&) = delete;

    std::string text()
    {
        // Stopping first flushes pending output into the file before it is read. Calling text()
        // again rereads the same file, because stop() is then a no-op.
        stop();
        std::string out;
        std::rewind(file_);
        char chunk[4096];
        std::size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, file_)) > 0) {
            out.append(chunk, got);
        }
        return stripColours(out);
    }

    std::vector<std::string> lines()
    {
        std::vector<std::string> out;
        const std::string all = text();
        std::size_t start = 0;
        // A trailing newline does not add an empty last line, while empty lines in the middle are
        // kept.
        while (start < all.size()) {
            std::size_t end = all.find('\n', start);
            if (end == std::string::npos) {
                end = all.size();
            }
            out.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        return out;
    }

private:
    void stop()
    {
        // saved_ set to -1 marks the capture as stopped, so repeated calls do nothing.
        if (saved_ >= 0) {
            std::cout.flush();
            std::fflush(stdout);
            ::dup2(saved_, STDOUT_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }

    static std::string stripColours(const std::string& text)
    {
        std::string out;
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            // ESC followed by '[' starts a control sequence. Its bytes are skipped up to and
            // including the final byte in '@'..'~', which the loop's ++i steps past.
            if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
                i += 2;
                while (i < text.size() && !(text[i] >= '@' && text[i] <= '~')) {
                    ++i;
                }
                continue;
            }
            out += text[i];
        }
        return out;
    }

    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

} // namespace tavrion::test
