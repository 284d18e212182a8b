#pragma once

#include <QString>

// The Save check of the general settings: values a trigger recording can work with. A refused
// field would otherwise switch trigger recording off or make every recording fail without a word.
class GeneralSettingsCheck {
public:
    enum class Field { None, RawFolder, VideoFolder, Edge, BeforeTime, AfterTime };

    struct Texts {
        QString rawFolder;
        QString videoFolder;
        QString edge;
        QString beforeTime;
        QString afterTime;
    };

    struct Result {
        Field field = Field::None;
        // Untranslated, in the context "TrGeneralSetting"; null when nothing is refused.
        const char* message = nullptr;
    };

    // The first refused field in the form's order: folders, edge, seconds.
    static Result check(const Texts& texts);
    // Seconds as the settings store them: 0 to 4294967295, digits only.
    static bool isSecondsText(const QString& text);
    static bool isEdgeText(const QString& text);
};
