#pragma once

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tavrion/DvsFileReader.h"
#include "tavrion/tavriondriver_export.h"

namespace tavrion {

class Decoder;
class DataToVideoConverter;
class Evt3Context;
struct BookmarkFileFacts;

// The reader of raw recordings: a text header, then EVT 3.0 words. A bookmark index, kept in a
// side file beside the recording, maps event time and event count to byte offsets so that seeks
// start close to their target.
//
// One thread reads at a time (reads, seeks and cuts share the position and the event vectors);
// the trigger list and the callback table may be used from other threads meanwhile.
class TAVRION_DRIVER_EXPORT RawFileReader : public DvsFileReader {
public:
    // One point of the index: the events before `filePos` number `eventNum`, and the time there
    // is `timestamp`. `triggers` are the trigger events of the span up to the next bookmark.
    struct Bookmark {
        u64 filePos = 0;
        u8 reserved = 0;
        u64 timestamp = 0;
        u64 eventNum = 0; // 64-bit here; the side file keeps the low 32 bits
        std::vector<EventTriggerIn> triggers;

        bool operator==(const Bookmark& other) const;
    };

    static const u64 bookmark_period_us;
    static const std::string BOOKMARK_VERSION;

    explicit RawFileReader(std::string path);
    ~RawFileReader() override;

    bool loadFile() override;
    bool getStartTimeStamp(u64& t) override;
    bool getEndTimeStamp(u64& t) override;
    bool getMaxEvents(u64& n) override;
    bool reachedEndOfEvents() override;
    bool seekTime(u64 t) override;
    bool seekNEvents(u64 n) override;
    u64 getCurrentPosTimeStamp() override;
    u64 getCurrentPosEventNum() override;
    std::shared_ptr<std::vector<Event2D>> getNEvents(u64 n) override;
    std::shared_ptr<std::vector<Event2D>> getNEventsGivenStartTimeStamp(u64 t, u64 n) override;
    std::shared_ptr<std::vector<Event2D>> getNEventsGivenStartEvent(u64 index, u64 n) override;
    std::shared_ptr<std::vector<Event2D>> getNTimeEvents(u64 dt) override;
    std::shared_ptr<std::vector<Event2D>> getNTimeEventsGivenStartTimeStamp(u64 t, u64 dt) override;
    std::shared_ptr<std::vector<Event2D>> getNTimeEventsGivenStartEvent(u64 index, u64 dt) override;
    bool extractEventData(u64 t0, u64 t1, std::string path) override;
    bool exportEventDataToVideo(u64 t0, u64 t1, std::string path) override;
    u32 addTriggerInCallback(std::function<void(EventTriggerIn)> cb) override;
    bool removeTriggerInCallback(u32 id) override;
    u16 getWidth() const override;
    u16 getHeight() const override;
    bool getFileInfo(DvsFileInfo& info) override;
    std::vector<EventTriggerIn> getTriggerList() override;

    const std::map<u64, Bookmark>& getAllBookmarks() const;
    std::vector<EventTriggerIn> getTriggerListForBookmark(u64 key);
    void clearTriggerList();

    // The side file of a recording path: the last ".raw" of the file name becomes ".trmark.tmp";
    // a name without ".raw" gets ".trmark.tmp" appended.
    static std::string sideFilePath(const std::string& path);

private:
    // Where a seek lands: the stream offset, the decoder time there and the events before it.
    struct Target {
        u64 offset = 0;
        u64 time = 0;
        u64 eventNum = 0;
    };
    // The outcome of decoding one span up to the end of the file.
    struct SpanTail {
        u64 events = 0;
        u64 endTime = 0;
    };

    bool readHeader();
    void initBookmark();
    bool checkBookmarksFromFile(const std::string& sidePath);
    bool loadBookmarksFromFile(const std::string& sidePath);
    bool serializeBookmarkMap(const std::map<u64, Bookmark>& bookmarks, const std::string& sidePath);
    u8 crc8(const std::vector<u8>& data);
    bool getRawFileBookmark(u64 t, Bookmark& out);
    bool getRawFileBookmarkByNEvents(u64 n, Bookmark& out);

    BookmarkFileFacts sideFileFacts() const;
    u64 findIndexStart();
    void writeSideFile();
    void rebuildCountIndex();
    void refillTriggerList();
    bool sideFileIsFresh(const std::string& sidePath);
    bool tailMatches(const std::map<u64, Bookmark>& bookmarks);
    u64 closingKey(u64 previousKey, u64 endTime) const;

    // Stream and decoder work; the caller holds the read mutex.
    size_t readAt(u64 offset, u8* into, size_t bytes);
    size_t readNext(size_t bytes);
    u64 countRange(u64 from, u64 to);
    SpanTail scanTail(const Bookmark& from);
    Evt3Context contextAt(u64 offset, bool withTime);
    Evt3Context scanBack(u64 offset, u64 floor, bool withTime);
    Evt3Context contextAtBookmark(size_t index);
    void positionAt(u64 offset, u64 time);
    bool findTimeTarget(const Bookmark& from, u64 t, Target& target);
    bool findCountTarget(const Bookmark& from, u64 n, Target& target, u64& skip);
    // Counts from `from` chunk by chunk, then word by word inside the chunk where `reached` first holds
    // (it sees the events before and within the span just counted, with the decoder's time after it).
    bool scanToTarget(const Bookmark& from, Target& target,
                      const std::function<bool(u64 eventsBefore, u64 eventsIn)>& reached);
    bool readChunks(const std::function<bool()>& complete);
    bool anchorIsDirect(const Bookmark& bookmark) const;
    std::vector<u8> cutContextWords(u64 start, u64 t0);
    bool writeCut(u64 t0, u64 start, u64 end, const std::string& path);

    // The event vectors.
    size_t carryOverSize() const;
    void moveCarryOver(size_t count);
    void splitScratch(size_t take);
    void clearEvents();
    std::shared_ptr<std::vector<Event2D>> emptyResult();

    void handleTrigger(const EventTriggerIn& trigger);

    std::unique_ptr<Decoder> decoder_;
    std::string path_;
    std::string side_path_;
    std::ifstream input_;
    std::mutex read_mutex_;
    u64 chunk_size_ = 131072;
    std::vector<u8> read_buffer_;
    std::vector<u8> back_buffer_; // words before an offset, for its address context
    std::shared_ptr<std::vector<Event2D>> scratch_;
    std::shared_ptr<std::vector<Event2D>> carry_over_;
    size_t carry_head_ = 0; // events before this index of the carry-over were handed out
    std::shared_ptr<std::vector<Event2D>> output_;
    u64 current_index_ = 0;
    u64 current_time_ = 0;
    u64 start_time_ = 0;
    u64 end_time_ = 0;
    u64 event_total_ = 0;
    DvsFileInfo file_info_;
    u64 file_size_ = 0;
    u64 data_start_ = 0;
    std::string fingerprint_; // of the recording as loaded; its side file must carry the same
    u64 index_start_ = 0; // the time of the first bookmark, at the data start
    u64 stream_pos_ = 0; // where the next read of the input begins
    bool loaded_ = false;
    std::map<u32, std::function<void(EventTriggerIn)>> trigger_callbacks_;
    u32 next_callback_id_ = 0;
    std::mutex callback_mutex_;
    std::vector<EventTriggerIn> trigger_list_;
    std::mutex trigger_list_mutex_;
    std::shared_ptr<DataToVideoConverter> video_converter_;
    int export_frame_rate_ = 30;
    std::map<u64, Bookmark> bookmarks_;
    std::map<u64, u64> count_index_;
    std::vector<u64> bookmark_offsets_; // the bookmarks' offsets, ascending
    std::vector<Evt3Context> bookmark_contexts_; // the word state at the first bookmarks, worked out on demand
};

} // namespace tavrion
