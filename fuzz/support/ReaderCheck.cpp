/*
 * Checks a RawFileReader against one plain pass over the same file. The constructor decodes the
 * data after the header with EVT3Decoder from the reader's start time, keeping every event and
 * trigger edge. It also runs Evt3Model to learn whether the stream's time ever stepped back. Each
 * check method then reads from the reader by count, by time, after a seek or through a cut,
 * compares the result with the pass, and aborts through fail at the first difference. When time
 * stepped back, checks that rely on timestamps are skipped or compare without times.
 */
#include "ReaderCheck.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "Evt3Model.h"
#include "tavrion/DvsFileHeader.h"
#include "tavrion/EVT3Decoder.h"

namespace tavrion::fuzz {

namespace {

std::string text(const Event2D& e)
{
    return "(" + std::to_string(e.x) + "," + std::to_string(e.y) + "," + std::to_string(e.polarity) + ") at " +
           std::to_string(e.timestamp);
}

} // namespace

ReaderCheck::ReaderCheck(RawFileReader& reader, const std::vector<u8>& file, const std::string& scratchPath)
    : reader_(reader), scratchPath_(scratchPath)
{
    // The reader's start and end bound every time that the checks below derive.
    reader_.getStartTimeStamp(start_);
    reader_.getEndTimeStamp(end_);
    // The reader accepted the header, so it reads here too.
    std::istringstream in(std::string(file.begin(), file.end()));
    DvsFileInfo info;
    readDvsFileHeader(in, info);
    // tellg after the header is where the data begins; on failure it is negative and the whole
    // file is taken as data.
    const auto dataStart = in.tellg();
    const std::vector<u8> data(file.begin() + (dataStart < 0 ? 0 : static_cast<std::ptrdiff_t>(dataStart)), file.end());

    EVT3Decoder decoder;
    // The decoder and the model both start from the reader's start time, so their stamps compare
    // with the reader's.
    decoder.resetTimestamp(start_);
    decoder.setEventsStreamHandleCallback([this](Event2D* first, Event2D* last) { events_.insert(events_.end(), first, last); });
    decoder.setTriggerInCallback([this](EventTriggerIn edge) { edges_.push_back(edge); });
    decoder.decode(data.data(), data.data() + data.size());

    Evt3Model model;
    model.reset(start_);
    model.takeBytes(data);
    // Once time has stepped back, seeks may differ from one pass.
    timesComparable_ = !model.steppedBack();

    u64 total = 0;
    reader_.getMaxEvents(total);
    check(total == events_.size(), "the reader counts " + std::to_string(total) + " events, one pass gives " +
                                       std::to_string(events_.size()));
    // Only the last event is checked against the end time.
    check(events_.empty() || events_.back().timestamp <= end_, "an event lies after the end time");
}

std::vector<Event2D> ReaderCheck::window(u64 t0, u64 t1) const
{
    std::vector<Event2D> out;
    for (const auto& e : events_) {
        // Half-open: events at t1 are excluded.
        if (e.timestamp >= t0 && e.timestamp < t1) {
            out.push_back(e);
        }
    }
    return out;
}

void ReaderCheck::same(const std::vector<Event2D>& got, const std::vector<Event2D>& expected, bool withTimes,
                       const std::string& what) const
{
    // The common prefix is compared first, so the first differing event is reported with its
    // values before any count mismatch.
    for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i) {
        const bool equal = got[i].x == expected[i].x && got[i].y == expected[i].y &&
                           got[i].polarity == expected[i].polarity &&
                           (!withTimes || got[i].timestamp == expected[i].timestamp);
        if (!equal) {
            fail(what + ": event " + std::to_string(i) + " is " + text(got[i]) + ", one pass gives " + text(expected[i]));
        }
    }
    check(got.size() == expected.size(), what + ": " + std::to_string(got.size()) + " events, one pass gives " +
                                             std::to_string(expected.size()));
}

void ReaderCheck::triggers()
{
    const auto listed = reader_.getTriggerList();
    // The four-iterator std::equal also fails when the lengths differ.
    const bool equal = std::equal(listed.begin(), listed.end(), edges_.begin(), edges_.end(),
                                  [](const EventTriggerIn& a, const EventTriggerIn& b) {
                                      return a.id == b.id && a.polarity == b.polarity && a.timestamp == b.timestamp;
                                  });
    check(equal, "the trigger list differs from one pass (" + std::to_string(listed.size()) + " against " +
                     std::to_string(edges_.size()) + ")");
}

void ReaderCheck::sequential(u64 countStep, u64 timeStep)
{
    check(reader_.seekNEvents(0), "seekNEvents(0) fails");
    std::vector<Event2D> byCount;
    // The loop ends at the first empty part.
    for (auto part = reader_.getNEvents(countStep); !part->empty(); part = reader_.getNEvents(countStep)) {
        check(part->size() <= countStep, "getNEvents returns more than asked");
        byCount.insert(byCount.end(), part->begin(), part->end());
    }
    same(byCount, events_, true, "reading by count from the start");

    // Windows from the start time: at most a few hundred of them.
    const u64 dt = std::max<u64>(timeStep, (end_ - start_) / 256 + 1);
    check(reader_.seekTime(start_), "seekTime(start) fails");
    std::vector<Event2D> byTime;
    for (int guard = 0; !reader_.reachedEndOfEvents(); ++guard) {
        check(guard < 1000, "reading by time does not reach the end");
        const auto part = reader_.getNTimeEvents(dt);
        byTime.insert(byTime.end(), part->begin(), part->end());
    }
    same(byTime, events_, true, "reading by time from the start");
}

void ReaderCheck::seekByTime(u64 t, u64 dt)
{
    if (!timesComparable_) {
        return;
    }
    // Spreads t over [start, end + 1]: with start 100 and end 199 the modulus is 101, so t runs
    // from 100 to 200, and only 200 must fail.
    t = start_ + t % (end_ - start_ + 2); // the end time + 1 too
    const bool sought = reader_.seekTime(t);
    check(sought == (t <= end_), "seekTime(" + std::to_string(t) + ") answers " + std::to_string(sought));
    if (!sought) {
        check(reader_.reachedEndOfEvents(), "a seek past the end leaves the reader before its end");
        return;
    }
    // After the seek the reader must stand just past every event earlier than t.
    const u64 before = static_cast<u64>(
        std::count_if(events_.begin(), events_.end(), [t](const Event2D& e) { return e.timestamp < t; }));
    check(reader_.getCurrentPosEventNum() == before, "seekTime(" + std::to_string(t) + ") stands at event " +
                                                          std::to_string(reader_.getCurrentPosEventNum()) +
                                                          ", one pass has " + std::to_string(before) + " before it");
    // When t + dt would pass the end, the window stops at end + 1.
    const u64 limit = dt > end_ - t ? end_ + 1 : t + dt;
    same(*reader_.getNTimeEvents(dt), window(t, limit), true,
         "the window of " + std::to_string(dt) + " after seekTime(" + std::to_string(t) + ")");
}

void ReaderCheck::seekByCount(u64 n, u64 count)
{
    // n runs from 0 to the total + 1; only total + 1 must fail, and n equal to the total succeeds
    // with nothing left to read.
    n %= events_.size() + 2; // the total + 1 too
    const bool sought = reader_.seekNEvents(n);
    check(sought == (n <= events_.size()), "seekNEvents(" + std::to_string(n) + ") answers " + std::to_string(sought));
    if (!sought) {
        return;
    }
    check(reader_.getCurrentPosEventNum() == n, "seekNEvents(" + std::to_string(n) + ") stands elsewhere");
    const auto first = events_.begin() + static_cast<std::ptrdiff_t>(n);
    // The count is clipped to the events left after n.
    const auto last = first + static_cast<std::ptrdiff_t>(std::min<u64>(count, events_.size() - n));
    same(*reader_.getNEvents(count), std::vector<Event2D>(first, last), timesComparable_,
         std::to_string(count) + " events after seekNEvents(" + std::to_string(n) + ")");
}

void ReaderCheck::cut(u64 t0, u64 t1)
{
    if (!timesComparable_) {
        return;
    }
    // t0 falls in [start, end], and t1 in [t0, end].
    t0 = start_ + t0 % (end_ - start_ + 1);
    t1 = t0 + t1 % (end_ - t0 + 1);
    const bool written = reader_.extractEventData(t0, t1, scratchPath_);
    // A cut that reaches the end time is expected to hold the events at that time as well.
    const auto expected = window(t0, t1 == end_ ? end_ + 1 : t1);
    // A failed cut is accepted only when the pass has no events in its range.
    if (!written) {
        check(expected.empty(), "the cut [" + std::to_string(t0) + ", " + std::to_string(t1) + ") fails, one pass has " +
                                    std::to_string(expected.size()) + " events in it");
        return;
    }
    std::error_code ec;
    // Removes any side file at the scratch path's side-file location before the cut is loaded.
    std::filesystem::remove(RawFileReader::sideFilePath(scratchPath_), ec);
    RawFileReader back(scratchPath_);
    check(back.loadFile(), "a cut does not load");
    check(back.seekNEvents(0), "seekNEvents(0) fails on a cut");
    std::vector<Event2D> got;
    // Reads in parts of 1048576 events until a part comes back empty.
    for (auto part = back.getNEvents(1u << 20); !part->empty(); part = back.getNEvents(1u << 20)) {
        got.insert(got.end(), part->begin(), part->end());
    }
    same(got, expected, true, "the cut [" + std::to_string(t0) + ", " + std::to_string(t1) + ")");
}

} // namespace tavrion::fuzz
