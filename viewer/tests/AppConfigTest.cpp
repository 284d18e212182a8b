// The settings object over prepared settings files, its save, its snapshot across threads and
// its save at process exit.
#include "AppConfig.h"
#include "ExitGuard.h"
#include "QtMessageLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file and an empty one
// compare alike; a test that must tell them apart checks for emptiness first, as the shipped-copy
// test does.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file is truncated so it holds exactly the given bytes. A failed ASSERT here returns only
// from this helper, but gtest has already marked the calling test as failed.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// The three colours that one scheme name stands for, compared field by field against what the
// config holds.
struct Scheme {
    QColor on;
    QColor off;
    QColor background;
};

const Scheme kGray{{255, 255, 255}, {0, 0, 0}, {112, 112, 112}};
const Scheme kLight{{0, 0, 0}, {64, 126, 201}, {255, 255, 255}};
const Scheme kDark{{255, 255, 255}, {64, 126, 200}, {30, 37, 52}};
const Scheme kRedBlue{{255, 0, 0}, {0, 0, 255}, {112, 112, 112}};
const Scheme kRedGreen{{255, 0, 0}, {0, 255, 0}, {112, 112, 112}};

// Takes AppConfigValues so it can check both a config and its snapshot. Only the on colour's alpha
// is checked to be fully opaque.
void expectScheme(const AppConfigValues& v, const Scheme& s)
{
    EXPECT_EQ(v.eventColorOn, s.on);
    EXPECT_EQ(v.eventColorOff, s.off);
    EXPECT_EQ(v.backgroundColor, s.background);
    EXPECT_EQ(v.eventColorOn.alpha(), 255);
}

// A private home per test (its documents folder included) and a folder for the settings file.
class AppConfigTest : public ::testing::Test {
protected:
    // HOME points at a temporary folder, so the default data and config folders under its
    // Documents are created inside it. TearDown puts the saved value back. The message log is
    // cleared so each test counts only its own messages.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        savedHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        docs = home.path() + "/Documents";
        ASSERT_TRUE(QDir().mkpath(docs));
        ASSERT_TRUE(QDir().mkpath(home.path() + "/app"));
        ini = home.path() + "/app/config.ini";
        QtMessageLog::clear();
    }
    void TearDown() override { qputenv("HOME", savedHome); }

    // These expected defaults hold only while HOME points at this fixture's folder.
    QString dataDefault() const { return docs + "/TavrionData"; }
    QString configDir() const { return docs + "/TavrionConfig"; }
    // The files that ship beside the test executable under config/; the working copies are
    // compared against them.
    static QString shipped(const char* name) { return QCoreApplication::applicationDirPath() + "/config/" + name; }

    // Replaces the placeholders of a prepared file with this test's folders.
    QByteArray prepare(QByteArray text) const
    {
        // The kept folder, the non-ASCII folder and the regular file are made before substitution,
        // so placeholders name real paths. %GONE% is never created, so it names a folder that does
        // not exist. mkpath succeeds on an existing folder, so calling prepare several times in
        // one test is harmless.
        const QString kept = home.path() + "/kept";
        const QString utf8 = home.path() + QString::fromUtf8("/Aufnahmen-ü-数据");
        QDir().mkpath(kept);
        QDir().mkpath(utf8);
        writeAll(home.path() + "/a-file", "x");
        // QByteArray::replace replaces every occurrence, so one placeholder may appear for both
        // the output and the input key.
        text.replace("%GONE%", (home.path() + "/deleted").toUtf8());
        text.replace("%KEPT%", kept.toUtf8());
        text.replace("%UTF8%", utf8.toUtf8());
        text.replace("%FILE%", (home.path() + "/a-file").toUtf8());
        return text;
    }

    QTemporaryDir home;
    QByteArray savedHome;
    QString docs;
    QString ini;
};

enum class Problem { None, Unreadable, Damaged };

// One settings file and the values a load must give for it. Expected folders hold the same
// placeholders as the file and go through prepare before comparison.
struct LoadCase {
    const char* name;
    const char* file; // nullptr: no settings file at all
    const char* language;
    bool triggerEnable;
    const char* edge;
    uint32_t before;
    uint32_t after;
    const char* colorType;
    const Scheme* scheme;
    const char* output; // nullptr: the default data folder
    const char* input;
    Problem problem = Problem::None;
};

// Worked values from these rows: 99999999999 does not fit in uint32_t and gives 0, while
// 4294967295, the largest uint32_t, is kept. Both -5 and "abc" give 0. Without the enable key the
// edge stays "Rising Edge" and the trigger times stay 0. Once the enable key is present, even as
// false, the edge comes from the file and is empty when missing. Only lower-case "zh" is kept as a
// language; "fr" and "ZH" give "en".
const LoadCase kLoadCases[] = {
    {"NoFile", nullptr, "en", false, "Rising Edge", 0, 0, "Gray", &kGray, nullptr, nullptr},
    {"Empty", "", "en", false, "Rising Edge", 0, 0, "Gray", &kGray, nullptr, nullptr},
    {"DeletedRecordingFolder", "[Setting]\noutput_raw_file_path=%GONE%\ninput_raw_file_path=%KEPT%\n", "en", false,
     "Rising Edge", 0, 0, "Gray", &kGray, nullptr, "%KEPT%"},
    {"RecordingFolderIsAFile", "[Setting]\noutput_raw_file_path=%FILE%\n", "en", false, "Rising Edge", 0, 0, "Gray",
     &kGray, nullptr, nullptr},
    {"NonAsciiFolders", "[Setting]\noutput_raw_file_path=%UTF8%\ninput_raw_file_path=%UTF8%\n", "en", false,
     "Rising Edge", 0, 0, "Gray", &kGray, "%UTF8%", "%UTF8%"},
    {"TriggerKeysWithoutEnable",
     "[Setting]\ndvs_trigger_in_rec_edge_type=Falling Edge\ndvs_before_tirgger_in_save_time=5\n"
     "dvs_after_tirgger_in_save_time=7\n",
     "en", false, "Rising Edge", 0, 0, "Gray", &kGray, nullptr, nullptr},
    {"TriggerKeysWithEnable",
     "[Setting]\ndvs_trigger_in_rec_enable=true\ndvs_trigger_in_rec_edge_type=Falling Edge\n"
     "dvs_before_tirgger_in_save_time=5\ndvs_after_tirgger_in_save_time=7\n",
     "en", true, "Falling Edge", 5, 7, "Gray", &kGray, nullptr, nullptr},
    {"EnableWithoutEdge", "[Setting]\ndvs_trigger_in_rec_enable=true\ndvs_after_tirgger_in_save_time=3\n", "en", true,
     "", 0, 3, "Gray", &kGray, nullptr, nullptr},
    {"TriggerTimesNegativeAndText",
     "[Setting]\ndvs_trigger_in_rec_enable=false\ndvs_before_tirgger_in_save_time=-5\n"
     "dvs_after_tirgger_in_save_time=abc\n",
     "en", false, "", 0, 0, "Gray", &kGray, nullptr, nullptr},
    {"TriggerTimeTooLarge",
     "[Setting]\ndvs_trigger_in_rec_enable=true\ndvs_before_tirgger_in_save_time=99999999999\n"
     "dvs_after_tirgger_in_save_time=4294967295\n",
     "en", true, "", 0, 4294967295u, "Gray", &kGray, nullptr, nullptr},
    {"LanguageZh", "[Setting]\nlanguage=zh\n", "zh", false, "Rising Edge", 0, 0, "Gray", &kGray, nullptr, nullptr},
    {"LanguageFr", "[Setting]\nlanguage=fr\n", "en", false, "Rising Edge", 0, 0, "Gray", &kGray, nullptr, nullptr},
    {"LanguageUpperZh", "[Setting]\nlanguage=ZH\n", "en", false, "Rising Edge", 0, 0, "Gray", &kGray, nullptr, nullptr},
    {"SchemeLight", "[Setting]\ndvs_color_type=Light\n", "en", false, "Rising Edge", 0, 0, "Light", &kLight, nullptr,
     nullptr},
    {"SchemeDark", "[Setting]\ndvs_color_type=Dark\n", "en", false, "Rising Edge", 0, 0, "Dark", &kDark, nullptr,
     nullptr},
    {"SchemeRedBlue", "[Setting]\ndvs_color_type=RedBlue\n", "en", false, "Rising Edge", 0, 0, "RedBlue", &kRedBlue,
     nullptr, nullptr},
    {"SchemeRedGreen", "[Setting]\ndvs_color_type=RedGreen\n", "en", false, "Rising Edge", 0, 0, "RedGreen",
     &kRedGreen, nullptr, nullptr},
    // An unknown or damaged scheme name keeps its text and draws in Gray's colours.
    {"SchemeUnknown", "[Setting]\ndvs_color_type=Blue\n", "en", false, "Rising Edge", 0, 0, "Blue", &kGray, nullptr,
     nullptr},
    {"SchemeLowerCase", "[Setting]\ndvs_color_type=gray\n", "en", false, "Rising Edge", 0, 0, "gray", &kGray, nullptr,
     nullptr},
    {"SchemeEmpty", "[Setting]\ndvs_color_type=\n", "en", false, "Rising Edge", 0, 0, "", &kGray, nullptr, nullptr},
    {"FormatErrors", "[Setting]\nlanguage=zh\nthis line has no equals sign\n", "zh", false, "Rising Edge", 0, 0, "Gray",
     &kGray, nullptr, nullptr, Problem::Damaged},
};

// Each row runs with its own fixture, so it gets a fresh HOME and settings folder.
class AppConfigLoad : public AppConfigTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(AppConfigLoad, GivesTheStoredValueOrTheDefault)
{
    const LoadCase& c = GetParam();
    // With no file, prepare is still run so its folders exist. The settings path then names
    // nothing, which the config treats as a first start with no problem.
    if (c.file) {
        writeAll(ini, prepare(c.file));
    } else {
        prepare("");
    }
    // Everything compared below comes from the load this constructor performs.
    AppConfig config(ini);
    EXPECT_EQ(config.language, c.language);
    EXPECT_EQ(config.triggerInRecEnable, c.triggerEnable);
    EXPECT_EQ(config.triggerInEdgeType, c.edge);
    EXPECT_EQ(config.beforeTriggerInSaveTime, c.before);
    EXPECT_EQ(config.afterTriggerInSaveTime, c.after);
    EXPECT_EQ(config.dvsColorType, c.colorType);
    expectScheme(config, *c.scheme);
    // A folder that is missing or is a regular file falls back to the data default. In
    // DeletedRecordingFolder, the output falls back while the input keeps %KEPT%.
    EXPECT_EQ(config.outputRawFilePath, c.output ? QString::fromUtf8(prepare(c.output)) : dataDefault());
    EXPECT_EQ(config.inputRawFilePath, c.input ? QString::fromUtf8(prepare(c.input)) : dataDefault());
    EXPECT_EQ(config.videoSavePath, dataDefault());
    // Loading creates the default data folder even when the file named other folders.
    EXPECT_TRUE(QFileInfo(dataDefault()).isDir());
    EXPECT_EQ(config.dvsCameraCurrentConfigPath, configDir() + "/dvs_default_config.json");
    EXPECT_EQ(config.fusionCameraCurrentConfigPath, configDir() + "/fusion_camera_default_config.json");
    EXPECT_EQ(config.dvsDefaultConfigPath, shipped("dvs_default_config.json"));
    EXPECT_EQ(config.fusionDefaultConfigPath, shipped("fusion_cmaera_default_config.json"));
    // FormatErrors still reads language=zh from before its bad line, yet it must report a problem.
    EXPECT_EQ(config.loadProblem().isEmpty(), c.problem == Problem::None);
    // Only SchemeUnknown, SchemeLowerCase and SchemeEmpty log the warning. NoFile and Empty name
    // "Gray" and stay silent.
    EXPECT_EQ(QtMessageLog::contains("Unknown colour scheme"), c.scheme == &kGray && QString(c.colorType) != "Gray");
    // What the snapshot shows is what was loaded.
    const AppConfigValues snap = config.snapshot();
    // The snapshot must match the fields right after loading, with no explicit publish.
    EXPECT_EQ(snap.language, config.language);
    EXPECT_EQ(snap.outputRawFilePath, config.outputRawFilePath);
    EXPECT_EQ(snap.backgroundColor, config.backgroundColor);
}

// The row name becomes the test's suffix, e.g.
// Files/AppConfigLoad.GivesTheStoredValueOrTheDefault/SchemeDark.
INSTANTIATE_TEST_SUITE_P(Files, AppConfigLoad, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppConfigTest, SaveWritesTheSettingGroupAndLoadsBackEveryStoredField)
{
    // prepare creates the non-ASCII folder and returns its path, so the whole save and reload runs
    // on a non-ASCII path.
    const QString kept = QString::fromUtf8(prepare("%UTF8%"));
    {
        AppConfig config(ini);
        config.outputRawFilePath = kept;
        config.inputRawFilePath = kept;
        config.videoSavePath = kept;
        config.language = "fr"; // written as it stands, read back as "en"
        config.triggerInRecEnable = true;
        config.triggerInEdgeType = "Falling Edge";
        config.beforeTriggerInSaveTime = 12;
        config.afterTriggerInSaveTime = 34;
        config.dvsColorType = "Dark";
        config.dvsCameraCurrentConfigPath = kept + "/camera.json";
        // This value is set but is missing from the expected file below, and it reloads as the
        // working-copy default. The save therefore leaves this key out.
        config.fusionCameraCurrentConfigPath = kept + "/never-written.json";
        config.save();
        // save also applies the scheme name, so the colours are Dark's without a call of
        // applyColorType.
        expectScheme(config, kDark);
        EXPECT_TRUE(QtMessageLog::contains("Write to config file."));
    }
    // The comparison is exact: keys in alphabetical order under [Setting], so any extra or missing
    // key fails.
    const QString expected = QString("[Setting]\n"
                                     "dvs_after_tirgger_in_save_time=34\n"
                                     "dvs_before_tirgger_in_save_time=12\n"
                                     "dvs_camera_current_config_path=%1/camera.json\n"
                                     "dvs_color_type=Dark\n"
                                     "dvs_trigger_in_rec_edge_type=Falling Edge\n"
                                     "dvs_trigger_in_rec_enable=true\n"
                                     "input_raw_file_path=%1\n"
                                     "language=fr\n"
                                     "output_raw_file_path=%1\n"
                                     "video_save_path=%1\n")
                                 .arg(kept);
    EXPECT_EQ(QString::fromUtf8(readAll(ini)), expected);

    // A new instance over the written file shows what a later start would see.
    AppConfig again(ini);
    EXPECT_EQ(again.outputRawFilePath, kept);
    EXPECT_EQ(again.inputRawFilePath, kept);
    EXPECT_EQ(again.videoSavePath, kept);
    EXPECT_EQ(again.language, "en");
    EXPECT_TRUE(again.triggerInRecEnable);
    EXPECT_EQ(again.triggerInEdgeType, "Falling Edge");
    EXPECT_EQ(again.beforeTriggerInSaveTime, 12u);
    EXPECT_EQ(again.afterTriggerInSaveTime, 34u);
    EXPECT_EQ(again.dvsColorType, "Dark");
    expectScheme(again, kDark);
    EXPECT_EQ(again.dvsCameraCurrentConfigPath, kept + "/camera.json");
    EXPECT_EQ(again.fusionCameraCurrentConfigPath, configDir() + "/fusion_camera_default_config.json");
    EXPECT_TRUE(again.loadProblem().isEmpty());
}

// The first start copies both shipped files into the config folder, so the copy message appears
// twice.
TEST_F(AppConfigTest, WorkingCopiesAreMadeOnTheFirstStartAndNeverOverwritten)
{
    const QString dvsCopy = configDir() + "/dvs_default_config.json";
    const QString fusionCopy = configDir() + "/fusion_camera_default_config.json";
    {
        AppConfig first(ini);
        EXPECT_EQ(QtMessageLog::count("File copied successfully to:"), 2);
    }
    const QByteArray shippedDvs = readAll(shipped("dvs_default_config.json"));
    ASSERT_FALSE(shippedDvs.isEmpty());
    EXPECT_EQ(readAll(dvsCopy), shippedDvs);
    EXPECT_EQ(readAll(fusionCopy), readAll(shipped("fusion_cmaera_default_config.json")));

    // The operator's edits of the copies survive the second start, whose fusion copy is tried again.
    writeAll(dvsCopy, "{\"edited\": 1}");
    writeAll(fusionCopy, "{\"edited\": 2}");
    QtMessageLog::clear();
    // Both copies already exist, so nothing is copied and the paths point at the edited files.
    AppConfig second(ini);
    EXPECT_EQ(QtMessageLog::count("File copied successfully to:"), 0);
    EXPECT_EQ(second.dvsCameraCurrentConfigPath, dvsCopy);
    EXPECT_EQ(second.fusionCameraCurrentConfigPath, fusionCopy);
    EXPECT_EQ(readAll(dvsCopy), "{\"edited\": 1}");
    EXPECT_EQ(readAll(fusionCopy), "{\"edited\": 2}");
}

// Unlike a load, where an unknown name gives Gray's colours, applyColorType on an unknown name
// leaves the colours of the last known scheme in place. The snapshot shows those same colours.
TEST_F(AppConfigTest, AnUnknownSchemeKeepsTheColoursOfTheLastKnownOne)
{
    AppConfig config(ini);
    config.dvsColorType = "Light";
    config.applyColorType();
    expectScheme(config, kLight);
    config.dvsColorType = "gray";
    QtMessageLog::clear();
    config.applyColorType();
    expectScheme(config, kLight);
    EXPECT_TRUE(QtMessageLog::contains("Unknown colour scheme \"gray\""));
    expectScheme(config.snapshot(), kLight);
}

// A folder at the settings path can be neither read nor replaced. The problem text names the path
// with native separators, and save refuses to write, so the folder must survive.
TEST_F(AppConfigTest, AFileThatCannotBeReadIsNeverWrittenOver)
{
    // A folder where the file should be.
    ASSERT_TRUE(QDir().mkpath(ini));
    {
        AppConfig config(ini);
        EXPECT_EQ(config.language, "en");
        EXPECT_TRUE(config.loadProblem().contains(QDir::toNativeSeparators(ini)));
        EXPECT_TRUE(QtMessageLog::contains("Settings file " + ini));
        config.language = "zh";
        QtMessageLog::clear();
        config.save();
        EXPECT_TRUE(QtMessageLog::contains("it is not written over"));
        EXPECT_FALSE(QtMessageLog::contains("Write to config file."));
    }
    EXPECT_TRUE(QFileInfo(ini).isDir());
    ASSERT_TRUE(QDir(ini).removeRecursively());

    // A file without read permission (the superuser reads it all the same: nothing to check then).
    writeAll(ini, "[Setting]\nlanguage=zh\n");
    // Mode 0 removes all permissions, so an ordinary user cannot open the file.
    ASSERT_EQ(::chmod(ini.toLocal8Bit().constData(), 0), 0);
    QFile probe(ini);
    // If the open succeeds anyway, permissions are restored and the test ends early, since the
    // unreadable case cannot be made.
    if (probe.open(QIODevice::ReadOnly)) {
        ::chmod(ini.toLocal8Bit().constData(), 0600);
        return;
    }
    {
        // The load reports a problem, and the save must leave the stored bytes untouched.
        AppConfig config(ini);
        EXPECT_FALSE(config.loadProblem().isEmpty());
        config.save();
    }
    ::chmod(ini.toLocal8Bit().constData(), 0600);
    EXPECT_EQ(readAll(ini), "[Setting]\nlanguage=zh\n");
}

TEST_F(AppConfigTest, ADamagedFileIsKeptAsBakBeforeTheFirstSaveReplacesIt)
{
    // 4096 bytes of varying values that the settings reader cannot take as a settings file.
    QByteArray noise;
    for (int i = 0; i < 4096; ++i) {
        noise.append(char((i * 7919 + 13) % 256));
    }
    writeAll(ini, noise);
    // An older backup already exists, so the test can show it is replaced by the damaged file.
    writeAll(ini + ".bak", "an older backup");
    {
        AppConfig config(ini);
        EXPECT_EQ(config.language, "en");
        EXPECT_EQ(config.dvsColorType, "Gray");
        // The problem text names the backup the damaged file will be kept as.
        EXPECT_TRUE(config.loadProblem().contains("config.ini.bak"));
        EXPECT_TRUE(QtMessageLog::contains("format errors"));
        config.language = "zh";
        config.save();
        EXPECT_EQ(readAll(ini + ".bak"), noise);
        config.dvsColorType = "Dark";
        // The second save must not back up the file the first save wrote, so the backup still
        // holds the noise.
        config.save(); // the backup is made once
        EXPECT_EQ(readAll(ini + ".bak"), noise);
    }
    // The new file holds the settings alone, nothing of the noise.
    QSettings written(ini, QSettings::IniFormat);
    // Every key lies under Setting/, so nothing the reader made of the noise was written back.
    for (const QString& k : written.allKeys()) {
        EXPECT_TRUE(k.startsWith("Setting/")) << k.toStdString();
    }
    QtMessageLog::clear();
    AppConfig again(ini);
    EXPECT_TRUE(again.loadProblem().isEmpty());
    EXPECT_EQ(again.language, "zh");
    EXPECT_EQ(again.dvsColorType, "Dark");
    // The replacement file loads cleanly, and nothing reports a failed write.
    EXPECT_FALSE(QtMessageLog::contains("Writing the settings file"));
}

TEST_F(AppConfigTest, ADamagedFileKeepsItsReadableSettingsThroughTheReplacement)
{
    // The readable keys come before the broken line, so they survive the load and are written into
    // the replacement.
    const QByteArray damaged = "[Setting]\nfusion_camera_current_config_path=/kept/fusion.json\nlanguage=zh\nbroken\n";
    writeAll(ini, damaged);
    {
        AppConfig config(ini);
        EXPECT_FALSE(config.loadProblem().isEmpty());
        EXPECT_EQ(config.language, "zh");
        EXPECT_EQ(config.fusionCameraCurrentConfigPath, "/kept/fusion.json");
    } // saved by the destructor
    // The destructor's save backed up the damaged text byte for byte before replacing it.
    EXPECT_EQ(readAll(ini + ".bak"), damaged);
    const QString text = QString::fromUtf8(readAll(ini));
    EXPECT_TRUE(text.contains("\nfusion_camera_current_config_path=/kept/fusion.json\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nlanguage=zh\n"));
    // The unreadable line is not carried into the new file.
    EXPECT_FALSE(text.contains("broken"));
}

TEST_F(AppConfigTest, AFailedWriteIsWarnedAboutWithThePath)
{
    // A folder cannot be made under a regular file, so the write must fail. Loading finds nothing
    // there, which counts as a first start.
    const QString blocked = home.path() + "/a-file/config.ini"; // under a regular file
    writeAll(home.path() + "/a-file", "x");
    AppConfig config(blocked);
    EXPECT_TRUE(config.loadProblem().isEmpty()); // nothing there to read: first start
    config.save();
    EXPECT_TRUE(QtMessageLog::contains("Writing the settings file " + blocked + " failed."));
}

// ensureDirExists is true for an existing folder and creates missing parents. It is false for a
// regular file, for a path beneath one, and for an empty path.
TEST(AppConfigDirs, EnsureDirExistsCreatesParentsAndRefusesFiles)
{
    QTemporaryDir dir;
    EXPECT_TRUE(AppConfig::ensureDirExists(dir.path()));
    EXPECT_TRUE(AppConfig::ensureDirExists(dir.path() + "/a/b/c"));
    EXPECT_TRUE(QFileInfo(dir.path() + "/a/b/c").isDir());
    writeAll(dir.path() + "/file", "x");
    EXPECT_FALSE(AppConfig::ensureDirExists(dir.path() + "/file"));
    EXPECT_FALSE(AppConfig::ensureDirExists(dir.path() + "/file/sub"));
    EXPECT_FALSE(AppConfig::ensureDirExists(QString()));
}

// Threads read the snapshot while the GUI thread writes fields, applies schemes and saves: every
// snapshot is one consistent published state (its colours belong to its scheme name).
TEST_F(AppConfigTest, SnapshotReadersNeverSeeAHalfWrittenState)
{
    // The starting path and edge both end in "0" and are published before the readers start, so
    // even the first snapshot passes the check.
    AppConfig config(ini);
    const QString base = home.path() + "/rec-";
    config.outputRawFilePath = base + "0";
    config.triggerInEdgeType = "Edge 0";
    config.publish();
    const struct {
        const char* name;
        const Scheme* scheme;
    } schemes[] = {{"Gray", &kGray}, {"Light", &kLight}, {"Dark", &kDark}, {"RedBlue", &kRedBlue}};
    std::atomic<bool> stop{false};
    std::atomic<int> inconsistent{0};
    std::atomic<long> reads{0};
    std::vector<std::thread> readers;
    // Four readers loop until stop is set, each counting snapshots that break either consistency
    // rule.
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const AppConfigValues snap = config.snapshot();
                bool ok = false;
                for (const auto& s : schemes) {
                    if (snap.dvsColorType == s.name) {
                        // ok is set only when the snapshot's name matches one of the four schemes;
                        // any other name leaves it false and counts as inconsistent.
                        ok = snap.eventColorOn == s.scheme->on && snap.eventColorOff == s.scheme->off &&
                             snap.backgroundColor == s.scheme->background;
                    }
                }
                // The folder and the edge text are written together before each publish.
                ok = ok && snap.outputRawFilePath.endsWith(snap.triggerInEdgeType.right(1));
                // The path and the edge text share their last character. For example, i=13 gives
                // tag "3", so the path ends "rec-3" and the edge is "Edge 3", whose right(1) is
                // "3".
                if (!ok) {
                    ++inconsistent;
                }
                ++reads;
            }
        });
    }
    // Odd i only publishes the path and edge. Even i also sets the scheme (i=0 Gray, 2 Light, 4
    // Dark, 6 RedBlue, then repeating) and publishes through save when i%20 is 0, else through
    // applyColorType.
    for (int i = 0; i < 400; ++i) {
        const QString tag = QString::number(i % 10);
        config.outputRawFilePath = base + tag;
        config.triggerInEdgeType = "Edge " + tag;
        if (i % 2 == 1) {
            config.publish(); // a writer that does not save, such as opening a recording
            continue;
        }
        config.dvsColorType = schemes[(i / 2) % 4].name;
        if (i % 20 == 0) {
            config.save();
        } else {
            config.applyColorType();
        }
    }
    stop = true;
    for (auto& t : readers) {
        t.join();
    }
    // Zero inconsistent snapshots out of a positive number of reads; the second check shows the
    // readers ran at all.
    EXPECT_EQ(inconsistent.load(), 0);
    EXPECT_GT(reads.load(), 0);
}

// The instance is made once; later calls from any thread only return it.
TEST(AppConfigInstance, EightThreadsGetTheOneInstanceWhileTheGuiThreadSaves)
{
    QtMessageLog::clear();
    std::atomic<bool> go{false};
    std::vector<AppConfig*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // Each thread spins on go, so all eight call instance() together with the main thread's own
    // call.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) {
            }
            for (int i = 0; i < 200; ++i) {
                AppConfig* config = AppConfig::instance();
                if (seen[t] && seen[t] != config) {
                    seen[t] = nullptr;
                    return;
                }
                seen[t] = config;
                (void)config->snapshot().appDataPath;
            }
        });
    }
    go = true;
    AppConfig* mine = AppConfig::instance();
    for (int i = 0; i < 20; ++i) {
        mine->save();
    }
    for (auto& t : threads) {
        t.join();
    }
    for (AppConfig* p : seen) {
        EXPECT_EQ(p, mine);
    }
    // At most one, because the instance may already exist from an earlier test in this process and
    // the log was cleared.
    EXPECT_LE(QtMessageLog::count("app config path:"), 1);
    EXPECT_EQ(QCoreApplication::applicationName(), "Tavscope");
    EXPECT_EQ(QCoreApplication::organizationName(), "Tavrion");
    // The settings file is config.ini directly inside appDataPath.
    EXPECT_EQ(mine->appDataPath + "/config.ini", mine->iniPath());
    EXPECT_TRUE(mine->appDataPath.endsWith("/Tavrion/Tavscope"));
}

// The settings save when the process ends, without any call of save(): a child run of this
// program changes fields of the instance and returns; its static destruction writes the file.
const char* const kExitHomeVariable = "TAVSCOPE_TEST_EXIT_HOME";

TEST(AppConfigAtExitChild, ChangesFieldsAndReturns)
{
    const QString home = qEnvironmentVariable(kExitHomeVariable);
    // In a normal run the variable is unset, so this test is skipped; it does its work only when
    // started by the parent test.
    if (home.isEmpty()) {
        GTEST_SKIP() << "runs only as the child of AppConfigAtExit";
    }
    ExitGuard::useHome(home);
    // Fields are changed without save(), so only the save at process exit can put them in the
    // file.
    AppConfig* config = AppConfig::instance();
    config->language = "zh";
    config->dvsColorType = "Light";
    config->afterTriggerInSaveTime = 9;
}

TEST(AppConfigAtExit, TheSettingsAreSavedWhenTheProcessEnds)
{
    QTemporaryDir home;
    ASSERT_TRUE(QDir().mkpath(home.path() + "/Documents"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child gets a fresh home folder whose Documents already exist.
    env.insert(kExitHomeVariable, home.path());
    // A shard of this program would otherwise pass its share on, and the child might run nothing.
    for (const char* shardVariable : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"}) {
        env.remove(shardVariable);
    }
    child.setProcessEnvironment(env);
    // The child's error output goes straight to this process's, while its standard output is
    // captured for the checks below.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // This same executable runs with only the child test selected.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=AppConfigAtExitChild.*"});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(child.waitForFinished(120000));
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    ASSERT_EQ(child.exitCode(), 0) << out.toStdString();
    // A skipped child also exits with 0, so the OK line proves the child test really ran.
    ASSERT_TRUE(out.contains("[       OK ] AppConfigAtExitChild.ChangesFieldsAndReturns")) << out.toStdString();

    // The file under the given home where the child's instance kept its settings.
    const QString ini = home.path() + "/.local/share/Tavrion/Tavscope/config.ini";
    const QString text = QString::fromUtf8(readAll(ini));
    EXPECT_TRUE(text.startsWith("[Setting]\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nlanguage=zh\n"));
    EXPECT_TRUE(text.contains("\ndvs_color_type=Light\n"));
    EXPECT_TRUE(text.contains("\ndvs_after_tirgger_in_save_time=9\n"));
    // The unchanged output folder is written too, as the default under the given home's Documents.
    EXPECT_TRUE(text.contains("\noutput_raw_file_path=" + home.path() + "/Documents/TavrionData\n"));
    // The working copy was made in the child's run under the given home.
    EXPECT_TRUE(QFileInfo(home.path() + "/Documents/TavrionConfig/dvs_default_config.json").isFile());
}

} // namespace
