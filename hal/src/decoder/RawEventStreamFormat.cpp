/*
 * Parses a format line such as "EVT3;height=720;width=1280" into a name and key texts, reading
 * numeric keys on request. Width and height are numbers, and other keys come back as text when
 * present.
 */
#include "tavrion/RawEventStreamFormat.h"

#include <charconv>
#include <utility>

#include "tavrion/FormatLine.h"

namespace tavrion {

RawEventStreamFormat::RawEventStreamFormat(const std::string& text)
{
    FormatLine line = FormatLine::parse(text);
    name_ = std::move(line.name);
    // When a key repeats, the last value wins.
    for (auto& [key, value] : line.keys) {
        keys_[key] = std::move(value);
    }
}

u32 RawEventStreamFormat::width() const
{
    return number("width");
}

u32 RawEventStreamFormat::height() const
{
    return number("height");
}

std::optional<std::string> RawEventStreamFormat::get(const std::string& key) const
{
    const auto found = keys_.find(key);
    if (found == keys_.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Returns 0 when the key is absent or its text is not a whole unsigned decimal that fits in u32;
// "720" gives 720, "720px", "-5" and "" give 0.
u32 RawEventStreamFormat::number(const std::string& key) const
{
    const auto found = keys_.find(key);
    if (found == keys_.end()) {
        return 0;
    }
    const std::string& text = found->second;
    u32 value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return 0;
    }
    return value;
}

} // namespace tavrion
