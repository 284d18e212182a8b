/*
 * Tests the reader factories and the reader base classes without real recordings. The factories
 * are judged on path names alone: the exact, case-sensitive last extension picks the reader, and
 * loading is the first step that touches the file. Small subclasses that implement only the
 * required overrides show the base defaults for file info, trigger list and starting frame size.
 * They also show that deleting through a base pointer runs the subclass destructor.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tavrion/ApsFileReader.h"
#include "tavrion/DvsFileReader.h"
#include "tavrion/Mp4FileReader.h"
#include "tavrion/RawFileReader.h"

using namespace tavrion;

namespace {

struct ReaderNameCase {
    const char* path;
    bool rawReader;
    bool videoReader;
};

TEST(ReaderFactoryTest, ChoosesTheReaderByTheExactLastExtension)
{
    // Each row gives a path, then whether the event factory and the video factory should give a
    // reader. ".raw" alone counts as an extension; a folder named with it, an upper-case extension
    // or a suffix after it gives none.
    const ReaderNameCase cases[] = {
        {"", false, false},
        {"rec", false, false},
        {"rec.", false, false},
        {"rec.RAW", false, false},
        {"rec.raw.tmp", false, false},
        {"rec.raw.bak", false, false},
        {"dir.raw/rec", false, false},
        {"a.b/rec.raw", true, false},
        {".raw", true, false},
        {"clip.mp4", false, true},
        {"clip.MP4", false, false},
        {"clip.avi", false, false},
        {"clip.mp4.part", false, false},
    };
    for (const auto& c : cases) {
        // Puts the path of this iteration into any failure message.
        SCOPED_TRACE(c.path);
        auto raw = DvsFileReader::createFileReader(c.path);
        auto video = ApsFileReader::createFileReader(c.path);
        EXPECT_EQ(raw != nullptr, c.rawReader);
        EXPECT_EQ(video != nullptr, c.videoReader);
        if (raw) {
            // The event factory's reader for a .raw path must be the raw-file kind, not just any
            // DvsFileReader.
            EXPECT_NE(dynamic_cast<RawFileReader*>(raw.get()), nullptr);
        }
        if (video) {
            EXPECT_NE(dynamic_cast<Mp4FileReader*>(video.get()), nullptr);
        }
    }
}

TEST(ReaderFactoryTest, NeitherFactoryOpensTheFile)
{
    // A path that does not exist still gives a reader; only loading finds out.
    auto raw = DvsFileReader::createFileReader("/definitely/missing/recording.raw");
    ASSERT_NE(raw, nullptr);
    EXPECT_FALSE(raw->loadFile());
    auto video = ApsFileReader::createFileReader("/definitely/missing/clip.mp4");
    ASSERT_NE(video, nullptr);
    EXPECT_FALSE(video->loadFile());
}

// Only the pure operations, so the base class defaults show through.
class MinimalDvsReader : public DvsFileReader {
public:
    bool loadFile() override { return true; }
    bool getStartTimeStamp(u64&) override { return true; }
    bool getEndTimeStamp(u64&) override { return true; }
    bool getMaxEvents(u64&) override { return true; }
    bool reachedEndOfEvents() override { return false; }
    bool seekTime(u64) override { return true; }
    bool seekNEvents(u64) override { return true; }
    u64 getCurrentPosTimeStamp() override { return 0; }
    u64 getCurrentPosEventNum() override { return 0; }
    std::shared_ptr<std::vector<Event2D>> getNEvents(u64) override { return nullptr; }
    std::shared_ptr<std::vector<Event2D>> getNEventsGivenStartTimeStamp(u64, u64) override { return nullptr; }
    std::shared_ptr<std::vector<Event2D>> getNEventsGivenStartEvent(u64, u64) override { return nullptr; }
    std::shared_ptr<std::vector<Event2D>> getNTimeEvents(u64) override { return nullptr; }
    std::shared_ptr<std::vector<Event2D>> getNTimeEventsGivenStartTimeStamp(u64, u64) override { return nullptr; }
    std::shared_ptr<std::vector<Event2D>> getNTimeEventsGivenStartEvent(u64, u64) override { return nullptr; }
    bool extractEventData(u64, u64, std::string) override { return true; }
    bool exportEventDataToVideo(u64, u64, std::string) override { return true; }
    u32 addTriggerInCallback(std::function<void(EventTriggerIn)>) override { return 0; }
    bool removeTriggerInCallback(u32) override { return true; }
    u16 getWidth() const override { return 1; }
    u16 getHeight() const override { return 1; }
};

TEST(DvsFileReaderDefaults, FileInfoIsRefusedAndLeftUnchangedAndTheTriggerListIsEmpty)
{
    // Held through the base pointer, so getFileInfo and getTriggerList below resolve to the base
    // class's versions.
    std::unique_ptr<DvsFileReader> reader = std::make_unique<MinimalDvsReader>();
    DvsFileInfo info;
    info.serial_number = "kept";
    info.width = 640;
    info.dvs_start_timestamp = 42;
    // The default refuses, and one field of each kind (string, width, timestamp) shows the struct
    // is left as set.
    EXPECT_FALSE(reader->getFileInfo(info));
    EXPECT_EQ(info.serial_number, "kept");
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.dvs_start_timestamp, 42u);
    EXPECT_TRUE(reader->getTriggerList().empty());
}

// Counts its own destruction, to show the base destructor dispatches to it.
class TrackedApsReader : public ApsFileReader {
public:
    // `owned` is held only so its use_count reveals when this object is gone; `destroyed` points
    // at a flag the destructor sets.
    TrackedApsReader(std::shared_ptr<int> owned, bool* destroyed)
        : ApsFileReader("x.mp4"), owned_(std::move(owned)), destroyed_(destroyed) {}
    ~TrackedApsReader() override { *destroyed_ = true; }
    bool loadFile() override { return true; }
    bool seekTime(u64) override { return true; }
    bool getTimeStamps(std::vector<u64>&) override { return true; }
    bool getNextFrame(ApsFrame&) override { return true; }
    bool getNFrame(int, ApsFrame&) override { return true; }
    bool getFrameGivenTimeStamp(u64, ApsFrame&) override { return true; }
    void setSize(u16 w, u16 h)
    {
        width_ = w;
        height_ = h;
    }

private:
    std::shared_ptr<int> owned_;
    bool* destroyed_;
};

TEST(ApsFileReaderBase, StartsAtTheCombinedCameraFrameSizeUntilAReaderSetsIt)
{
    bool destroyed = false;
    TrackedApsReader reader(nullptr, &destroyed);
    // 3840 by 2160 is the base's starting size, kept until setSize writes the protected width_ and
    // height_.
    EXPECT_EQ(reader.getWidth(), 3840);
    EXPECT_EQ(reader.getHeight(), 2160);
    reader.setSize(1920, 1080);
    EXPECT_EQ(reader.getWidth(), 1920);
    EXPECT_EQ(reader.getHeight(), 1080);
}

TEST(ApsFileReaderBase, DestructionThroughTheBaseReleasesTheConcreteReader)
{
    auto resource = std::make_shared<int>(7);
    bool destroyed = false;
    std::shared_ptr<ApsFileReader> reader = std::make_shared<TrackedApsReader>(resource, &destroyed);
    std::unique_ptr<ApsFileReader> unique(new TrackedApsReader(resource, &destroyed));
    // The test's own pointer plus one per reader gives 3; each reset below should drop it by one.
    EXPECT_EQ(resource.use_count(), 3);
    unique.reset();
    // Both readers share the flag, so this shows that the unique one's destructor ran through the
    // base pointer while the shared one still lives.
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(resource.use_count(), 2);
    reader.reset();
    EXPECT_EQ(resource.use_count(), 1);
}

TEST(ReaderPlaceholders, DestroyThroughTheirInterfaces)
{
    std::unique_ptr<DvsFileReader> raw = DvsFileReader::createFileReader("r.raw");
    std::unique_ptr<ApsFileReader> video = ApsFileReader::createFileReader("v.mp4");
    // Both paths carry their factory's extension, so both give a reader; the resets then destroy
    // them through the interface pointers.
    ASSERT_TRUE(raw && video);
    raw.reset();
    video.reset();
}

} // namespace
