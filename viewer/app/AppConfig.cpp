/*
 * Loads the viewer's settings from an INI file into the inherited value fields, fills gaps with
 * defaults, and writes them back on save. The constructor first probes the file directly
 * (checkFile), then parses it through QSettings and runs load(), whose steps stop early when the
 * documents folder is unknown. A format or access error that QSettings reports afterwards marks a
 * file that passed the probe as Damaged or Unreadable. save() never touches an unreadable file; a
 * damaged one is first copied aside by replaceDamagedFile(). Every path that changes fields ends
 * in publish(), which copies them into a mutex-guarded snapshot for other threads.
 */
#include "AppConfig.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <array>

namespace {

// Every stored key lives under this group prefix; replaceDamagedFile also uses it to pick which
// keys survive.
const QString kGroup = QStringLiteral("Setting/");

// Builds the full key, e.g. "language" -> "Setting/language".
QString key(const char* name)
{
    return kGroup + QLatin1String(name);
}

struct ColorScheme {
    const char* name;
    QColor on;
    QColor off;
    QColor background;
};

// One row per accepted dvs_color_type name, matched exactly and case-sensitively by
// applyColorType.
const std::array<ColorScheme, 5>& colorSchemes()
{
    static const std::array<ColorScheme, 5> schemes{{
        {"Gray", QColor(255, 255, 255), QColor(0, 0, 0), QColor(112, 112, 112)},
        {"RedBlue", QColor(255, 0, 0), QColor(0, 0, 255), QColor(112, 112, 112)},
        {"Dark", QColor(255, 255, 255), QColor(64, 126, 200), QColor(30, 37, 52)},
        {"RedGreen", QColor(255, 0, 0), QColor(0, 255, 0), QColor(112, 112, 112)},
        {"Light", QColor(0, 0, 0), QColor(64, 126, 201), QColor(255, 255, 255)},
    }};
    return schemes;
}

QString documentsLocation()
{
    // Empty when the platform has no documents folder, which load() treats as the end of loading.
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// Stored seconds: anything that is not an unsigned 32-bit number reads as 0.
uint32_t storedSeconds(const QSettings& settings, const char* name)
{
    bool ok = false;
    // Whitespace is trimmed before parsing, so " 30 " reads as 30, while "-5" or "abc" fail and
    // give 0.
    const uint value = settings.value(key(name)).toString().trimmed().toUInt(&ok);
    return ok ? value : 0;
}

} // namespace

AppConfig* AppConfig::instance()
{
    // Names, path, folder and debug line happen once, under the static's thread-safe
    // initialisation; later calls from any thread only read the pointer.
    static AppConfig* const config = [] {
        // The names come first because the application-data location is built from them.
        QCoreApplication::setApplicationName(QStringLiteral("Tavscope"));
        QCoreApplication::setOrganizationName(QStringLiteral("Tavrion"));
        const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        qDebug().noquote() << "app config path:" << path;
        ensureDirExists(path);
        // A function-local static, so it is destroyed at process exit and its destructor saves the
        // file then.
        static AppConfig instance(path + QStringLiteral("/config.ini"));
        // Set from the location itself and published again, because the constructor's publish ran
        // before this line.
        instance.appDataPath = path;
        instance.publish();
        return &instance;
    }();
    return config;
}

AppConfig::AppConfig(QString iniPath) : iniPath_(std::move(iniPath))
{
    appDataPath = QFileInfo(iniPath_).path();
    // Runs before QSettings opens the file, so an unreadable file is found by direct probing and
    // is not silently taken for an empty one.
    checkFile();
    settings = std::make_unique<QSettings>(iniPath_, QSettings::IniFormat);
    // QSettings reads the file at the first access and parses a group only when a key of it is
    // asked for: listing every key parses all of it, so the status tells about the whole file.
    (void)settings->allKeys();
    load();
    // Only a file that passed checkFile is relabelled here: FormatError becomes Damaged, any other
    // error Unreadable.
    if (problem_ == FileProblem::None && settings->status() != QSettings::NoError) {
        problem_ = settings->status() == QSettings::FormatError ? FileProblem::Damaged : FileProblem::Unreadable;
        problemCause_ = settings->status() == QSettings::FormatError ? QStringLiteral("format errors")
                                                                      : QStringLiteral("access error");
    }
    if (problem_ != FileProblem::None) {
        qWarning().noquote() << "Settings file" << iniPath_ << "could not be loaded:" << problemCause_;
    }
    // A damaged file is copied aside at the next save, not at load time.
    backupPending_ = problem_ == FileProblem::Damaged;
    publish();
}

AppConfig::~AppConfig()
{
    save();
}

// A file that is there but cannot be opened (no permission, a folder in its place) must not be
// written over with defaults.
void AppConfig::checkFile()
{
    const QFileInfo info(iniPath_);
    // A missing file is no problem: load falls back to defaults and save creates it.
    if (!info.exists()) {
        return;
    }
    if (!info.isFile()) {
        problem_ = FileProblem::Unreadable;
        problemCause_ = QStringLiteral("not a file");
        return;
    }
    QFile file(iniPath_);
    if (!file.open(QIODevice::ReadOnly)) {
        problem_ = FileProblem::Unreadable;
        problemCause_ = file.errorString();
    }
}

// Steps in the file's order; a missing documents folder stops loading where it is needed.
void AppConfig::load()
{
    // The two flags differ per folder: the output folder stays silent on both failures, the input
    // folder warns when the documents folder is unknown and logs a failed creation.
    if (!loadFolder(outputRawFilePath, "output_raw_file_path", false, false)) {
        return;
    }
    if (!loadFolder(inputRawFilePath, "input_raw_file_path", true, true)) {
        return;
    }
    language = settings->value(key("language")).toString();
    if (language != QLatin1String("en") && language != QLatin1String("zh")) {
        language = QStringLiteral("en");
    }
    if (!loadFolder(videoSavePath, "video_save_path", false, true)) {
        return;
    }
    // The shipped parameter files sit in a config folder next to the executable and are recomputed
    // at each start.
    const QString programDir = QCoreApplication::applicationDirPath();
    dvsDefaultConfigPath = programDir + QStringLiteral("/config/dvs_default_config.json");
    fusionDefaultConfigPath = programDir + QStringLiteral("/config/fusion_cmaera_default_config.json");
    if (!loadWorkingCopy(dvsCameraCurrentConfigPath, "dvs_camera_current_config_path", dvsDefaultConfigPath,
                         "/dvs_default_config.json")) {
        return;
    }
    if (!loadWorkingCopy(fusionCameraCurrentConfigPath, "fusion_camera_current_config_path", fusionDefaultConfigPath,
                         "/fusion_camera_default_config.json")) {
        return;
    }
    loadTrigger();
    // "Gray" is used only when the key is absent; a stored unknown name is kept and left to
    // applyColorType to warn about.
    dvsColorType = settings->contains(key("dvs_color_type")) ? settings->value(key("dvs_color_type")).toString()
                                                              : QStringLiteral("Gray");
    applyColorType();
}

bool AppConfig::loadFolder(QString& field, const char* name, bool warnWithoutDocuments, bool reportCreateFailure)
{
    field = settings->value(key(name)).toString();
    // A stored path is kept only when it names an existing folder; an empty or vanished one falls
    // back to a folder under the documents folder.
    if (!field.isEmpty() && QFileInfo(field).isDir()) {
        return true;
    }
    const QString docs = documentsLocation();
    if (docs.isEmpty()) {
        if (warnWithoutDocuments) {
            qWarning() << "Unable to get documents location.";
        }
        return false;
    }
    // Returns true even when creation fails, so loading goes on with a path that may not exist.
    field = docs + QStringLiteral("/TavrionData");
    if (!ensureDirExists(field) && reportCreateFailure) {
        qDebug() << "Create raw file path failed.";
    }
    return true;
}

bool AppConfig::loadWorkingCopy(QString& field, const char* name, const QString& shipped, const char* fileName)
{
    field = settings->value(key(name)).toString();
    // Unlike loadFolder, a stored file path is kept as it is, without checking that the file
    // exists.
    if (!field.isEmpty()) {
        return true;
    }
    const QString docs = documentsLocation();
    if (docs.isEmpty()) {
        return false;
    }
    const QString dir = docs + QStringLiteral("/TavrionConfig");
    ensureDirExists(dir);
    // fileName begins with a slash, so it is appended directly to the folder.
    const QString copy = dir + QLatin1String(fileName);
    // QFile::copy never replaces an existing file, so an edited working copy survives.
    if (QFile::copy(shipped, copy)) {
        qDebug().noquote() << "File copied successfully to:" << dir;
    }
    // The field names the copy whether or not this call copied anything, e.g. when the shipped
    // file is missing.
    field = copy;
    return true;
}

void AppConfig::loadTrigger()
{
    // The enable key alone decides: without it all four get defaults; with it the other three are
    // read even if absent, and an absent edge type reads as an empty string, which
    // TriggerRule::starts never accepts.
    if (!settings->contains(key("dvs_trigger_in_rec_enable"))) {
        triggerInRecEnable = false;
        triggerInEdgeType = QStringLiteral("Rising Edge");
        beforeTriggerInSaveTime = 0;
        afterTriggerInSaveTime = 0;
        return;
    }
    triggerInRecEnable = settings->value(key("dvs_trigger_in_rec_enable")).toBool();
    triggerInEdgeType = settings->value(key("dvs_trigger_in_rec_edge_type")).toString();
    beforeTriggerInSaveTime = storedSeconds(*settings, "dvs_before_tirgger_in_save_time");
    afterTriggerInSaveTime = storedSeconds(*settings, "dvs_after_tirgger_in_save_time");
}

void AppConfig::applyColorType()
{
    bool known = false;
    for (const ColorScheme& scheme : colorSchemes()) {
        if (dvsColorType == QLatin1String(scheme.name)) {
            eventColorOn = scheme.on;
            eventColorOff = scheme.off;
            backgroundColor = scheme.background;
            known = true;
            break;
        }
    }
    if (!known) {
        qWarning().noquote() << QStringLiteral("Unknown colour scheme \"%1\"; the colours stay as they are.").arg(dvsColorType);
    }
    // Publishes whether or not a scheme matched, so a caller that changes dvsColorType and calls
    // this needs no separate publish.
    publish();
}

void AppConfig::save()
{
    // Colours are applied first so the published snapshot matches the scheme being written.
    applyColorType();
    if (problem_ == FileProblem::Unreadable) {
        qWarning().noquote() << "Settings file" << iniPath_ << "could not be read at start-up; it is not written over.";
        return;
    }
    // A damaged file is written only after its backup succeeded; if the copy fails nothing is
    // saved and backupPending_ stays set, so the next save tries again.
    if (backupPending_ && !replaceDamagedFile()) {
        return;
    }
    writeFields();
    settings->sync();
    // A failed sync is only logged; the debug line below is printed either way.
    if (settings->status() != QSettings::NoError) {
        qWarning().noquote() << "Writing the settings file" << iniPath_ << "failed.";
    }
    qDebug() << "Write to config file.";
}

// The damaged file is kept beside it, then a clean file takes its place with every setting that
// could still be read, so the status of later syncs tells the truth again.
bool AppConfig::replaceDamagedFile()
{
    const QString backup = iniPath_ + QStringLiteral(".bak");
    // The previous backup is removed first because QFile::copy does not replace an existing file.
    QFile::remove(backup);
    if (!QFile::copy(iniPath_, backup)) {
        qWarning().noquote() << "Settings file" << iniPath_ << "has format errors and could not be copied to" << backup
                             << "- it is not written over.";
        return false;
    }
    qWarning().noquote() << "Settings file" << iniPath_ << "had format errors; it was copied to" << backup;
    // Only the viewer's own group is carried over: whatever else was parsed out of the damage is noise.
    QStringList keys;
    QVariantList values;
    for (const QString& k : settings->allKeys()) {
        if (k.startsWith(kGroup)) {
            keys.append(k);
            values.append(settings->value(k));
        }
    }
    // The old QSettings is destroyed before the file is removed, so its final sync cannot put the
    // damaged content back; the new object starts from no file and gets the carried keys.
    settings.reset();
    QFile::remove(iniPath_);
    settings = std::make_unique<QSettings>(iniPath_, QSettings::IniFormat);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // The keys already carry the group prefix, so they are set as they were read.
        settings->setValue(keys[i], values[i]);
    }
    backupPending_ = false;
    return true;
}

void AppConfig::writeFields()
{
    // Only these ten fields are stored; appDataPath and the default parameter-file paths are
    // recomputed at each start.
    settings->setValue(key("output_raw_file_path"), outputRawFilePath);
    settings->setValue(key("input_raw_file_path"), inputRawFilePath);
    settings->setValue(key("language"), language);
    settings->setValue(key("video_save_path"), videoSavePath);
    settings->setValue(key("dvs_trigger_in_rec_enable"), triggerInRecEnable);
    settings->setValue(key("dvs_trigger_in_rec_edge_type"), triggerInEdgeType);
    settings->setValue(key("dvs_before_tirgger_in_save_time"), beforeTriggerInSaveTime);
    settings->setValue(key("dvs_after_tirgger_in_save_time"), afterTriggerInSaveTime);
    settings->setValue(key("dvs_color_type"), dvsColorType);
    settings->setValue(key("dvs_camera_current_config_path"), dvsCameraCurrentConfigPath);
}

void AppConfig::publish()
{
    // Binds to the base part of *this, so the assignment under the lock copies only the
    // AppConfigValues fields.
    const AppConfigValues& fields = *this;
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    snapshot_ = fields;
}

AppConfigValues AppConfig::snapshot() const
{
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    return snapshot_;
}

QString AppConfig::loadProblem() const
{
    // Translated when asked, since the catalogue is installed after the settings are loaded.
    switch (problem_) {
    case FileProblem::Unreadable:
        return tr("The settings file %1 cannot be read. Default settings are used and the file is left unchanged.")
            .arg(QDir::toNativeSeparators(iniPath_));
    case FileProblem::Damaged:
        return tr("The settings file %1 is damaged. Readable values are used; a copy is kept as %2.")
            .arg(QDir::toNativeSeparators(iniPath_), QDir::toNativeSeparators(iniPath_ + QStringLiteral(".bak")));
    case FileProblem::None:
        break;
    }
    return {};
}

bool AppConfig::ensureDirExists(const QString& path)
{
    // An empty path returns false without touching the file system.
    if (path.isEmpty()) {
        return false;
    }
    return QFileInfo(path).isDir() || QDir().mkpath(path);
}
