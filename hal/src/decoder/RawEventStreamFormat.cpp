#include "tavrion/RawEventStreamFormat.h"

#include <charconv>
#include <string_view>

namespace tavrion {

namespace {

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n";
    const auto begin = text.find_first_not_of(blanks);
    if (begin == std::string_view::npos) {
        return {};
    }
    const auto end = text.find_last_not_of(blanks);
    return text.substr(begin, end - begin + 1);
}

} // namespace

RawEventStreamFormat::RawEventStreamFormat(const std::string& text)
{
    std::string_view rest(text);
    auto semicolon = rest.find(';');
    name_ = std::string(trimmed(rest.substr(0, semicolon)));
    while (semicolon != std::string_view::npos) {
        rest.remove_prefix(semicolon + 1);
        semicolon = rest.find(';');
        const auto part = rest.substr(0, semicolon);
        const auto equals = part.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const auto key = trimmed(part.substr(0, equals));
        if (!key.empty()) {
            keys_[std::string(key)] = std::string(trimmed(part.substr(equals + 1)));
        }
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
