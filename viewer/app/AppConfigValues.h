#pragma once

#include <QColor>
#include <QString>

#include <cstdint>

// The viewer's settings as plain values, in the order of the settings object's fields.
// AppConfig holds them as its own fields; its snapshot is a copy of this struct, the only form
// in which threads other than the GUI thread see the settings.
struct AppConfigValues {
    QString appDataPath;
    QString outputRawFilePath;
    QString inputRawFilePath;
    QString videoSavePath;
    QString language;
    bool triggerInRecEnable = false;
    QString triggerInEdgeType;
    uint32_t beforeTriggerInSaveTime = 0;
    uint32_t afterTriggerInSaveTime = 0;
    QString dvsColorType;
    // The "Gray" scheme's colours until a scheme is applied, so an unknown scheme name never
    // leaves the event image without colours.
    QColor eventColorOn{255, 255, 255};
    QColor eventColorOff{0, 0, 0};
    QColor backgroundColor{112, 112, 112};
    QString dvsDefaultConfigPath;
    QString fusionDefaultConfigPath;
    QString dvsCameraCurrentConfigPath;
    QString fusionCameraCurrentConfigPath;
};
