#pragma once

#include "RecorderTestSupport.h"

namespace tavrion::recorder_test {

// A recorder on a test disk, driven by a time source that the test moves.
class RecorderTest : public testing::Test {
public:
    static constexpr const char* kSerial = "SN123";

    TempDir tmp;
    std::shared_ptr<TestDisk> disk = std::make_shared<TestDisk>();
    std::atomic<u64> now{1000000};
    std::atomic<u64> streamLost{0}; // bytes the stream lost before the recorder, so far
    Stream stream;
    u64 cached = 0; // bytes the cache has been given since it (re)started
    std::unique_ptr<DvsFileRecorder> rec;

    void SetUp() override { rec = makeRecorder(); }

    std::unique_ptr<DvsFileRecorder> makeRecorder()
    {
        auto r = std::make_unique<DvsFileRecorder>(disk->factory());
        r->setTimeStampCallback([this] { return now.load(); });
        r->setStreamLossCallback([this] { return streamLost.load(); });
        r->setFileInfo(infoFor(kSerial, 0));
        return r;
    }

    std::string cacheDir() const { return tmp.file("cache"); }
    std::string cacheFileName(int n) const { return std::string(kSerial) + "_" + std::to_string(n) + "tavrion.raw.tmp"; }

    // Hands one full buffer to the cache at time `t` and waits until it is on disk.
    void cacheAt(u64 t)
    {
        now = t;
        rec->writeData(stream.next(kFullPiece));
        cached += kFullPiece;
        ASSERT_TRUE(waitFor([&] { return disk->bytesMatching("tavrion.raw.tmp") >= cached; }))
            << disk->bytesMatching("tavrion.raw.tmp") << " of " << cached;
    }

    // True once the save into `path` has closed it.
    bool waitSaved(const std::string& path) const
    {
        return waitFor([&] { return disk->closes(path) >= 1; });
    }

    // Starts and stops a recording once the save before it has ended.
    bool startWhenFree(const std::string& path, DvsFileInfo info)
    {
        return waitFor([&] { return rec->startRecording(path, info); });
    }

    // A cached recording started and stopped at once: the history before it, saved.
    Recording saveHistory(const std::string& path, u64 start = 1, const std::string& serial = kSerial)
    {
        DvsFileInfo info = infoFor(serial, start);
        EXPECT_TRUE(rec->startRecording(path, info));
        EXPECT_TRUE(rec->stopRecording());
        EXPECT_TRUE(waitSaved(path));
        return readRecording(path);
    }

    // Leaves a save of one cached buffer into `path` held at the shut disk gate.
    void holdSave(const std::string& path)
    {
        rec->setFileCacheTime(3, cacheDir());
        cacheAt(1000000);
        DvsFileInfo info = infoFor(kSerial, 1);
        ASSERT_TRUE(rec->startRecording(path, info));
        disk->shutGate();
        ASSERT_TRUE(rec->stopRecording());
        ASSERT_TRUE(waitFor([&] { return disk->waiting() > 0; })); // the save is writing
    }

    std::set<std::string> cacheFiles() const
    {
        std::set<std::string> tmpFiles;
        for (const auto& name : filesIn(cacheDir())) {
            if (name.find("tavrion.raw.tmp") != std::string::npos) {
                tmpFiles.insert(name);
            }
        }
        return tmpFiles;
    }
};

} // namespace tavrion::recorder_test
