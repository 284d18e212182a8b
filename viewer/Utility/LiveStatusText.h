#pragma once

#include <tavrion/TrStatisticInfo.h>

#include <QString>

// The status line of a live camera, made from one statistics report: " Bandwidth: X.X MB/s " and
// " Events: Y.Y MEv/s " (translated in the main window's context). A value type, so the camera's
// statistics thread formats it and hands it to the GUI thread by value.
struct LiveStatusText {
    QString bandwidth;
    QString eventRate;

    static LiveStatusText from(const tavrion::TrStatisticInfo& info);
    // Both parts, their blanks kept.
    QString line() const { return bandwidth + eventRate; }
};
