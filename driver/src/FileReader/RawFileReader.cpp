/*
 * Reads EVT 3.0 raw recordings by time or by event count. loadFile checks the header, fingerprints
 * the stream, and either reloads bookmarks from a side file or calls initBookmark, then positions
 * the decoder at the data start. Bookmarks are keyed by time and hold file offsets, event counts
 * and triggers. A seek starts at the nearest bookmark, counts events forward to the target word,
 * and uses Evt3Context to restore the row and vector state before decoding. Reads decode whole
 * chunks into scratch_, return the requested events in output_, and keep the rest in carry_over_
 * from carry_head_. read_mutex_ guards the stream; two other mutexes guard the triggers.
 */
#include "tavrion/RawFileReader.h"

#include <algorithm>
#include <cinttypes>
#include <filesystem>
#include <limits>

#include "FileReader/BookmarkFile.h"
#include "FileReader/Evt3Context.h"
#include "FileReader/SaturatingTime.h"
#include "FileReader/TempFile.h"
#include "tavrion/BinarySearchTimestamp.h"
#include "tavrion/Decoder.h"
#include "tavrion/DecoderFactory.h"
#include "tavrion/DvsFileHeader.h"
#include "tavrion/EVT3Decoder.h"
#include "tavrion/EventVideoExporter.h"
#include "tavrion/Logger.h"
#include "tavrion/RawEventStreamFormat.h"

namespace fs = std::filesystem;

namespace tavrion {

namespace {

constexpr u16 maxSensorSize = 2048; // what the 11-bit EVT 3.0 addresses reach

// Lists match when they have the same length and each pair agrees on id, polarity and timestamp;
// no other field is compared.
bool sameTriggers(const std::vector<EventTriggerIn>& a, const std::vector<EventTriggerIn>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const EventTriggerIn& x, const EventTriggerIn& y) {
        return x.id == y.id && x.polarity == y.polarity && x.timestamp == y.timestamp;
    });
}

} // namespace

const u64 RawFileReader::bookmark_period_us = 2000;
const std::string RawFileReader::BOOKMARK_VERSION = "1.0.0";

// Every field counts, the trigger lists included, so two bookmarks that differ only in one trigger
// are unequal.
bool RawFileReader::Bookmark::operator==(const Bookmark& other) const
{
    return filePos == other.filePos && reserved == other.reserved && timestamp == other.timestamp &&
           eventNum == other.eventNum && sameTriggers(triggers, other.triggers);
}

// The decoder and file info start at 1280x720 until readHeader replaces them. output_ is the very
// vector that reads return, so the next read clears and refills a caller's earlier result.
RawFileReader::RawFileReader(std::string path)
    : decoder_(DecoderFactory::createUniqueDecoder(RawEventStreamFormat("EVT3;height=720;width=1280"))),
      path_(std::move(path)),
      scratch_(std::make_shared<std::vector<Event2D>>()),
      carry_over_(std::make_shared<std::vector<Event2D>>()),
      output_(std::make_shared<std::vector<Event2D>>())
{
    file_info_.width = 1280;
    file_info_.height = 720;
}

RawFileReader::~RawFileReader() = default;

// Only a ".raw" inside the file name itself is replaced. "rec.raw" gives "rec.trmark.tmp",
// "rec.raw.bak" gives "rec.trmark.tmp.bak", and "/a.raw/b" has none in its name, so it gives
// "/a.raw/b.trmark.tmp".
std::string RawFileReader::sideFilePath(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const auto raw = path.rfind(".raw");
    if (raw != std::string::npos && raw >= nameStart) {
        return path.substr(0, raw) + ".trmark.tmp" + path.substr(raw + 4);
    }
    return path + ".trmark.tmp";
}

// ---------------------------------------------------------------------------------------------
// Loading

bool RawFileReader::loadFile()
{
    // The whole load runs under the read lock, and loaded_ stays false on every early return.
    std::lock_guard<std::mutex> lock(read_mutex_);
    loaded_ = false;
    side_path_ = sideFilePath(path_);
    if (input_.is_open()) {
        input_.close();
    }
    input_.clear();
    if (!decoder_) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "No EVT 3.0 decoder is available.");
        return false;
    }
    std::error_code ec;
    if (!fs::is_regular_file(path_, ec)) {
        return false;
    }
    input_.open(path_, std::ios::binary);
    if (!input_.is_open()) {
        return false;
    }
    // The size is taken by seeking to the end, then the stream goes back to the start for the
    // header.
    input_.seekg(0, std::ios::end);
    const auto size = input_.tellg();
    input_.seekg(0, std::ios::beg);
    if (size < 0 || !input_) {
        return false;
    }
    file_size_ = static_cast<u64>(size);
    if (!readHeader()) {
        return false;
    }
    const auto dataStart = input_.tellg();
    if (dataStart < 0) {
        return false;
    }
    // A header that ends past the file's size leaves the data start at the file's end, so the data
    // is empty.
    data_start_ = std::min(static_cast<u64>(dataStart), file_size_);
    stream_pos_ = data_start_;
    fingerprint_ = BookmarkFile::fingerprint(input_, data_start_, file_size_);
    Logger::Instance().log_(Info, __FILE__, __LINE__, "Loading raw file...");

    // Each event the decoder reports lands in scratch_, which every read path later drains into
    // output_ or carry_over_.
    read_buffer_.assign(chunk_size_, 0);
    scratch_->clear();
    carry_over_->clear();
    carry_head_ = 0;
    output_->clear();
    decoder_->setEventsStreamHandleCallback(
        [this](Event2D* first, Event2D* last) { scratch_->insert(scratch_->end(), first, last); });

    // The side file is used only when it exists, passes its check and loads. Otherwise the
    // bookmarks are rebuilt, with a warning only if a side file was there.
    const bool sideExists = fs::exists(side_path_, ec) && !ec;
    if (!(sideExists && checkBookmarksFromFile(side_path_) && loadBookmarksFromFile(side_path_))) {
        if (sideExists) {
            Logger::Instance().log_(Warn, __FILE__, __LINE__, "Bookmark file check failed, re-initialize bookmarks.");
        }
        initBookmark();
    }
    // Events left from building or loading the bookmarks are not handed out.
    scratch_->clear();

    if (bookmarks_.empty()) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Loading raw file failed. There is no data in the file.");
        return false;
    }
    // The last bookmark's event count is the total, so its key closes the time range.
    start_time_ = bookmarks_.begin()->first;
    end_time_ = bookmarks_.rbegin()->first;
    event_total_ = bookmarks_.rbegin()->second.eventNum;
    current_index_ = 0;
    current_time_ = start_time_;
    positionAt(data_start_, start_time_);
    loaded_ = true;
    Logger::Instance().log_(Info, __FILE__, __LINE__, "Loading raw file succeeded.");
    // Installed only once the bookmarks are in place; from here on, each trigger the decoder
    // reports reaches every registered callback.
    decoder_->setTriggerInCallback([this](EventTriggerIn trigger) { handleTrigger(trigger); });
    return true;
}

bool RawFileReader::readHeader()
{
    // The defaults hold for any field the header leaves unset.
    DvsFileInfo info;
    info.width = 1280;
    info.height = 720;
    // A header that is refused and one that throws both fail the load.
    try {
        if (!readDvsFileHeader(input_, info)) {
            Logger::Instance().log_(Error, __FILE__, __LINE__, "The header of %s was rejected.", path_.c_str());
            return false;
        }
    } catch (const std::exception& e) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "The header of %s cannot be read: %s", path_.c_str(), e.what());
        return false;
    }
    if (info.width < 1 || info.width > maxSensorSize || info.height < 1 || info.height > maxSensorSize) {
        Logger::Instance().log_(Error, __FILE__, __LINE__,
                                "The header of %s gives the sensor size %ux%u; width and height must lie in 1..%u.",
                                path_.c_str(), unsigned{info.width}, unsigned{info.height}, unsigned{maxSensorSize});
        return false;
    }
    // Header parsing may leave error flags set, and tellg in loadFile needs them cleared.
    input_.clear();
    file_info_ = info;
    // A combined recording carries the camera's trigger edges in two bits: its syncs are value 2,
    // which the one-bit reading took for falling edges.
    if (auto* evt3 = dynamic_cast<EVT3Decoder*>(decoder_.get())) {
        // A header with a nonzero APS start time marks a combined recording.
        evt3->oneByteMode = info.aps_start_timestamp != 0 ? 1 : 0;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Stream helpers (the read mutex is held)

size_t RawFileReader::readAt(u64 offset, u8* into, size_t bytes)
{
    // Returns the bytes actually read, which may be fewer than asked, and 0 at or past the end.
    // The stream's flags are cleared before and after, so a short or failed read never blocks the
    // next one.
    if (offset >= file_size_) {
        return 0;
    }
    bytes = static_cast<size_t>(std::min<u64>(bytes, file_size_ - offset));
    input_.clear();
    input_.seekg(static_cast<std::streamoff>(offset));
    if (!input_) {
        input_.clear();
        return 0;
    }
    input_.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(bytes));
    const auto got = input_.gcount();
    input_.clear();
    return got > 0 ? static_cast<size_t>(got) : 0;
}

size_t RawFileReader::readNext(size_t bytes)
{
    // Never reads more than the buffer holds; stream_pos_ moves by what was read, not by what was
    // asked.
    const size_t got = readAt(stream_pos_, read_buffer_.data(), std::min(bytes, read_buffer_.size()));
    stream_pos_ += got;
    return got;
}

// Example: bookmark offsets {100, 500, 900} and offset 700 give upper_bound at 900, so index 1 and
// floor 500. Offset 50 gives index 0 and floor 50, so nothing is scanned and the whole state comes
// from the first bookmark.
Evt3Context RawFileReader::contextAt(u64 offset, bool withTime)
{
    // Walk back to the bookmark at or before the offset; what is still open there comes from
    // that bookmark's state, which is worked out once per bookmark.
    const auto anchor = std::upper_bound(bookmark_offsets_.begin(), bookmark_offsets_.end(), offset);
    const size_t index = anchor == bookmark_offsets_.begin() ? 0 : static_cast<size_t>(anchor - bookmark_offsets_.begin()) - 1;
    // Taking the minimum keeps the floor at or below the offset for offsets before the first
    // bookmark.
    const u64 floor = bookmark_offsets_.empty() ? data_start_ : std::min(bookmark_offsets_[index], offset);
    Evt3Context context = scanBack(offset, floor, withTime);
    // Only the fields the scan left open are filled; the fields it found win.
    if (!(withTime ? context.complete() : context.addressComplete())) {
        context.completeWith(bookmark_offsets_.empty() ? Evt3Context::atStreamStart() : contextAtBookmark(index));
    }
    return context;
}

Evt3Context RawFileReader::scanBack(u64 offset, u64 floor, bool withTime)
{
    Evt3Context context;
    // Words begin at even distances from the data start.
    u64 end = offset - ((offset - data_start_) & 1);
    // The first step back is a small block; if the state is still open, later steps take
    // chunk_size_ bytes.
    u64 block = 4096;
    while (end > floor) {
        const u64 begin = end - std::min(block, end - floor);
        back_buffer_.resize(static_cast<size_t>(end - begin));
        // A short read ends the walk, and contextAt fills whatever is still open.
        if (readAt(begin, back_buffer_.data(), back_buffer_.size()) != back_buffer_.size()) {
            break;
        }
        // Words are taken from the block's end towards its start, little-endian, nearest the
        // offset first.
        for (size_t i = back_buffer_.size(); i >= 2; i -= 2) {
            context.takeWordBackward(static_cast<u16>(back_buffer_[i - 2] | (back_buffer_[i - 1] << 8)));
            if (withTime ? context.complete() : context.addressComplete()) {
                return context;
            }
        }
        end = begin;
        block = chunk_size_;
    }
    return context;
}

Evt3Context RawFileReader::contextAtBookmark(size_t index)
{
    // bookmark_contexts_[i] is the state at bookmark_offsets_[i]. It is filled in order and only
    // as far as asked, so later calls reuse every span already walked.
    if (bookmark_contexts_.empty()) {
        bookmark_contexts_.push_back(Evt3Context::atStreamStart()); // the first bookmark is the data start
    }
    // Walk forward from the last bookmark whose state is known, a chunk at a time.
    back_buffer_.resize(static_cast<size_t>(chunk_size_));
    // Each pass decodes the span up to the next bookmark forward from the previous state and
    // stores one state.
    while (bookmark_contexts_.size() <= index) {
        const size_t from = bookmark_contexts_.size() - 1;
        Evt3Context context = bookmark_contexts_.back();
        const u64 to = bookmark_offsets_[from + 1];
        for (u64 pos = bookmark_offsets_[from]; pos < to;) {
            const size_t got = readAt(pos, back_buffer_.data(), std::min<size_t>(back_buffer_.size(), static_cast<size_t>(to - pos)));
            // A read of fewer than two bytes stops the span, and the state reached so far is
            // stored for that bookmark.
            if (got < 2) {
                break;
            }
            for (size_t i = 0; i + 1 < got; i += 2) {
                context.takeWordForward(static_cast<u16>(back_buffer_[i] | (back_buffer_[i + 1] << 8)));
            }
            // A trailing odd byte is not consumed, so it is read again as the first byte of the
            // next read.
            pos += got - (got & 1);
        }
        bookmark_contexts_.push_back(context);
    }
    // back_buffer_ is shared with scanBack; contextAt calls this only after scanBack has finished
    // with it.
    return bookmark_contexts_[index];
}

// Order matters: the time is reset first, then the address words set the row and base, and
// whatever events those words produced are dropped so that they are never handed out.
void RawFileReader::positionAt(u64 offset, u64 time)
{
    stream_pos_ = offset;
    // The words replayed carry no time, so the time given here is what the decoder continues from.
    decoder_->resetTimestamp(time);
    // The decoder must hold the row and vector base in effect at the offset, as one pass would.
    const std::vector<u8> words = contextAt(offset, false).addressWords();
    decoder_->decode(words.data(), words.data() + words.size());
    scratch_->clear();
}

// The decoder's time moves with the words counted, and scanTail reads it afterwards. A read of 0
// bytes ends the count early.
u64 RawFileReader::countRange(u64 from, u64 to)
{
    u64 events = 0;
    for (u64 pos = from; pos < to;) {
        const size_t got = readAt(pos, read_buffer_.data(), static_cast<size_t>(std::min<u64>(chunk_size_, to - pos)));
        if (got == 0) {
            break;
        }
        events += decoder_->countEvents(read_buffer_.data(), read_buffer_.data() + got);
        pos += got;
    }
    return events;
}

// Counts every event from the bookmark to the file's end and notes the time the decoder reaches
// there.
RawFileReader::SpanTail RawFileReader::scanTail(const Bookmark& from)
{
    decoder_->resetTimestamp(from.timestamp);
    SpanTail tail;
    tail.events = countRange(from.filePos, file_size_);
    tail.endTime = decoder_->getCurrentTimestamp();
    return tail;
}

// Keeps keys strictly increasing: previous key 5000 with end time 6000 gives 6000, and with end
// time 5000 gives 5001.
u64 RawFileReader::closingKey(u64 previousKey, u64 endTime) const
{
    return endTime > previousKey ? endTime : addSaturating(previousKey, 1);
}

// Chunks are decoded whole, and the predicate moves scratch_ into output_ and carry_over_. True
// when the predicate is satisfied; at the file's end, true only if anything was gathered.
bool RawFileReader::readChunks(const std::function<bool()>& complete)
{
    while (stream_pos_ < file_size_) {
        const size_t got = readNext(chunk_size_);
        if (got == 0) {
            break; // the file shrank or cannot be read: end early
        }
        decoder_->decode(read_buffer_.data(), read_buffer_.data() + got);
        if (complete()) {
            return true;
        }
    }
    return !output_->empty();
}

// ---------------------------------------------------------------------------------------------
// Position and reads

bool RawFileReader::getStartTimeStamp(u64& t)
{
    if (!loaded_) {
        return false;
    }
    t = start_time_;
    return true;
}

bool RawFileReader::getEndTimeStamp(u64& t)
{
    if (!loaded_) {
        return false;
    }
    t = end_time_;
    return true;
}

bool RawFileReader::getMaxEvents(u64& n)
{
    if (!loaded_) {
        return false;
    }
    n = event_total_;
    return true;
}

bool RawFileReader::reachedEndOfEvents()
{
    // Also true before any load.
    return !loaded_ || end_time_ < current_time_;
}

u64 RawFileReader::getCurrentPosTimeStamp()
{
    return current_time_;
}

u64 RawFileReader::getCurrentPosEventNum()
{
    return current_index_;
}

// Events before carry_head_ have been handed out already; skipping the front this way avoids
// erasing it on every read.
size_t RawFileReader::carryOverSize() const
{
    return carry_over_->size() - carry_head_;
}

// count must not exceed carryOverSize(). Once everything is taken, the vector is cleared and the
// head is reset.
void RawFileReader::moveCarryOver(size_t count)
{
    const auto first = carry_over_->begin() + static_cast<std::ptrdiff_t>(carry_head_);
    output_->insert(output_->end(), first, first + static_cast<std::ptrdiff_t>(count));
    carry_head_ += count;
    if (carry_head_ == carry_over_->size()) {
        carry_over_->clear();
        carry_head_ = 0;
    }
}

// The callers drain the carry-over first, because assign replaces whatever is left in it. Taking
// everything into an empty output swaps buffers instead of copying.
void RawFileReader::splitScratch(size_t take)
{
    // Events from `take` on wait for the next read; the scratch is empty afterwards.
    const auto split = scratch_->cbegin() + static_cast<std::ptrdiff_t>(take);
    carry_over_->assign(split, scratch_->cend());
    carry_head_ = 0;
    if (output_->empty() && take == scratch_->size()) {
        output_->swap(*scratch_);
    } else {
        output_->insert(output_->end(), scratch_->cbegin(), split);
    }
    scratch_->clear();
}

std::shared_ptr<std::vector<Event2D>> RawFileReader::emptyResult()
{
    return std::make_shared<std::vector<Event2D>>();
}

// Example: with a total of 1000, index 990 and n 50, only 10 events are read.
std::shared_ptr<std::vector<Event2D>> RawFileReader::getNEvents(u64 n)
{
    if (!loaded_) {
        return emptyResult();
    }
    const u64 left = event_total_ > current_index_ ? event_total_ - current_index_ : 0;
    if (n > left) {
        Logger::Instance().log_(Warn, __FILE__, __LINE__, "Requested number of events exceeds total number of events.");
        n = left;
    }
    std::lock_guard<std::mutex> lock(read_mutex_);
    output_->clear();
    // Asking for nothing returns the cleared output and leaves the position as it is.
    if (n == 0) {
        return output_;
    }
    const size_t carried = carryOverSize();
    // When the carry-over covers exactly n, the else branch still decodes one chunk, and
    // splitScratch(0) moves all of it into the carry-over.
    if (carried > n) {
        moveCarryOver(static_cast<size_t>(n));
    } else {
        moveCarryOver(carried);
        // Example: n 100, 30 in hand and 200 decoded gives 70 taken and 130 carried over. A chunk
        // that falls short goes into output_ whole.
        const bool complete = readChunks([this, n] {
            const u64 have = output_->size();
            if (have + scratch_->size() < n) {
                splitScratch(scratch_->size());
                return false;
            }
            splitScratch(static_cast<size_t>(n - have));
            return true;
        });
        // Here the output is empty, so the position has nothing to advance by.
        if (!complete) {
            return output_;
        }
    }
    if (!output_->empty()) {
        // The next window by time starts just after the last event handed out.
        current_time_ = addSaturating(output_->back().timestamp, 1);
    }
    current_index_ += output_->size();
    return output_;
}

// The window is [current_time_, current_time_ + dt); events split off at the limit by
// binarySearchTimestamp stay for the next read.
std::shared_ptr<std::vector<Event2D>> RawFileReader::getNTimeEvents(u64 dt)
{
    if (!loaded_) {
        return emptyResult();
    }
    u64 limit = addSaturating(current_time_, dt);
    // The window lies wholly before the data: the time still moves to the limit and the index
    // returns to 0.
    if (limit < start_time_) {
        Logger::Instance().log_(Warn, __FILE__, __LINE__, "Requested interval is before start timestamp.");
        current_time_ = limit;
        current_index_ = 0;
        return emptyResult();
    }
    if (end_time_ < current_time_) {
        Logger::Instance().log_(Warn, __FILE__, __LINE__, "Current read pos exceeds end timestamp.");
        current_index_ = event_total_;
        return emptyResult();
    }
    if (end_time_ < limit) {
        Logger::Instance().log_(Warn, __FILE__, __LINE__, "Requested interval exceeds end timestamp.");
        limit = addSaturating(end_time_, 1); // events at the end time itself belong to the window
    }
    // The time moves by the full dt, even when the limit was clamped to the end.
    current_time_ = addSaturating(current_time_, dt);

    std::lock_guard<std::mutex> lock(read_mutex_);
    output_->clear();
    const size_t carried = carryOverSize();
    if (carried > 0) {
        // The window ends inside the carry-over, so no chunk needs to be read.
        if (carry_over_->back().timestamp >= limit) {
            const Event2D* first = carry_over_->data() + carry_head_;
            const Event2D* split = binarySearchTimestamp(first, carry_over_->data() + carry_over_->size(), limit);
            moveCarryOver(static_cast<size_t>(split - first));
            current_index_ += output_->size();
            return output_;
        }
        moveCarryOver(carried);
    }
    const bool complete = readChunks([this, limit] {
        // A chunk that decoded to no events keeps the read going.
        if (scratch_->empty()) {
            return false;
        }
        if (scratch_->back().timestamp >= limit) {
            const Event2D* split = binarySearchTimestamp(scratch_->data(), scratch_->data() + scratch_->size(), limit);
            splitScratch(static_cast<size_t>(split - scratch_->data()));
            return true;
        }
        splitScratch(scratch_->size());
        return false;
    });
    if (complete) {
        current_index_ += output_->size();
    }
    return output_;
}

// Each combined call seeks first and reads only when the seek succeeds; a failed seek returns a
// fresh empty vector, not output_.
std::shared_ptr<std::vector<Event2D>> RawFileReader::getNEventsGivenStartTimeStamp(u64 t, u64 n)
{
    return seekTime(t) ? getNEvents(n) : emptyResult();
}

std::shared_ptr<std::vector<Event2D>> RawFileReader::getNEventsGivenStartEvent(u64 index, u64 n)
{
    return seekNEvents(index) ? getNEvents(n) : emptyResult();
}

std::shared_ptr<std::vector<Event2D>> RawFileReader::getNTimeEventsGivenStartTimeStamp(u64 t, u64 dt)
{
    return seekTime(t) ? getNTimeEvents(dt) : emptyResult();
}

std::shared_ptr<std::vector<Event2D>> RawFileReader::getNTimeEventsGivenStartEvent(u64 index, u64 dt)
{
    return seekNEvents(index) ? getNTimeEvents(dt) : emptyResult();
}

// ---------------------------------------------------------------------------------------------
// Seeking

bool RawFileReader::anchorIsDirect(const Bookmark& bookmark) const
{
    // Only the first bookmark stands where no event of its time lies before it: the closing one is
    // keyed with the time of the last events, which lie before it.
    return bookmark.filePos == data_start_;
}

// Reached at the first word after which the decoder's time is at least t; the target's time is the
// time after that word.
bool RawFileReader::findTimeTarget(const Bookmark& from, u64 t, Target& target)
{
    return scanToTarget(from, target, [&](u64, u64) { return decoder_->getCurrentTimestamp() >= t; });
}

bool RawFileReader::findCountTarget(const Bookmark& from, u64 n, Target& target, u64& skip)
{
    // Reached at the word holding event n (counted from 0). Example: 998 events before a word of
    // 12 and n 1003 give skip 5, so event n is that word's sixth.
    if (!scanToTarget(from, target, [&](u64 before, u64 in) { return before + in > n; })) {
        return false;
    }
    skip = n - target.eventNum;
    return true;
}

bool RawFileReader::scanToTarget(const Bookmark& from, Target& target,
                                 const std::function<bool(u64 eventsBefore, u64 eventsIn)>& reached)
{
    // Counts a chunk at a time from the bookmark's offset, count and time, then reruns only the
    // chunk that reaches the target, word by word.
    decoder_->resetTimestamp(from.timestamp);
    u64 events = from.eventNum;
    const size_t word = decoder_->getWordSize();
    for (u64 pos = from.filePos; pos < file_size_;) {
        const size_t got = readAt(pos, read_buffer_.data(), static_cast<size_t>(std::min<u64>(chunk_size_, file_size_ - pos)));
        if (got == 0) {
            return false;
        }
        const u8* data = read_buffer_.data();
        const u64 before = decoder_->getCurrentTimestamp();
        const u64 chunkEvents = decoder_->countEvents(data, data + got);
        if (!reached(events, chunkEvents)) {
            events += chunkEvents;
            pos += got;
            continue;
        }
        // The word that reaches the target lies in this chunk: step through it word by word.
        decoder_->resetTimestamp(before);
        for (size_t i = 0; i + word <= got; i += word) {
            const u64 wordEvents = decoder_->countEvents(data + i, data + i + word);
            if (reached(events, wordEvents)) {
                target = Target{pos + i, decoder_->getCurrentTimestamp(), events};
                return true;
            }
            events += wordEvents;
        }
        // The chunk reached the target but no whole word in it did, for example when only a
        // partial word remains.
        return false;
    }
    return false;
}

// output_ is left alone: it is the caller's last result.
void RawFileReader::clearEvents()
{
    scratch_->clear();
    carry_over_->clear();
    carry_head_ = 0;
}

bool RawFileReader::seekTime(u64 t)
{
    if (!loaded_) {
        return false;
    }
    // Outside the range, the time is set just beyond the side asked for and the seek fails.
    if (t > end_time_) {
        current_time_ = addSaturating(end_time_, 1);
        return false;
    }
    if (t < start_time_) {
        current_time_ = start_time_ - 1;
        return false;
    }
    // The last bookmark keyed at or before t.
    auto anchor = bookmarks_.upper_bound(t);
    if (anchor == bookmarks_.begin()) {
        return false;
    }
    --anchor;

    std::lock_guard<std::mutex> lock(read_mutex_);
    Target target;
    // Only the first bookmark can be used as it stands, and only when t is exactly its key.
    if (anchor->first == t && anchorIsDirect(anchor->second)) {
        target = Target{anchor->second.filePos, anchor->second.timestamp, anchor->second.eventNum};
    } else {
        // Events stamped with a key's time can lie before that bookmark: scan from the one before it.
        if (anchor->first == t && anchor != bookmarks_.begin()) {
            --anchor;
        }
        // The scan resets the decoder's time, so a failed seek restores it at stream_pos_.
        const u64 resumeTime = decoder_->getCurrentTimestamp();
        if (!findTimeTarget(anchor->second, t, target)) {
            if (t != end_time_) {
                positionAt(stream_pos_, resumeTime);
                return false;
            }
            // No word reaches a closing key that lies past the stream's time: every event is before it.
            const Bookmark& closing = bookmarks_.rbegin()->second;
            target = Target{closing.filePos, closing.timestamp, closing.eventNum};
        }
    }
    // Decoding resumes at the target word with pending events dropped. The time reported is t
    // itself, and the index is the count of events before the word.
    positionAt(target.offset, target.time);
    clearEvents();
    current_time_ = t;
    current_index_ = target.eventNum;
    return true;
}

bool RawFileReader::seekNEvents(u64 n)
{
    if (!loaded_) {
        return false;
    }
    // Past the total, both index and time move just beyond the end and the seek fails.
    if (n > event_total_) {
        current_index_ = addSaturating(event_total_, 1);
        current_time_ = addSaturating(end_time_, 1);
        return false;
    }
    Bookmark anchor;
    // A bookmark is needed only for a count strictly inside the range.
    if (n < event_total_ && !getRawFileBookmarkByNEvents(n, anchor)) {
        return false;
    }

    std::lock_guard<std::mutex> lock(read_mutex_);
    // At the total, the decoder is placed at the file's end with nothing pending.
    if (n == event_total_) {
        positionAt(file_size_, end_time_);
        clearEvents();
        current_index_ = n;
        current_time_ = end_time_;
        return true;
    }
    if (n == 0) {
        // From the start as one pass reads it: the decoder's time is set where the data begin, not
        // at the first event's word, where a stream that stepped back before it would read otherwise.
        const Bookmark& first = bookmarks_.begin()->second;
        positionAt(first.filePos, first.timestamp);
        clearEvents();
        current_index_ = 0;
        current_time_ = first.timestamp;
        return true;
    }
    Target target;
    u64 skip = 0;
    // Saved for the same reason as in seekTime: the count scan resets the decoder's time.
    const u64 resumeTime = decoder_->getCurrentTimestamp();
    if (!findCountTarget(anchor, n, target, skip)) {
        positionAt(stream_pos_, resumeTime);
        return false;
    }
    // Land on event n itself: the rest of its word's events become the carry-over.
    positionAt(target.offset, target.time);
    clearEvents();
    const size_t word = decoder_->getWordSize();
    // Exactly the target word is decoded, and stream_pos_ moves past it.
    const size_t got = readNext(word);
    decoder_->decode(read_buffer_.data(), read_buffer_.data() + got);
    // The word's events before n were counted already; the rest are the carry-over.
    scratch_->erase(scratch_->begin(), scratch_->begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(skip, scratch_->size())));
    // What is left of the word becomes the carry-over, and the emptied old carry-over becomes
    // scratch.
    carry_over_->swap(*scratch_);
    carry_head_ = 0;
    scratch_->clear();
    current_index_ = n;
    current_time_ = target.time;
    return true;
}

// The last bookmark keyed at or before t; false for t outside the first and last keys.
bool RawFileReader::getRawFileBookmark(u64 t, Bookmark& out)
{
    if (bookmarks_.empty() || t < bookmarks_.begin()->first || t > bookmarks_.rbegin()->first) {
        return false;
    }
    auto it = bookmarks_.upper_bound(t);
    --it;
    out = it->second;
    return true;
}

// count_index_ is searched by event count and gives a bookmark key. Example: counts {500, 1000}
// and n 1000 give lower_bound at 1000, and the step back gives the bookmark at 500. n 1001 is past
// the last count, so false.
bool RawFileReader::getRawFileBookmarkByNEvents(u64 n, Bookmark& out)
{
    if (bookmarks_.empty()) {
        return false;
    }
    if (n == 0) {
        out = bookmarks_.begin()->second;
        return true;
    }
    if (count_index_.empty() || n > count_index_.rbegin()->first) {
        return false;
    }
    auto it = count_index_.lower_bound(n);
    // No bookmark's count is below n.
    if (it == count_index_.begin()) {
        return false;
    }
    --it;
    const auto mark = bookmarks_.find(it->second);
    if (mark == bookmarks_.end()) {
        return false;
    }
    out = mark->second;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Triggers

u32 RawFileReader::addTriggerInCallback(std::function<void(EventTriggerIn)> cb)
{
    // Ids come from a running counter, so each one is returned once, and removal is by that id.
    std::lock_guard<std::mutex> lock(callback_mutex_);
    const u32 id = next_callback_id_++;
    trigger_callbacks_[id] = std::move(cb);
    return id;
}

bool RawFileReader::removeTriggerInCallback(u32 id)
{
    std::lock_guard<std::mutex> lock(callback_mutex_);
    return trigger_callbacks_.erase(id) > 0;
}

void RawFileReader::handleTrigger(const EventTriggerIn& trigger)
{
    // Callbacks run with callback_mutex_ held, so a callback must not add or remove callbacks on
    // this reader.
    std::lock_guard<std::mutex> lock(callback_mutex_);
    for (auto& [id, callback] : trigger_callbacks_) {
        if (callback) {
            callback(trigger);
        }
    }
}

std::vector<EventTriggerIn> RawFileReader::getTriggerList()
{
    // Returns a copy taken under the lock.
    std::lock_guard<std::mutex> lock(trigger_list_mutex_);
    return trigger_list_;
}

void RawFileReader::clearTriggerList()
{
    std::lock_guard<std::mutex> lock(trigger_list_mutex_);
    trigger_list_.clear();
}

// Only an exact key matches; any other key gives an empty list.
std::vector<EventTriggerIn> RawFileReader::getTriggerListForBookmark(u64 key)
{
    const auto it = bookmarks_.find(key);
    return it == bookmarks_.end() ? std::vector<EventTriggerIn>{} : it->second.triggers;
}

const std::map<u64, RawFileReader::Bookmark>& RawFileReader::getAllBookmarks() const
{
    return bookmarks_;
}

// Concatenates every bookmark's triggers in key order, built outside the lock and swapped in under
// it.
void RawFileReader::refillTriggerList()
{
    std::vector<EventTriggerIn> all;
    for (const auto& [key, mark] : bookmarks_) {
        all.insert(all.end(), mark.triggers.begin(), mark.triggers.end());
    }
    std::lock_guard<std::mutex> lock(trigger_list_mutex_);
    trigger_list_ = std::move(all);
}

// ---------------------------------------------------------------------------------------------
// Facts

u16 RawFileReader::getWidth() const
{
    return file_info_.width;
}

u16 RawFileReader::getHeight() const
{
    return file_info_.height;
}

bool RawFileReader::getFileInfo(DvsFileInfo& info)
{
    if (!loaded_) {
        return false;
    }
    info = file_info_;
    return true;
}

bool RawFileReader::exportEventDataToVideo(u64 t0, u64 t1, std::string path)
{
    // Refused when the output path names the recording itself, so the export cannot write over its
    // own input.
    if (TempFile::sameFile(path, path_)) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "The output file is the recording itself: %s.", path.c_str());
        return false;
    }
    return EventVideoExporter::exportVideo(*this, t0, t1, path, video_converter_);
}

} // namespace tavrion
