/*
 * Checks an export or cut target in the order times, range, folder, name, then identity with the
 * open recording, and returns the first refusal through refused, which leaves every other Result
 * field at its default. Only a passing check carries the parsed times, the completed file name,
 * the joined path and whether that path already exists.
 */
#include "ExportTargetCheck.h"

#include "DialogNumberText.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <limits>

namespace {

const char* const kTimesNotWhole =
    QT_TRANSLATE_NOOP("ExportTargetCheck", "The start and end times must be whole numbers of microseconds.");
const char* const kEndNotAfterStart = QT_TRANSLATE_NOOP("ExportTargetCheck", "The end time must be after the start time.");
const char* const kOutsideRecording = QT_TRANSLATE_NOOP("ExportTargetCheck", "The range must lie inside the recording.");
const char* const kNoFolder = QT_TRANSLATE_NOOP("ExportTargetCheck", "This folder does not exist.");
const char* const kNotPlainName = QT_TRANSLATE_NOOP("ExportTargetCheck", "Enter a file name without a folder.");
const char* const kOpenRecording = QT_TRANSLATE_NOOP("ExportTargetCheck", "The output cannot be the open recording.");

ExportTargetCheck::Result refused(const char* why)
{
    ExportTargetCheck::Result result;
    result.refusal = why;
    return result;
}

} // namespace

bool ExportTargetCheck::sameFile(const QString& a, const QString& b)
{
    // canonicalFilePath is empty for a path that does not exist, so a new output never counts as
    // the open recording, even when b is missing too.
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

ExportTargetCheck::Result ExportTargetCheck::check(const Request& request)
{
    // With the full uint64 bound, strict limits the texts only to digits and at most 20 of them;
    // the recording's own limits follow below.
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    const auto start = DialogNumberText::strict(request.startText, kMax);
    const auto end = DialogNumberText::strict(request.endText, kMax);
    if (!start || !end) {
        return refused(kTimesNotWhole);
    }
    // Equal times are refused too: start 5 with end 5 fails.
    if (*start >= *end) {
        return refused(kEndNotAfterStart);
    }
    // Both bounds are inclusive: begin 100 and end 200 accept a range 100 to 200 and refuse an end
    // of 201.
    if (*start < request.recordingBegin || *end > request.recordingEnd) {
        return refused(kOutsideRecording);
    }
    if (request.folder.isEmpty() || !QFileInfo(request.folder).isDir()) {
        return refused(kNoFolder);
    }
    QString name = request.fileName;
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/'))) {
        return refused(kNotPlainName);
    }
    // The readers know a recording by its ending, letter case included.
    if (!name.endsWith(request.ending)) {
        // "cut" with ".raw" becomes "cut.raw", while "cut.RAW" becomes "cut.RAW.raw".
        name += request.ending;
    }
    Result result;
    result.start = *start;
    result.end = *end;
    result.fileName = name;
    result.outputPath = request.folder + QLatin1Char('/') + name;
    // Compared only after the ending is added, because only the final path can name the open
    // recording.
    if (sameFile(result.outputPath, request.openRecording)) {
        return refused(kOpenRecording);
    }
    // An existing output is reported, not refused; replacing it is left to the caller.
    result.exists = QFileInfo::exists(result.outputPath);
    return result;
}
