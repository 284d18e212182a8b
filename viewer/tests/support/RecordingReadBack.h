#pragma once

#include <tavrion/DvsFileReader.h>

#include <QString>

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
