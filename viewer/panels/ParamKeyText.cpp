/*
 * Converts between parameter keys and row labels byte by byte with ASCII rules. toDisplayName
 * upper-cases a lower-case letter opening a word, then turns "_" into spaces. toParamKey
 * lower-cases upper-case letters and turns only " " into "_".
 */
#include "ParamKeyText.h"

#include <algorithm>

namespace {

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isAsciiLower(char c)
{
    return c >= 'a' && c <= 'z';
}

bool isAsciiUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

} // namespace

std::string toDisplayName(const std::string& key)
{
    std::string text;
    text.reserve(key.size());
    bool wordStart = true;
    for (const char c : key) {
        if (isAsciiSpace(c) || c == '_') {
            wordStart = true;
            text += c;
        } else if (wordStart && isAsciiLower(c)) {
            wordStart = false;
            text += static_cast<char>(c - 'a' + 'A');
        } else if (wordStart && isAsciiUpper(c)) {
            wordStart = false;
            text += c;
        } else {
            text += c;
        }
    }
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}

std::string toParamKey(const std::string& label)
{
    std::string key = label;
    for (char& c : key) {
        if (isAsciiUpper(c)) {
            c = static_cast<char>(c - 'A' + 'a');
        } else if (c == ' ') {
            c = '_';
        }
    }
    return key;
}
