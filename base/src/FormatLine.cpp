/*
 * Splits a format text at ';' into a trimmed name and trimmed key/value pairs, working on
 * string_view slices of the input until each piece is copied out.
 */
#include "tavrion/FormatLine.h"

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

FormatLine FormatLine::parse(std::string_view text)
{
    FormatLine line;
    auto semicolon = text.find(';');
    // Without any ';', substr(0, npos) takes the whole text as the name and the loop never runs.
    line.name = std::string(trimmed(text.substr(0, semicolon)));
    while (semicolon != std::string_view::npos) {
        text.remove_prefix(semicolon + 1);
        semicolon = text.find(';');
        const auto part = text.substr(0, semicolon);
        const auto equals = part.find('=');
        if (equals == std::string_view::npos) {
            // semicolon already points past this part, so skipping it still advances; "EVT3;;w=1"
            // keeps only w.
            continue;
        }
        const auto key = trimmed(part.substr(0, equals));
        if (!key.empty()) {
            line.keys.emplace_back(key, trimmed(part.substr(equals + 1)));
        }
    }
    return line;
}

} // namespace tavrion
