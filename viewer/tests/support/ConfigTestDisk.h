#pragma once

#include "ParamFileWriter.h"

#include "tavrion/ConfigFileOutput.h"
#include "WriteGate.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

// A disk for parameter-file writes: ordinary files that a test can stall (the gate), slow down or
// make fail half-way through a file, as a full disk does.
class ConfigTestDisk : public std::enable_shared_from_this<ConfigTestDisk> {
public:
    std::atomic<bool> failWrites{false};
    std::atomic<int> delayMs{0}; // added to every write

    ParamFileWriter::OutputFactory factory()
    {
        auto self = shared_from_this();
        return [self] { return std::make_unique<Output>(self); };
    }

    void shutGate() { gate_.shut(); }
    void openGate() { gate_.open(); }
    // Until `count` writes are held at the shut gate; a failure guard of a minute.
    bool waitForHeld(int count)
    {
        return QTest::qWaitFor([&] { return gate_.waiting() >= count; }, 60000);
    }

private:
    class Output : public tavrion::ConfigFileOutput {
    public:
        explicit Output(std::shared_ptr<ConfigTestDisk> disk) : disk_(std::move(disk)) {}
        ~Output() override
        {
            if (file_ != nullptr) {
                std::fclose(file_);
            }
        }
        bool open(const std::string& path) override
        {
            disk_->gate_.pass();
            file_ = std::fopen(path.c_str(), "wx");
            return file_ != nullptr;
        }
        bool write(const char* data, std::size_t size) override
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(disk_->delayMs.load()));
            if (disk_->failWrites) {
                std::fwrite(data, 1, size / 2, file_);
                return false;
            }
            return std::fwrite(data, 1, size, file_) == size;
        }
        bool close() override
        {
            const bool closed = std::fclose(file_) == 0;
            file_ = nullptr;
            return closed;
        }

    private:
        std::shared_ptr<ConfigTestDisk> disk_;
        std::FILE* file_ = nullptr;
    };

    tavrion::test::WriteGate gate_;
};
