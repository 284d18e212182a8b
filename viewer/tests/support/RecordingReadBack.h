#pragma once

#include <tavrion/ApsFileReader.h>
#include <tavrion/DvsFileReader.h>
#include <tavrion/JsonUtils.h>

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

// Events in a recording read back through the driver's reader; -1 when it does not load.
inline long long recordedEvents(const QString& path)
{
    auto reader = tavrion::DvsFileReader::createFileReader(path.toStdString());
    tavrion::u64 count = 0;
    if (!reader || !reader->loadFile() || !reader->getMaxEvents(count)) {
        return -1;
    }
    return static_cast<long long>(count);
}

// The files in `folder` that do not open with the readers of their kind (events, video,
// calibration), each with its size; a file of any other kind counts as unreadable, except the
// index the events reader keeps beside a recording.
inline QStringList unreadableRecordingFiles(const QString& folder)
{
    QStringList unreadable;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
        if (file.fileName().endsWith(".trmark.tmp")) {
            continue;
        }
        const std::string path = file.filePath().toStdString();
        const QString kind = file.suffix();
        tavrion::CalibratorParameters calibration;
        auto video = tavrion::ApsFileReader::createFileReader(path);
        const bool opens = kind == "raw"    ? recordedEvents(file.filePath()) >= 0
                           : kind == "mp4"  ? video && video->loadFile()
                           : kind == "json" ? tavrion::jsonFileToParam(path, calibration)
                                            : false;
        if (!opens) {
            unreadable << QStringLiteral("%1 (%2 bytes)").arg(file.fileName()).arg(file.size());
        }
    }
    return unreadable;
}
