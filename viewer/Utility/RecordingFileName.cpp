/*
 * Builds recording names from a serial made safe for a file name plus a timestamp. It probes the
 * folder until no file with that base name and one of the listed extensions exists.
 */
#include "RecordingFileName.h"

#include <tavrion/SerialFileName.h>

#include <QFileInfo>

QString RecordingFileName::stemOf(const std::string& serial, const QDateTime& when)
{
    // The time is exact only to the second, so two recordings started in the same second share a
    // stem, and freeStem tells them apart.
    return QString::fromStdString(tavrion::serialForFileName(serial)) +
           when.toString(QStringLiteral("_yyyyMMdd_HHmmss"));
}

QString RecordingFileName::freeStem(const QString& folder, const QString& stem, const QStringList& extensions)
{
    const auto taken = [&](const QString& candidate) {
        for (const QString& extension : extensions) {
            if (QFileInfo::exists(folder + QLatin1Char('/') + candidate + extension)) {
                return true;
            }
        }
        return false;
    };
    QString candidate = stem;
    // With stem and stem_1 taken, this returns stem_2: each suffix goes on the bare stem, never on
    // a suffixed one.
    for (int n = 1; taken(candidate); ++n) {
        candidate = stem + QLatin1Char('_') + QString::number(n);
    }
    return candidate;
}

QString RecordingFileName::eventCameraPath(const QString& folder, const std::string& serial, const QDateTime& when)
{
    const QString raw = QStringLiteral(".raw");
    return folder + QLatin1Char('/') + freeStem(folder, stemOf(serial, when), {raw}) + raw;
}

QString RecordingFileName::fusionCameraName(const QString& folder, const std::string& serial, const QDateTime& when)
{
    return freeStem(folder, stemOf(serial, when), {QStringLiteral(".raw"), QStringLiteral(".mp4"), QStringLiteral(".json")});
}
