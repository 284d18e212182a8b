#pragma once

#include "FileRecorder/PlainRecordOutput.h"
#include "FileRecorder/RecordOutput.h"

#include "CameraTriggerAccess.h"
#include "WriteGate.h"

#include <QTest>

#include <memory>
#include <string>

// A disk for a camera's recordings: ordinary files, whose recording writes (not the cache's) a
// test can hold at a gate, so that a save is still running for as long as the test needs.
class RecordTestDisk : public std::enable_shared_from_this<RecordTestDisk> {
public:
    // Files the camera's recorder opens from now on go to this disk.
    void attachTo(tavrion::DvsCamera& camera)
    {
        auto self = shared_from_this();
        tavrion::DvsCameraTestAccess::setRecordOutputs(camera, [self] { return std::make_unique<Output>(self); });
    }

    // Holds recording writes at the gate while it lives: a test that fails half-way still lets the
    // camera end its save.
    class Hold {
    public:
        explicit Hold(std::shared_ptr<RecordTestDisk> disk) : disk_(std::move(disk)) { disk_->gate_.shut(); }
        ~Hold() { release(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        void release()
        {
            if (disk_) {
                disk_->gate_.open();
                disk_.reset();
            }
        }

    private:
        std::shared_ptr<RecordTestDisk> disk_;
    };
    // Until a recording write waits at the shut gate; a failure guard of a minute.
    bool waitForHeld()
    {
        return QTest::qWaitFor([&] { return gate_.waiting() > 0; }, 60000);
    }
    // A recording write waits at the gate now.
    bool holding() { return gate_.waiting() > 0; }
    // Lets held writes go on, from any thread (a test's own guard against a save left held).
    void letGo() { gate_.open(); }

private:
    class Output : public tavrion::RecordOutput {
    public:
        explicit Output(std::shared_ptr<RecordTestDisk> disk) : disk_(std::move(disk)) {}
        bool open(const std::string& path) override
        {
            const std::string suffix = ".raw";
            recording_ = path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
            return file_.open(path);
        }
        bool write(const tavrion::u8* data, std::size_t size) override
        {
            if (recording_) {
                disk_->gate_.pass();
            }
            return file_.write(data, size);
        }
        bool flush() override { return file_.flush(); }
        bool close() override { return file_.close(); }
        bool isOpen() const override { return file_.isOpen(); }
        bool isLinked() const override { return file_.isLinked(); }
        std::string lastError() const override { return file_.lastError(); }

    private:
        std::shared_ptr<RecordTestDisk> disk_;
        tavrion::PlainRecordOutput file_;
        bool recording_ = false;
    };

    tavrion::test::WriteGate gate_;
};
