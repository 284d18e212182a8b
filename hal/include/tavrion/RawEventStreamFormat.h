#pragma once

#include <map>
#include <optional>
#include <string>

#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// An event-stream format text such as "EVT3;height=720;width=1280": the encoding's name before
// the first ';', then "key=value" parts. Blanks around names, keys and values do not count; parts
// without '=' are ignored. Parsing never throws.
class TAVRION_HAL_EXPORT RawEventStreamFormat {
public:
    explicit RawEventStreamFormat(const std::string& text);

    const std::string& name() const { return name_; }
    // 0 when the key is missing or not a whole non-negative number.
    u32 width() const;
    u32 height() const;
    // The value of `key`, if the text has it.
    std::optional<std::string> get(const std::string& key) const;
    const std::map<std::string, std::string>& keys() const { return keys_; }

private:
    u32 number(const std::string& key) const;

    std::string name_;
    std::map<std::string, std::string> keys_;
};

} // namespace tavrion
