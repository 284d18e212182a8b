// The bookmark side file beside a valid recording: whatever it holds, loading never crashes and
// either rebuilds the index or takes one that reads like the index the reader builds itself.
// Inputs are side files (their check byte added here, so that the checks behind it are reached),
// entries behind a valid text part, changes to the side file the reader wrote, or that side file,
// newer, beside an edited copy of the same size that replaced the recording.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "FileReader/BookmarkFile.h"
#include "FuzzInput.h"
#include "ReaderCheck.h"
#include "ScratchFolder.h"
#include "tavrion/RawRecordingWriter.h"
#include "tavrion/SplitMix64.h"
#include "tavrion/SyntheticEventGenerator.h"

using namespace tavrion;
using namespace tavrion::fuzz;

namespace {

struct Recording {
    std::string path;
    std::vector<u8> file;
    std::vector<u8> sideFile; // as the reader writes it
    BookmarkFile::Bookmarks bookmarks;
    BookmarkFileFacts facts;
    u64 dataStart = 0;
    size_t firstStretchEnd = 0; // offset in the file
};

std::vector<u8> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Three stretches of 10 ms at 100 k events per second with triggers, the first two followed by
// 120 KB of reserved words (which carry nothing): three chunks and bookmarks, few events to compare.
const Recording& recording()
{
    static const Recording r = [] {
        Recording made;
        made.path = ScratchFolder::instance().file("indexed.raw");
        SyntheticStreamOptions options;
        options.seed = 3;
        options.startTime = 1'000'000;
        options.eventRate = 100'000;
        options.triggerPeriod = 2'500;
        SyntheticEventGenerator generator(options);
        std::vector<u8> bytes;
        size_t firstStretchBytes = 0;
        for (int i = 0; i < 3; ++i) {
            const SyntheticStretch stretch = generator.next(10'000);
            bytes.insert(bytes.end(), stretch.bytes.begin(), stretch.bytes.end());
            firstStretchBytes = firstStretchBytes == 0 ? bytes.size() : firstStretchBytes;
            for (int k = 0; i < 2 && k < 60'000; ++k) {
                bytes.push_back(0x00);
                bytes.push_back(0x90);
            }
        }
        DvsFileInfo info;
        info.dvs_start_timestamp = options.startTime;
        check(RawRecordingWriter::writeFile(made.path, info, bytes), "cannot write the recording");
        made.file = readFile(made.path);
        RawFileReader reader(made.path);
        check(reader.loadFile(), "the recording does not load");
        made.bookmarks = reader.getAllBookmarks();
        made.sideFile = readFile(RawFileReader::sideFilePath(made.path));
        made.facts.fileSize = made.file.size();
        made.facts.width = 1280;
        made.facts.height = 720;
        made.dataStart = made.file.size() - bytes.size();
        std::ifstream in(made.path, std::ios::binary);
        made.facts.fingerprint = BookmarkFile::fingerprint(in, made.dataStart, made.facts.fileSize);
        made.firstStretchEnd = static_cast<size_t>(made.dataStart) + firstStretchBytes;
        return made;
    }();
    return r;
}

// The recording with the events of its first stretch taken out (their words made reserved ones):
// the same size and header, other counts, and its own index as a build gives it.
const Recording& editedCopy()
{
    static const Recording c = [] {
        const Recording& r = recording();
        Recording made;
        made.path = ScratchFolder::instance().file("edited.raw");
        made.file = r.file;
        for (size_t at = static_cast<size_t>(r.dataStart); at + 1 < r.firstStretchEnd; at += 2) {
            if ((made.file[at + 1] >> 4) == 0x2) { // ADDR_X: one event
                made.file[at] = 0x00;
                made.file[at + 1] = 0x90;
            }
        }
        check(made.file != r.file, "the first stretch has no single events");
        writeFile(made.path, made.file);
        RawFileReader reader(made.path);
        check(reader.loadFile(), "the edited copy does not load");
        made.bookmarks = reader.getAllBookmarks();
        check(made.bookmarks != r.bookmarks, "the edited copy has the recording's index");
        return made;
    }();
    return c;
}

std::vector<u8> withCheckByte(std::vector<u8> bytes)
{
    bytes.push_back(BookmarkFile::crc8(bytes.data(), bytes.size()));
    return bytes;
}

std::vector<u8> sideFileFrom(u8 mode, FuzzInput& input, const Recording& r)
{
    if (mode == 0) {
        return withCheckByte(input.rest());
    }
    if (mode == 1) {
        const std::string text = BookmarkFile::textPart(RawFileReader::BOOKMARK_VERSION, r.facts);
        std::vector<u8> bytes(text.begin(), text.end());
        bytes.push_back(0);
        const std::vector<u8> entries = input.rest();
        bytes.insert(bytes.end(), entries.begin(), entries.end());
        return withCheckByte(bytes);
    }
    if (mode == 2) {
        // Bytes of the reader's own side file overwritten: (offset, value) pairs.
        std::vector<u8> bytes(r.sideFile.begin(), r.sideFile.end() - 1);
        while (input.left() >= 3 && !bytes.empty()) {
            const u64 at = input.number(2) % bytes.size();
            bytes[at] = input.byte();
        }
        return withCheckByte(bytes);
    }
    return input.rest();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    const Recording& r = recording();
    FuzzInput input(data, size);
    SplitMix64 choices(input.number(2));
    const u8 mode = input.byte() % 5;
    if (mode == 4) {
        // The recording's side file, written after an edited copy of the same size replaced it.
        const Recording& copy = editedCopy();
        writeFile(RawFileReader::sideFilePath(copy.path), r.sideFile);
        RawFileReader reader(copy.path);
        check(reader.loadFile(), "the edited copy does not load");
        check(reader.getAllBookmarks() == copy.bookmarks, "the side file of the recording that the copy replaced was taken");
        ReaderCheck verify(reader, copy.file, ScratchFolder::instance().file("cut.raw"));
        verify.sequential(1 + choices.below(100000), 1 + choices.below(50000));
        return 0;
    }
    writeFile(RawFileReader::sideFilePath(r.path), sideFileFrom(mode, input, r));

    RawFileReader reader(r.path);
    if (!reader.loadFile()) {
        return 0;
    }
    if (reader.getAllBookmarks() == r.bookmarks) {
        ReaderCheck verify(reader, r.file, ScratchFolder::instance().file("cut.raw"));
        verify.sequential(1 + choices.below(100000), 1 + choices.below(50000));
        verify.seekByTime(choices.next(), 1 + choices.below(100000));
        verify.seekByCount(choices.next(), 1 + choices.below(100000));
        return 0;
    }
    // An index taken on trust: reads and seeks stay within the recording and never crash.
    u64 total = 0;
    reader.getMaxEvents(total);
    for (int i = 0; i < 3; ++i) {
        reader.seekNEvents(choices.below(total + 2));
        check(reader.getNEvents(1 + choices.below(100000))->size() <= r.file.size(), "more events than bytes");
        u64 start = 0;
        u64 end = 0;
        reader.getStartTimeStamp(start);
        reader.getEndTimeStamp(end);
        reader.getNTimeEventsGivenStartTimeStamp(start + choices.below(end - start + 2), 1 + choices.below(100000));
    }
    return 0;
}
