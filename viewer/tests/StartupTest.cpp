// The splash, and whole starts of the program in child processes (offscreen, a home of their own).
#include "InitDialog.h"
#include "ModalAnswerer.h"
#include "QtMessageLog.h"
#include "StartupProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Checks the splash dialog in-process and then runs the whole built program as child processes.
// The splash tests construct `InitDialog` directly and check its window flags, shadow, fixed
// widget sizes, version label and log line, and its single-shot close timer. They then check that
// it closes itself after about two seconds, or at once through its close button. The
// `StartupProgram` fixture builds a fresh temporary home for each test and starts the program with
// the probe option. It collects the exit code, standard output and standard error lines, then
// checks the probe's timings, the order of log lines, and the files left in that home.
TEST(Splash, IsAFramelessShadowedWindowShowingTheVersion)
{
    QtMessageLog::clear();
    InitDialog splash;
    EXPECT_EQ(splash.windowFlags(), Qt::Window | Qt::FramelessWindowHint);
    EXPECT_TRUE(splash.testAttribute(Qt::WA_TranslucentBackground));
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(splash.graphicsEffect());
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->parent(), &splash);
    EXPECT_EQ(shadow->offset(), QPointF(0, 0));
    EXPECT_EQ(shadow->color(), QColor("#444444"));
    EXPECT_EQ(shadow->blurRadius(), 30);
    EXPECT_EQ(splash.contentsMargins(), QMargins(10, 10, 10, 10));
    EXPECT_EQ(splash.windowTitle(), "Dialog");
    EXPECT_EQ(splash.styleSheet(), "font: 16px \"Noto Sans SC Medium\";");

    auto* version = splash.findChild<QLabel*>("lb_version");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), "Version: 1.2.3");
    EXPECT_EQ(version->minimumSize(), QSize(308, 25));
    EXPECT_EQ(QtMessageLog::count("Tavscope Version: 1.2.3"), 1);

    // Each widget listed here must have equal minimum and maximum sizes, so its size is fixed.
    const struct {
        const char* name;
        QSize size;
    } fixed[] = {{"frame", {500, 360}}, {"widget", {500, 50}}, {"frame_2", {500, 310}}, {"label", {136, 150}},
                 {"btn_close", {30, 30}}};
    for (const auto& f : fixed) {
        auto* w = splash.findChild<QWidget*>(f.name);
        // Streaming the name shows which widget failed, since one loop checks them all.
        ASSERT_NE(w, nullptr) << f.name;
        EXPECT_EQ(w->minimumSize(), f.size) << f.name;
        EXPECT_EQ(w->maximumSize(), f.size) << f.name;
    }
    auto* close = splash.findChild<QToolButton*>("btn_close");
    EXPECT_EQ(close->parentWidget()->objectName(), "widget");
    EXPECT_EQ(close->pos(), QPoint(450, 10));
    EXPECT_TRUE(close->styleSheet().contains(":/img/assets/btn_Nav_CloseWindow_White_Hover.svg"));
    auto* logo = splash.findChild<QLabel*>("label");
    EXPECT_FALSE(logo->pixmap().isNull()); // the logo resource is there

    // The close timer: one shot of 2000 ms, precise, running from construction.
    ASSERT_NE(splash.closeTimer(), nullptr);
    EXPECT_TRUE(splash.closeTimer()->isActive());
    EXPECT_TRUE(splash.closeTimer()->isSingleShot());
    EXPECT_EQ(splash.closeTimer()->interval(), 2000);
    EXPECT_EQ(splash.closeTimer()->timerType(), Qt::PreciseTimer);
}

TEST(Splash, ClosesItselfTwoSecondsAfterConstruction)
{
    QElapsedTimer clock;
    clock.start();
    InitDialog splash;
    QTimer limit; // a splash that never closes ends the test instead of hanging it
    limit.setSingleShot(true);
    // `done(42)` marks the limit's close, so a result of 42 means the splash's own timer never
    // closed it.
    QObject::connect(&limit, &QTimer::timeout, &splash, [&] { splash.done(42); });
    limit.start(20000);
    const int result = splash.exec();
    EXPECT_NE(result, 42) << "the splash did not close itself";
    // The clock starts before construction, so a timely close gives at least 2000 ms; the bound of
    // 1950 leaves 50 ms of slack.
    EXPECT_GE(clock.elapsed(), 1950);
    // A single-shot timer is no longer active once it has fired.
    EXPECT_FALSE(splash.closeTimer()->isActive());
    EXPECT_FALSE(splash.isVisible());
}

TEST(Splash, ItsCloseButtonClosesItAtOnce)
{
    InitDialog splash;
    // The answerer is created before `exec()` so that it is already in place when the modal loop
    // starts.
    ModalAnswerer answerer("btn_close");
    splash.exec();
    EXPECT_TRUE(answerer.answered());
    // The timer still running shows the close came from the button, not from the two-second
    // timeout.
    EXPECT_TRUE(splash.closeTimer()->isActive()); // closed before its own time
    EXPECT_FALSE(splash.isVisible());
}

// Whole starts of the program: offscreen, in a home of their own, with the hidden probe option
// that closes the splash once painted and ends once the main window has painted.
class StartupProgram : public ::testing::Test {
protected:
    // `exitCode` stays -1 when the child timed out or did not exit normally; `err` holds standard
    // error split into lines.
    struct Run {
        int exitCode = -1;
        QString out;
        QStringList err;
    };

    // `Documents` must exist beforehand because the first-start test expects `TavrionData` and
    // `TavrionConfig` under it; the program is looked for beside the test executable.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QDir().mkpath(home.path() + "/Documents"));
        program = QCoreApplication::applicationDirPath() + "/Tavscope";
        ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    }

    QString dataFolder() const { return home.path() + "/.local/share/Tavrion/Tavscope"; }

    // Waits up to 10 s to start and 120 s to finish; on timeout the child is killed and an empty
    // `Run` with -1 is returned after recording a failure.
    Run start()
    {
        QProcess child;
        child.setProcessEnvironment(StartupProbe::homeEnvironment(home.path()));
        child.start(program, {StartupProbe::kOption});
        Run run;
        if (!child.waitForStarted(10000) || !child.waitForFinished(120000)) {
            child.kill();
            child.waitForFinished(10000);
            ADD_FAILURE() << "Tavscope did not finish";
            return run;
        }
        // A crash maps to -1, so the caller's `ASSERT_EQ(run.exitCode, 0)` fails instead of
        // reading a meaningless code.
        run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
        run.out = QString::fromUtf8(child.readAllStandardOutput());
        // Splitting on newlines lets `lineOf` give a line index; a trailing newline only adds an
        // empty last entry.
        run.err = QString::fromUtf8(child.readAllStandardError()).split('\n');
        return run;
    }

    // Returns the first line containing `text`, or -1, so tests can compare indices to check the
    // order of messages.
    static int lineOf(const Run& run, const QString& text)
    {
        for (int i = 0; i < run.err.size(); ++i) {
            if (run.err[i].contains(text)) {
                return i;
            }
        }
        return -1;
    }

    QTemporaryDir home;
    QString program;
};

TEST_F(StartupProgram, AFirstStartShowsSplashThenMainWindowAndSavesAtExit)
{
    const Run run = start();
    ASSERT_EQ(run.exitCode, 0) << run.err.join('\n').toStdString();
    // Parsing fails, and the assert stops the test, when the probe's timings are absent from
    // standard output.
    const auto times = StartupProbe::parse(run.out);
    ASSERT_TRUE(times) << run.out.toStdString();
    // Less-or-equal allows the splash to be closed in the same instant it was painted.
    EXPECT_LE(times->splashPaintedNs, times->splashClosedNs);
    EXPECT_LT(times->splashClosedNs, times->mainPaintedNs);

    // The steps in their order: settings, language, splash, and the save at exit. The built-in
    // font loads, so neither its failure nor a stand-in face is reported.
    const int path = lineOf(run, "app config path: " + dataFolder());
    const int version = lineOf(run, "Tavscope Version: 1.2.3");
    const int saved = lineOf(run, "Write to config file.");
    EXPECT_EQ(lineOf(run, "Failed to load font!"), -1);
    EXPECT_EQ(lineOf(run, "drawn with the installed face"), -1);
    EXPECT_GE(path, 0);
    EXPECT_GT(version, path);
    // Saving must come after the version line, so the config is written at exit rather than at
    // start.
    EXPECT_GT(saved, version);
    EXPECT_EQ(lineOf(run, "Load language failed."), -1);
    EXPECT_EQ(lineOf(run, "install translator failed."), -1);

    QFile ini(dataFolder() + "/config.ini");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(ini.readAll());
    EXPECT_TRUE(text.startsWith("[Setting]\n"));
    EXPECT_TRUE(text.contains("\nlanguage=en\n"));
    EXPECT_TRUE(QFileInfo(home.path() + "/Documents/TavrionData").isDir());
    EXPECT_TRUE(QFileInfo(home.path() + "/Documents/TavrionConfig/dvs_default_config.json").isFile());
    EXPECT_TRUE(QFileInfo(home.path() + "/Documents/TavrionConfig/fusion_camera_default_config.json").isFile());
}

TEST_F(StartupProgram, AChineseStartLoadsItsCatalogueAndKeepsTheLanguage)
{
    // Writing `config.ini` before the start preselects Chinese, so the program loads that
    // catalogue instead of the default `en`.
    ASSERT_TRUE(QDir().mkpath(dataFolder()));
    QFile ini(dataFolder() + "/config.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Setting]\nlanguage=zh\n");
    ini.close();
    const Run run = start();
    ASSERT_EQ(run.exitCode, 0) << run.err.join('\n').toStdString();
    EXPECT_EQ(lineOf(run, "Load language failed."), -1);
    EXPECT_EQ(lineOf(run, "install translator failed."), -1);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // The save at exit keeps the language that was read at start.
    EXPECT_TRUE(QString::fromUtf8(ini.readAll()).contains("\nlanguage=zh\n"));
}

} // namespace
