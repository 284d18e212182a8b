#pragma once

#include <QMetaType>

// The kind of a status tip (a toast). Passed and stored as an int: any value other than a
// warning or an error shows as a success.
enum TrMessageType : int {
    TrMessageSuccess = 0,
    TrMessageWarning = 1,
    TrMessageError = 2,
};
Q_DECLARE_METATYPE(TrMessageType)
