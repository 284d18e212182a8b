#pragma once

#include "AppConfigValues.h"

#include <QCoreApplication>
#include <QString>

#include <memory>
#include <mutex>

class QSettings;

// The viewer's settings: one process-wide instance that reads "config.ini" once at start-up,
// completes missing or unusable values with defaults (creating the folders they name and copying
// the shipped parameter files into the documents folder), and writes the file back on save() and
// when the process ends.
//
// Threads: the fields (inherited from AppConfigValues) are read and written on the GUI thread
// only. Every other thread reads snapshot(), a copy of all fields that the GUI thread refreshes
// in the constructor, applyColorType(), save() and publish(); writers that do not save call
// publish() after changing fields.
//
// A settings file that exists but cannot be read is never written over; a file with format
// errors is kept as "config.ini.bak" before the first save replaces it. loadProblem() tells the
// operator about either.
class AppConfig : public AppConfigValues {
    Q_DECLARE_TR_FUNCTIONS(AppConfig)

public:
    // The process-wide instance. The first call sets the application and organisation names,
    // creates the application-data folder and loads its "config.ini"; later calls, from any
    // thread, only return the instance. It saves itself when the process ends.
    static AppConfig* instance();

    // Loads the settings file at iniPath; tests use it directly, the viewer through instance().
    explicit AppConfig(QString iniPath);
    ~AppConfig();
    AppConfig(const AppConfig&) = delete;
    AppConfig& operator=(const AppConfig&) = delete;

    // Applies the colour scheme, writes the stored fields and syncs the file (GUI thread).
    void save();
    // Sets the three colours from dvsColorType; an unknown name keeps them and is warned about.
    void applyColorType();
    // Refreshes the snapshot from the fields without writing the file (GUI thread).
    void publish();
    // A copy of the fields as last published; safe from any thread.
    AppConfigValues snapshot() const;
    // A short text for the operator when the file could not be read or was damaged; empty otherwise.
    QString loadProblem() const;
    const QString& iniPath() const { return iniPath_; }

    // True when the folder exists or could be created with all missing parents.
    static bool ensureDirExists(const QString& path);

private:
    enum class FileProblem { None, Unreadable, Damaged };

    void checkFile();
    void load();
    bool loadFolder(QString& field, const char* key, bool warnWithoutDocuments, bool reportCreateFailure);
    bool loadWorkingCopy(QString& field, const char* key, const QString& shipped, const char* fileName);
    void loadTrigger();
    bool replaceDamagedFile();
    void writeFields();

    QString iniPath_;
    FileProblem problem_ = FileProblem::None;
    QString problemCause_;
    bool backupPending_ = false;
    mutable std::mutex snapshotMutex_;
    AppConfigValues snapshot_;
    std::unique_ptr<QSettings> settings;
};
