#pragma once

#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <vector>

namespace tavrion {
class ConfigFileOutput;
}

// Sets root.key = value in the JSON file at filePath, leaving every other member as it is, and
// writes the file back in the layout of the camera parameter files (members sorted, four-space
// indent, no final line break). Untouched values stay as they were written. A QVariant keeps the
// kind of a number: an int is written as an integer, a double as a floating-point number (7.0).
// A QJsonValue does not (Qt stores a whole double such as 7.0 as an integer), so float values
// go through the QVariant form. The file is replaced whole through a temporary file, so a failed write
// leaves it as it was. A missing root member is created; the file itself never is.
// False, with one warning, when the file cannot be read, is not a JSON object, its root member is
// not an object, or it cannot be written. `output` replaces the ordinary file, for tests.
bool updateJsonValue(const QString& filePath, const QString& root, const QString& key, const QVariant& value,
                     tavrion::ConfigFileOutput* output = nullptr);
bool updateJsonValue(const QString& filePath, const QString& root, const QString& key, const QJsonValue& value,
                     tavrion::ConfigFileOutput* output = nullptr);

// One value for updateJsonValues.
struct JsonValueUpdate {
    QString root;
    QString key;
    QVariant value;
};

// The updates in their order with one read and one write of the file: the file ends as the same
// updateJsonValue calls one after the other would leave it, with their warnings, except that a
// failed write loses them all. Returns how many were written (0 when the file could not be read,
// parsed or written).
int updateJsonValues(const QString& filePath, const std::vector<JsonValueUpdate>& updates,
                     tavrion::ConfigFileOutput* output = nullptr);
