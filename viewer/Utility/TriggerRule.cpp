/*
 * Decides from the configured edge name and an event's polarity whether a timed recording starts.
 */
#include "TriggerRule.h"

bool TriggerRule::starts(const QString& edgeSetting, int16_t polarity)
{
    if (edgeSetting == QLatin1String("Rising Edge")) {
        return polarity == 1;
    }
    if (edgeSetting == QLatin1String("Falling Edge")) {
        return polarity == 0;
    }
    return false;
}
