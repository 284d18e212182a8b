// The bookmark index of RawFileReader: building it, its side file, checking and loading it.
#include <filesystem>
#include <iostream>
#include <optional>

#include "FileReader/BookmarkFile.h"
#include "FileReader/Evt3Context.h"
#include "FileReader/SaturatingTime.h"
#include "FileReader/TempFile.h"
#include "tavrion/Decoder.h"
#include "tavrion/DecoderFactory.h"
#include "tavrion/EVT3Decoder.h"
#include "tavrion/Logger.h"
#include "tavrion/RawEventStreamFormat.h"
#include "tavrion/RawFileReader.h"

namespace fs = std::filesystem;

namespace tavrion {

BookmarkFileFacts RawFileReader::sideFileFacts() const
{
    BookmarkFileFacts facts;
    facts.fileSize = file_size_;
    facts.width = file_info_.width;
    facts.height = file_info_.height;
    facts.dataStart = data_start_;
    facts.startTime = index_start_;
    facts.chunkSize = chunk_size_;
    facts.fingerprint = fingerprint_;
    const auto* evt3 = dynamic_cast<const EVT3Decoder*>(decoder_.get());
    facts.triggerBits = evt3 && evt3->oneByteMode == 1 ? 2 : 1;
    return facts;
}

// Where the index starts: the header's time when decoding from the data start with it gives every
// event as the stream gave it, else a time taken from the data. A recording that begins mid-stream
// holds words before its first TIME_HIGH whose period is the one before that word: the decoder must
// start in that period, at or below the first event, or those words lift the time above the events
// that follow. A header start below the data (0 right after a camera start) or above its first
// events (a recording dated after its first bytes) is replaced by that time, so the timeline
// neither begins with seconds of nothing nor lies after its first events.
u64 RawFileReader::findIndexStart()
{
    const u64 header = file_info_.dvs_start_timestamp;
    if (file_size_ <= data_start_) {
        return header;
    }
    std::vector<u8> head(static_cast<size_t>(std::min<u64>(chunk_size_, file_size_ - data_start_)));
    const size_t got = readAt(data_start_, head.data(), head.size());
    std::optional<u16> high;
    bool lowBeforeHigh = false;
    for (size_t at = 0; at + 1 < got && !high; at += 2) {
        const u16 word = static_cast<u16>(head[at] | (head[at + 1] << 8));
        const u16 type = Evt3Context::typeOf(word);
        if (type == Evt3Context::TIME_HIGH) {
            high = static_cast<u16>(word & 0xFFF);
        }
        lowBeforeHigh = lowBeforeHigh || type == Evt3Context::TIME_LOW;
    }
    if (!high) {
        return header;
    }
    // The period the first TIME_HIGH opens, counted from the header's time as the decoder counts it:
    // only a drop of more than half the 12-bit range is a wrap of the 24-bit time.
    constexpr u64 kWrapPeriod = u64{1} << 24;
    constexpr u32 kHalfHighRange = 1u << 11;
    constexpr unsigned kHighShift = 12;
    constexpr u64 kPeriod = u64{1} << kHighShift;
    u64 wrapBase = header & ~(kWrapPeriod - 1);
    if (*high + kHalfHighRange < ((header >> kHighShift) & 0xFFF)) {
        wrapBase += kWrapPeriod;
    }
    const u64 opened = wrapBase + (u64{*high} << kHighShift);
    const u64 before = opened >= kPeriod ? opened - kPeriod : 0;

    // The first event's time when decoding starts in the period before; a decoder of its own, so
    // that the reader's keeps the state its index pass starts from.
    auto probe = DecoderFactory::createUniqueDecoder(RawEventStreamFormat("EVT3;height=720;width=1280"));
    std::optional<u64> firstEvent;
    probe->setEventsStreamHandleCallback([&](Event2D* first, Event2D* last) {
        if (!firstEvent && first != last) {
            firstEvent = first->timestamp;
        }
    });
    probe->resetTimestamp(before);
    probe->decode(head.data(), head.data() + got);
    const u64 limit = firstEvent.value_or(~u64{0});

    // The header's time decodes the same in that period below the first event, or in a later one
    // when no TIME_LOW comes before the first TIME_HIGH.
    const bool headerInPeriodBefore = header >= before && header < opened;
    const bool headerFromTimeHigh = header >= opened && !lowBeforeHigh;
    if (header <= limit && (headerInPeriodBefore || headerFromTimeHigh)) {
        return header;
    }
    if (limit < opened) {
        return limit;
    }
    // No event before the first TIME_HIGH: TIME_LOW words before it still need the period before,
    // without them the first event's time in the period it opens will do.
    if (lowBeforeHigh) {
        return opened > 0 ? opened - 1 : 0;
    }
    return std::min(limit, opened + kPeriod - 1);
}

u8 RawFileReader::crc8(const std::vector<u8>& data)
{
    return BookmarkFile::crc8(data.data(), data.size());
}

void RawFileReader::initBookmark()
{
    read_buffer_.resize(chunk_size_);
    clearTriggerList();
    bookmarks_.clear();
    count_index_.clear();

    // One pass: span boundaries at chunk ends, at least bookmark_period_us apart, with the events
    // and the triggers of each span.
    std::vector<EventTriggerIn> spanTriggers;
    u64 spanOffset = data_start_;
    index_start_ = findIndexStart();
    u64 spanTime = index_start_;
    u64 spanEvents = 0;
    u64 eventsBefore = 0;
    decoder_->resetTimestamp(spanTime);
    current_index_ = 0;
    auto* evt3 = dynamic_cast<EVT3Decoder*>(decoder_.get());
    const auto addSpan = [&](u64 nextTime, u64 nextOffset) {
        Bookmark mark;
        mark.filePos = spanOffset;
        mark.timestamp = spanTime;
        mark.eventNum = eventsBefore;
        mark.triggers = std::move(spanTriggers);
        bookmarks_.emplace(spanTime, std::move(mark));
        spanTriggers.clear();
        eventsBefore += spanEvents;
        spanEvents = 0;
        spanOffset = nextOffset;
        spanTime = nextTime;
    };
    u64 pos = data_start_;
    while (pos < file_size_) {
        const size_t got = readAt(pos, read_buffer_.data(), read_buffer_.size());
        if (got == 0) {
            break;
        }
        const u8* data = read_buffer_.data();
        if (evt3) {
            spanEvents += evt3->countEventsAndTriggers(data, data + got, spanTriggers);
        } else {
            spanEvents += decoder_->countEvents(data, data + got);
        }
        pos += got;
        const u64 now = decoder_->getCurrentTimestamp();
        if (now >= addSaturating(spanTime, bookmark_period_us)) {
            addSpan(now, pos);
        }
    }
    // A file that shrank while being read is indexed as far as it could be read.
    file_size_ = pos;
    // The open span is a bookmark of its own, so a recording shorter than one period still
    // has its data start indexed.
    if (spanOffset < file_size_) {
        addSpan(spanTime, file_size_);
    }

    // The closing bookmark: the last span is decoded from its bookmark, as loading checks it,
    // and ends with the time of the end of the file.
    SpanTail tail{0, index_start_};
    if (!bookmarks_.empty()) {
        tail = scanTail(bookmarks_.rbegin()->second);
    }
    Bookmark closing;
    closing.filePos = file_size_;
    closing.timestamp = bookmarks_.empty() ? tail.endTime : closingKey(bookmarks_.rbegin()->first, tail.endTime);
    closing.eventNum = bookmarks_.empty() ? 0 : bookmarks_.rbegin()->second.eventNum + tail.events;
    bookmarks_.emplace(closing.timestamp, std::move(closing));

    rebuildCountIndex();
    refillTriggerList();
    writeSideFile();
}

void RawFileReader::rebuildCountIndex()
{
    count_index_.clear();
    bookmark_offsets_.clear();
    bookmark_contexts_.clear();
    for (const auto& [key, mark] : bookmarks_) {
        count_index_.emplace(mark.eventNum, key);
        bookmark_offsets_.push_back(mark.filePos);
    }
}

bool RawFileReader::serializeBookmarkMap(const std::map<u64, Bookmark>& bookmarks, const std::string& sidePath)
{
    std::ofstream out(sidePath, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Failed to open file for writing");
        return false;
    }
    const std::string text = BookmarkFile::textPart(BOOKMARK_VERSION, sideFileFacts());
    const std::vector<u8> entries = BookmarkFile::encodeEntries(bookmarks);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.put('\0');
    out.write(reinterpret_cast<const char*>(entries.data()), static_cast<std::streamsize>(entries.size()));
    out.close();
    if (out.fail()) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Failed to open file for writing");
        return false;
    }
    return true;
}

void RawFileReader::writeSideFile()
{
    TempFile temp(side_path_);
    if (!temp.valid()) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Failed to open file for writing");
        return;
    }
    if (!serializeBookmarkMap(bookmarks_, temp.path())) {
        return;
    }
    // The check byte covers what was written, read back.
    std::vector<u8> content;
    {
        std::ifstream in(temp.path(), std::ios::binary);
        if (!in.is_open()) {
            Logger::Instance().log_(Error, __FILE__, __LINE__, "Failed to open file");
            return;
        }
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::ofstream out(temp.path(), std::ios::binary | std::ios::app);
    out.put(static_cast<char>(crc8(content)));
    out.close();
    if (out.fail() || !temp.commit()) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Failed to open file for writing");
    }
}

bool RawFileReader::sideFileIsFresh(const std::string& sidePath)
{
    std::error_code sideError;
    std::error_code recordingError;
    const auto sideTime = fs::last_write_time(sidePath, sideError);
    const auto recordingTime = fs::last_write_time(path_, recordingError);
    return !sideError && !recordingError && sideTime >= recordingTime;
}

bool RawFileReader::checkBookmarksFromFile(const std::string& sidePath)
{
    std::ifstream in(sidePath, std::ios::binary);
    in.seekg(0, std::ios::end);
    const auto end = in.tellg();
    if (!in.is_open() || end < 0) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Error opening file for reading!");
        return false;
    }
    const u64 size = static_cast<u64>(end);
    if (size > BookmarkFile::maxFileSize) {
        Logger::Instance().log_(Warn, __FILE__, __LINE__, "The tmp file is too large!");
        return false;
    }
    if (size == 0) {
        Logger::Instance().log_(Warn, __FILE__, __LINE__, "The file content is insufficient to perform CRC validation!");
        return false;
    }
    in.seekg(0, std::ios::beg);
    std::vector<char> block(65536);
    u8 crc = 0;
    for (u64 left = size - 1; left > 0;) {
        const auto want = static_cast<std::streamsize>(std::min<u64>(left, block.size()));
        in.read(block.data(), want);
        if (in.gcount() != want) {
            break;
        }
        crc = BookmarkFile::crc8(reinterpret_cast<const u8*>(block.data()), static_cast<size_t>(want), crc);
        left -= static_cast<u64>(want);
    }
    char stored = 0;
    if (!in.get(stored) || static_cast<u8>(stored) != crc) {
        Logger::Instance().log_(Warn, __FILE__, __LINE__, "The file has changed");
        return false;
    }

    std::ifstream text(sidePath, std::ios::binary);
    if (!text.is_open()) {
        Logger::Instance().log_(Warn, __FILE__, __LINE__, "Error opening file for mark file reading!!");
        std::cerr << std::endl;
        return false;
    }
    const auto fields = BookmarkFile::readTextPart(text);
    const auto number = [&fields](const char* key) -> u64 {
        const auto it = fields.find(key);
        return it != fields.end() && it->second.number ? *it->second.number : 0;
    };
    const auto version = fields.find("version");
    if (version == fields.end()) {
        Logger::Instance().log_(Warn, __FILE__, __LINE__, "Bookmark file has no version information, need to regenerate");
        return false;
    }
    if (version->second.text != BOOKMARK_VERSION) {
        Logger::Instance().log_(Warn, __FILE__, __LINE__, "Bookmark file version mismatch: expected %s, got %s",
                                BOOKMARK_VERSION.c_str(), version->second.text.c_str());
        return false;
    }
    if (number("max_byte") != file_size_) {
        Logger::Instance().log_(Warn, __FILE__, __LINE__, "The file has changed");
        return false;
    }
    if (number("sensor_width") != file_info_.width || number("sensor_height") != file_info_.height) {
        Logger::Instance().log_(Warn, __FILE__, __LINE__, "The sensor resolution has been changed ");
        return false;
    }
    // Triggers read in another encoding: a combined recording first indexed when its syncs were
    // read in one bit lists them as falling edges.
    const auto bits = fields.find("trigger_bits");
    const u64 triggerBits = bits == fields.end() ? 1 : bits->second.number.value_or(0);
    if (triggerBits != sideFileFacts().triggerBits) {
        Logger::Instance().log_(Warn, __FILE__, __LINE__, "Bookmark file holds triggers read in another encoding");
        return false;
    }
    // An index of another recording of the same size (one replaced by an edited copy, whatever the
    // file times say), or one written before side files carried the fingerprint, is rebuilt.
    const auto fingerprint = fields.find("fingerprint");
    if (fingerprint_.empty() || fingerprint == fields.end() || fingerprint->second.text != fingerprint_) {
        Logger::Instance().log_(Warn, __FILE__, __LINE__, "The file has changed");
        return false;
    }
    // An index older than its recording describes a recording that was since replaced.
    if (!sideFileIsFresh(sidePath)) {
        Logger::Instance().log_(Warn, __FILE__, __LINE__, "The file has changed");
        return false;
    }
    return true;
}

bool RawFileReader::loadBookmarksFromFile(const std::string& sidePath)
{
    // A side file whose first bookmark has another time was built by another rule: it is rebuilt.
    index_start_ = findIndexStart();
    std::ifstream in(sidePath, std::ios::binary);
    if (!in.is_open()) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Error opening file for reading!");
        return false;
    }
    in.seekg(0, std::ios::end);
    const auto end = in.tellg();
    in.seekg(0, std::ios::beg);
    BookmarkFile::readTextPart(in);
    const auto entriesStart = in.tellg();
    if (!in || end < 0 || entriesStart < 0 || entriesStart >= end) {
        return false;
    }
    // Everything between the separator and the check byte.
    const u64 entryBytes = static_cast<u64>(end - entriesStart) - 1;
    std::map<u64, Bookmark> marks;
    if (!BookmarkFile::readEntries(in, entryBytes, sideFileFacts(), marks) || !tailMatches(marks)) {
        return false;
    }
    bookmarks_ = std::move(marks);
    rebuildCountIndex();
    refillTriggerList();
    return true;
}

bool RawFileReader::tailMatches(const std::map<u64, Bookmark>& bookmarks)
{
    if (bookmarks.size() < 2) {
        return true; // an empty data part: the entries alone say everything
    }
    const Bookmark& closing = bookmarks.rbegin()->second;
    const Bookmark& last = std::next(bookmarks.rbegin())->second;
    const SpanTail tail = scanTail(last);
    return closing.timestamp == closingKey(last.timestamp, tail.endTime) &&
           closing.eventNum == last.eventNum + tail.events;
}

} // namespace tavrion
