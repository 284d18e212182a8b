/*
 * Turns one statistics report into the two translated parts of the live status line, each value
 * shown with one decimal.
 */
#include "LiveStatusText.h"

#include <QCoreApplication>

LiveStatusText LiveStatusText::from(const tavrion::TrStatisticInfo& info)
{
    // Divided by 1024 twice and by a million: a bandwidth of 1572864 gives "1.5", an event rate of
    // 2500000 gives "2.5".
    const double megabytes = static_cast<double>(info.bandwidth) * (1.0 / 1024) * (1.0 / 1024);
    const double megaEvents = static_cast<double>(info.eventRate) / 1000000;
    LiveStatusText text;
    text.bandwidth = QCoreApplication::translate("MainWidget", " Bandwidth: ") + QString::number(megabytes, 'f', 1) +
                     QStringLiteral(" MB/s ");
    text.eventRate = QCoreApplication::translate("MainWidget", " Events: ") + QString::number(megaEvents, 'f', 1) +
                     QStringLiteral(" MEv/s ");
    return text;
}
