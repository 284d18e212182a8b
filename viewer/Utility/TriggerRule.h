#pragma once

#include <QString>

#include <cstdint>

// Which trigger-input edges start a timed recording, and the camera's pre-trigger cache length.
class TriggerRule {
public:
    // "Rising Edge" starts on polarity 1, "Falling Edge" on polarity 0, compared case-sensitively;
    // any other setting starts nothing.
    static bool starts(const QString& edgeSetting, int16_t polarity);
    // The before-trigger seconds as the camera takes them: 16 bits (70000 -> 4464).
    static uint16_t cacheSeconds(uint32_t beforeSeconds) { return static_cast<uint16_t>(beforeSeconds); }
};
