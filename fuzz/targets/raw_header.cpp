// The raw recording header reader (with the date and format texts it parses): accepted headers
// give sizes and start times in range and leave the stream at a data byte; every refusal is a false
// result or one of the exceptions the reader documents.
#include <sstream>
#include <stdexcept>
#include <string>

#include "FuzzInput.h"
#include "tavrion/DvsFileHeader.h"
#include "tavrion/FormatLine.h"
#include "tavrion/FuncUtils.h"
#include "tavrion/RawEventStreamFormat.h"

using namespace tavrion;
using namespace tavrion::fuzz;

namespace {

void readHeader(const std::string& text)
{
    std::istringstream in(text);
    DvsFileInfo info;
    info.width = 1280;
    info.height = 720;
    bool accepted = false;
    try {
        accepted = readDvsFileHeader(in, info);
    } catch (const std::invalid_argument&) {
        return;
    } catch (const std::out_of_range&) {
        return;
    } catch (const std::runtime_error&) {
        return;
    }
    if (!accepted) {
        return;
    }
    check(info.width >= 1 && info.height >= 1, "an accepted header has a zero size");
    check(info.dvs_start_timestamp <= kMaxHeaderTime && info.aps_start_timestamp <= kMaxHeaderTime,
          "an accepted header has a start time beyond any clock");
    const auto at = in.tellg();
    check(at >= 0 && static_cast<size_t>(at) <= text.size(), "the stream stands outside the text after the header");
    // The data begin at the end, at a byte that is not '%', or right after a line "% end".
    const size_t pos = static_cast<size_t>(at);
    const bool afterEnd = pos >= 6 && text.compare(pos - 6, 6, "% end\n") == 0 && (pos == 6 || text[pos - 7] == '\n');
    check(pos == text.size() || text[pos] != '%' || afterEnd, "the header ended before a header line");
}

void readDate(const std::string& text)
{
    try {
        const auto t = parseLocalTimeString(text);
        timePointToString(t);
    } catch (const std::invalid_argument&) {
    } catch (const std::runtime_error&) {
    }
}

void readFormat(const std::string& text)
{
    const FormatLine line = FormatLine::parse(text);
    const RawEventStreamFormat format(text);
    check(format.name() == line.name, "the decoder's format and the header read another name");
    for (const auto& [key, value] : line.keys) {
        check(format.get(key).has_value(), "the decoder's format lost the key " + key);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    readHeader(text);
    // The first line alone as a date and as a format text.
    const std::string first = text.substr(0, text.find('\n'));
    readDate(first);
    readFormat(first);
    return 0;
}
