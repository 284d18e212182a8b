#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FileRecorder/PlainRecordOutput.h"
#include "FileRecorder/RecordOutput.h"
#include "tavrion/DvsFileHeader.h"
#include "tavrion/DvsFileInfo.h"
#include "tavrion/DvsFileRecorder.h"
#include "tavrion/Types.h"
#include "WriteGate.h"

namespace tavrion::recorder_test {

namespace fs = std::filesystem;

// Waits up to `timeout` for `done`, looking again every millisecond.
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return done();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The byte at position `offset` of an endless test stream: order faults and gaps both show.
inline u8 streamByte(u64 offset)
{
    u64 x = offset * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    return static_cast<u8>(x ^ (x >> 8));
}

inline std::vector<u8> streamBytes(u64 offset, std::size_t size)
{
    std::vector<u8> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = streamByte(offset + i);
    }
    return bytes;
}

// A producer of the test stream: remembers how far it has come.
class Stream {
public:
    std::vector<u8> next(std::size_t size)
    {
        auto bytes = streamBytes(offset_, size);
        offset_ += size;
        return bytes;
    }
    u64 offset() const { return offset_; }

private:
    u64 offset_ = 0;
};

// A piece that fills an empty buffer past the hand-over size at once, so each call hands over.
constexpr std::size_t kFullPiece = DvsFileRecorder::kHandOverSize + 1;

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// A recording split into its header facts and its data part.
struct Recording {
    bool parsed = false;
    DvsFileInfo info;
    std::string header;
    std::vector<u8> data;
};

inline Recording readRecording(const std::string& path)
{
    Recording r;
    std::ifstream in(path, std::ios::binary);
    r.info.width = 1280;
    r.info.height = 720;
    r.parsed = readDvsFileHeader(in, r.info);
    in.clear();
    const auto at = in.tellg();
    std::error_code ec;
    const std::size_t size = static_cast<std::size_t>(fs::file_size(path, ec));
    const std::size_t dataStart = at < 0 ? size : static_cast<std::size_t>(at);
    in.seekg(0);
    r.header.resize(dataStart);
    in.read(r.header.data(), static_cast<std::streamsize>(dataStart));
    r.data.resize(size - dataStart);
    in.read(reinterpret_cast<char*>(r.data.data()), static_cast<std::streamsize>(r.data.size()));
    return r;
}

inline std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

inline std::set<std::string> filesIn(const std::string& dir)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

inline int threadCount()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0) {
            return std::atoi(line.c_str() + 8);
        }
    }
    return -1;
}

// A fresh folder per test, removed afterwards.
class TempDir {
public:
    TempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tavrion-recorder-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()) != nullptr) {
            path_ = name.data();
        }
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A disk for the recorder: ordinary files, with what a test wants to see or break.
// - counts the bytes that reached each path and the closes;
// - fails every write once `failAfter` bytes have gone to paths containing `failMatch`;
// - holds every write while the gate is shut (a stalled disk);
// - adds `delay` to every write (a slow disk);
// - fails the close of files whose path contains `failCloseMatch` once `failClose` is set (a disk
//   that takes the writes and loses them, as a full network share does).
class TestDisk : public std::enable_shared_from_this<TestDisk> {
public:
    std::atomic<long long> failAfter{-1};
    std::string failMatch; // set before the recorder starts
    std::atomic<bool> failOpen{false};
    std::atomic<bool> failClose{false};
    std::string failCloseMatch; // set before the recorder starts
    std::chrono::microseconds delay{0};

    RecordOutputFactory factory()
    {
        auto self = shared_from_this();
        return [self] { return std::make_unique<Output>(self); };
    }

    void shutGate() { gate_.shut(); }
    void openGate() { gate_.open(); }
    // Writers held at the shut gate.
    int waiting() { return gate_.waiting(); }

    u64 bytes(const std::string& path)
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = bytes_.find(path);
        return it == bytes_.end() ? 0 : it->second;
    }
    u64 totalBytes()
    {
        std::lock_guard<std::mutex> g(lock_);
        return total_;
    }
    // Bytes that reached files whose path contains `part`.
    u64 bytesMatching(const std::string& part)
    {
        std::lock_guard<std::mutex> g(lock_);
        u64 n = 0;
        for (const auto& [path, count] : bytes_) {
            if (path.find(part) != std::string::npos) {
                n += count;
            }
        }
        return n;
    }
    int closes(const std::string& path)
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = closes_.find(path);
        return it == closes_.end() ? 0 : it->second;
    }

private:
    class Output : public RecordOutput {
    public:
        explicit Output(std::shared_ptr<TestDisk> disk) : disk_(std::move(disk)) {}

        bool open(const std::string& path) override
        {
            path_ = path;
            if (disk_->failOpen) {
                return false;
            }
            return file_.open(path);
        }
        bool write(const u8* data, std::size_t size) override
        {
            if (disk_->delay.count() > 0) {
                std::this_thread::sleep_for(disk_->delay);
            }
            std::size_t allowed = size;
            const bool ok = disk_->admit(path_, size, allowed);
            if (allowed > 0 && !file_.write(data, allowed)) {
                return false;
            }
            disk_->count(path_, allowed);
            failed_ = !ok;
            return ok;
        }
        bool flush() override { return file_.flush(); }
        bool close() override
        {
            if (!file_.isOpen()) {
                return true;
            }
            const bool ok = file_.close();
            disk_->closed(path_);
            if (disk_->failClose && path_.find(disk_->failCloseMatch) != std::string::npos) {
                closeFailed_ = true;
                return false;
            }
            return ok;
        }
        bool isOpen() const override { return file_.isOpen(); }
        std::string lastError() const override
        {
            if (closeFailed_) {
                return "Input/output error";
            }
            return failed_ ? "No space left on device" : file_.lastError();
        }

    private:
        std::shared_ptr<TestDisk> disk_;
        PlainRecordOutput file_;
        std::string path_;
        bool failed_ = false;
        bool closeFailed_ = false;
    };

    // How much of a write of `size` bytes to `path` gets through; false when it fails.
    bool admit(const std::string& path, std::size_t size, std::size_t& allowed)
    {
        gate_.pass();
        std::lock_guard<std::mutex> g(lock_);
        allowed = size;
        const long long limit = failAfter;
        if (limit < 0 || path.find(failMatch) == std::string::npos) {
            return true;
        }
        const u64 sofar = matched_;
        const u64 room = sofar >= static_cast<u64>(limit) ? 0 : static_cast<u64>(limit) - sofar;
        allowed = size < room ? size : static_cast<std::size_t>(room);
        matched_ += allowed;
        return allowed == size;
    }
    void count(const std::string& path, std::size_t n)
    {
        std::lock_guard<std::mutex> g(lock_);
        bytes_[path] += n;
        total_ += n;
    }
    void closed(const std::string& path)
    {
        std::lock_guard<std::mutex> g(lock_);
        ++closes_[path];
    }

    std::mutex lock_;
    tavrion::test::WriteGate gate_;
    u64 matched_ = 0;
    u64 total_ = 0;
    std::map<std::string, u64> bytes_;
    std::map<std::string, int> closes_;
};

inline DvsFileInfo infoFor(const std::string& serial, u64 start)
{
    DvsFileInfo info;
    info.serial_number = serial;
    info.dvs_start_timestamp = start;
    return info;
}

// Everything a log line printed between construction and `text()`.
class LogCapture {
public:
    LogCapture() { testing::internal::CaptureStdout(); }
    ~LogCapture()
    {
        if (!done_) {
            testing::internal::GetCapturedStdout();
        }
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::string& text()
    {
        if (!done_) {
            text_ = testing::internal::GetCapturedStdout();
            done_ = true;
        }
        return text_;
    }

private:
    bool done_ = false;
    std::string text_;
};

} // namespace tavrion::recorder_test
