/*
 * Reads and steps unsigned decimal field texts. parsed is the shared core, Qt's toULongLong with
 * an upper bound; lenient and stepped use it directly, while strict first trims the text and
 * filters it to plain digits before handing it on.
 */
#include "DialogNumberText.h"

namespace {

int digitCount(uint64_t value)
{
    // 0 gives 1, 4294967295 gives 10, and the uint64 maximum gives 20.
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

std::optional<uint64_t> parsed(const QString& text, uint64_t max)
{
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 10);
    if (!ok || value > max) {
        return std::nullopt;
    }
    return value;
}

} // namespace

uint64_t DialogNumberText::lenient(const QString& text, uint64_t max)
{
    return parsed(text, max).value_or(0);
}

std::optional<uint64_t> DialogNumberText::strict(const QString& text, uint64_t max)
{
    const QString digits = text.trimmed();
    // Leading zeros count towards the length, so "007" with max 99 (two digits) is refused
    // although its value fits.
    if (digits.isEmpty() || digits.size() > digitCount(max)) {
        return std::nullopt;
    }
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    return parsed(digits, max);
}

std::optional<QString> DialogNumberText::stepped(const QString& text, uint64_t max, int64_t delta, bool unparsedAsZero)
{
    std::optional<uint64_t> value = parsed(text, max);
    if (!value) {
        if (!unparsedAsZero) {
            return std::nullopt;
        }
        value = 0;
    }
    // The magnitude is taken in unsigned arithmetic, so the most negative int64 does not overflow
    // on negation.
    const uint64_t step = delta < 0 ? 0 - static_cast<uint64_t>(delta) : static_cast<uint64_t>(delta);
    uint64_t next = *value;
    if (delta > 0) {
        if (next == max) {
            return std::nullopt;
        }
        // The headroom is compared with the step instead of adding, so nothing wraps: max 10,
        // value 8, delta 5 gives 10.
        next = max - next < step ? max : next + step;
    } else if (delta < 0) {
        if (next == 0) {
            return std::nullopt;
        }
        // Value 3 with delta -5 gives 0 instead of wrapping below zero.
        next = next < step ? 0 : next - step;
    }
    // With delta 0 the parsed value comes back re-formatted, so " +7" becomes "7".
    return QString::number(next);
}
