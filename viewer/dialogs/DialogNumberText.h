#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The unsigned decimal texts of the dialogs' number fields (seconds, microseconds).
class DialogNumberText {
public:
    // Qt's reading of an unsigned decimal (blanks around it and a '+' allowed); 0 for a text that
    // does not parse or lies above `max`. The value the dialogs' getters and steppers start from.
    static uint64_t lenient(const QString& text, uint64_t max);
    // Only decimal digits after the surrounding blanks, at most as many as `max` has, value <= max.
    static std::optional<uint64_t> strict(const QString& text, uint64_t max);

    // The text after one press of a plus (delta > 0) or minus (delta < 0) button, or nullopt when
    // the field keeps its text. The value moves by |delta| and stops at 0 and at `max`; a value
    // already at the bound it moves towards stays. A text that does not parse counts as 0 when
    // `unparsedAsZero`, and otherwise keeps its text.
    static std::optional<QString> stepped(const QString& text, uint64_t max, int64_t delta, bool unparsedAsZero);
};
