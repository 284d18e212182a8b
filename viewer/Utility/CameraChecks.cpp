/*
 * Checks camera network settings and firmware versions given as text. isSameSubnet turns each
 * dotted address into a 32-bit value through the driver's validator and converter and compares the
 * two masked networks; any text that does not convert makes the answer false. isVersionAtLeast
 * takes the first "V" followed by one to three dot-separated numbers from each text and compares
 * the numbers part by part as decimal strings, so numbers of any length compare without overflow.
 * A text with no such version is logged and makes the answer false.
 */
#include "CameraChecks.h"

#include <tavrion/FuncUtils.h>

#include <QDebug>
#include <QRegularExpression>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <optional>

namespace {

std::optional<uint32_t> address(const std::string& text)
{
    if (!tavrion::isValidIP(text)) {
        return std::nullopt;
    }
    try {
        return static_cast<uint32_t>(tavrion::stringToIP(text));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The captured numbers of the version in `text`, or nothing (after the warning).
std::optional<QStringList> versionNumbers(const std::string& text)
{
    static const QRegularExpression pattern(QStringLiteral("V(\\d+(\\.\\d+){0,2})"));
    const QRegularExpressionMatch match = pattern.match(QString::fromStdString(text));
    if (!match.hasMatch()) {
        qWarning().noquote() << "Cannot parse version from:" << QString::fromStdString(text);
        return std::nullopt;
    }
    return match.captured(1).split(QLatin1Char('.'));
}

// Compares decimal digit texts of any length: leading zeros ignored, then the longer is larger.
int compareNumbers(QString a, QString b)
{
    // Leading zeros are dropped but one digit is always kept: "007" becomes "7" and "0" stays "0";
    // then "10" beats "9" by length alone.
    while (a.size() > 1 && a.startsWith(QLatin1Char('0'))) {
        a.remove(0, 1);
    }
    while (b.size() > 1 && b.startsWith(QLatin1Char('0'))) {
        b.remove(0, 1);
    }
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    return a.compare(b);
}

} // namespace

bool isSameSubnet(const std::string& ip1, const std::string& ip2, const std::string& mask)
{
    const auto a = address(ip1);
    const auto b = address(ip2);
    const auto m = address(mask);
    if (!a || !b || !m) {
        return false;
    }
    return (*a & *m) == (*b & *m);
}

bool isVersionAtLeast(const std::string& version, const std::string& minimum)
{
    const auto have = versionNumbers(version);
    const auto need = versionNumbers(minimum);
    if (!have || !need) {
        return false;
    }
    // Parts are compared only up to the shorter list; when all of them match, the longer or equal
    // list wins, so V1.2 against V1.2 is true but V1.2 against V1.2.0 is false.
    for (qsizetype i = 0; i < have->size() && i < need->size(); ++i) {
        const int c = compareNumbers(have->at(i), need->at(i));
        if (c != 0) {
            return c > 0;
        }
    }
    return have->size() >= need->size();
}
