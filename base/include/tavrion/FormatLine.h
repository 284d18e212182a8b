#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavrion/tavrionbase_export.h"

namespace tavrion {

// An event-stream format text such as "EVT3;height=720;width=1280", as raw headers and decoders
// take it: the encoding's name before the first ';', then "key=value" parts. Blanks around the
// name, keys and values do not count ("EVT3; height = 720" is the same text); parts without '='
// or with an empty key are dropped.
struct TAVRION_BASE_EXPORT FormatLine {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys; // in the text's order

    static FormatLine parse(std::string_view text);
};

} // namespace tavrion
