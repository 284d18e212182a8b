#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <string>

// The one name builder of recordings started by hand and by a trigger. Names are
// folder + "/" + the camera's serial made safe for a file name + "_yyyyMMdd_HHmmss"; when a file of
// that base name exists with any of the recording's extensions, "_1", "_2", … go before the
// extension, so a recording never writes over another (nobody chose the name, and a trigger
// recording cannot wait for an answer). Whatever the serial holds, the files land in the folder.
class RecordingFileName {
public:
    // The path of an event camera's recording: base + ".raw".
    static QString eventCameraPath(const QString& folder, const std::string& serial, const QDateTime& when);
    // The base name (no folder, no extension) the combined camera writes its ".raw", ".mp4" and
    // ".json" under, none of which exists in `folder`.
    static QString fusionCameraName(const QString& folder, const std::string& serial, const QDateTime& when);

    // The first of stem, stem_1, stem_2, … for which no stem + extension exists in `folder`.
    static QString freeStem(const QString& folder, const QString& stem, const QStringList& extensions);
    // The serial's part of a name, "serial_yyyyMMdd_HHmmss".
    static QString stemOf(const std::string& serial, const QDateTime& when);
};
