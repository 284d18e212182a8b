#pragma once

#include <QString>

#include <cstdint>

// The check of an export or cut target before the operation runs: a range inside the recording, an
// existing folder, a plain file name with the operation's ending, and an output that is not the
// open recording itself. Plain, so that tests drive it without a screen.
class ExportTargetCheck {
public:
    struct Request {
        QString startText;
        QString endText;
        QString folder;
        QString fileName;
        uint64_t recordingBegin = 0; // the recording's first and last time, inclusive
        uint64_t recordingEnd = 0;
        QString openRecording;       // the path of the recording the operation reads
        QString ending;              // ".mp4" or ".raw"
    };

    struct Result {
        // Untranslated, in the context "ExportTargetCheck"; null when the target passes.
        const char* refusal = nullptr;
        uint64_t start = 0;
        uint64_t end = 0;
        QString fileName;   // with the ending appended where it was missing
        QString outputPath; // folder + "/" + fileName, joined as they stand
        bool exists = false; // the output exists and would be replaced

        bool passed() const { return refusal == nullptr; }
    };

    static Result check(const Request& request);
    // Whether two paths name one file, after links and "." or ".." parts are resolved.
    static bool sameFile(const QString& a, const QString& b);
};
