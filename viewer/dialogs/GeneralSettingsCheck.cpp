/*
 * Checks the general-settings texts field by field in the form's order and returns the first
 * refusal with an untranslated message; a default Result means Save may go ahead. Seconds use the
 * strict digits-only reading with the 32-bit maximum as bound.
 */
#include "GeneralSettingsCheck.h"

#include "DialogNumberText.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdint>
#include <limits>

namespace {

const char* const kSecondsMessage =
    QT_TRANSLATE_NOOP("TrGeneralSetting", "Enter a whole number of seconds from 0 to 4294967295.");
const char* const kFolderMessage = QT_TRANSLATE_NOOP("TrGeneralSetting", "This folder does not exist.");
const char* const kEdgeMessage = QT_TRANSLATE_NOOP("TrGeneralSetting", "Choose Rising Edge or Falling Edge.");

bool isFolder(const QString& path)
{
    // An empty path counts as no folder.
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

bool GeneralSettingsCheck::isSecondsText(const QString& text)
{
    // The bound has 10 digits, so "04294967295" is refused for its 11 characters even though its
    // value fits.
    return DialogNumberText::strict(text, std::numeric_limits<uint32_t>::max()).has_value();
}

bool GeneralSettingsCheck::isEdgeText(const QString& text)
{
    // Exact match, case and spacing included, against the untranslated texts: "rising edge" or a
    // translated label fails.
    return text == QLatin1String("Rising Edge") || text == QLatin1String("Falling Edge");
}

GeneralSettingsCheck::Result GeneralSettingsCheck::check(const Texts& texts)
{
    if (!isFolder(texts.rawFolder)) {
        return {Field::RawFolder, kFolderMessage};
    }
    if (!isFolder(texts.videoFolder)) {
        return {Field::VideoFolder, kFolderMessage};
    }
    if (!isEdgeText(texts.edge)) {
        return {Field::Edge, kEdgeMessage};
    }
    if (!isSecondsText(texts.beforeTime)) {
        return {Field::BeforeTime, kSecondsMessage};
    }
    if (!isSecondsText(texts.afterTime)) {
        return {Field::AfterTime, kSecondsMessage};
    }
    return {};
}
