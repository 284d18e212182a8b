// viewer-screenshot RECORDING OUT.png [--seconds N] [--language en|zh]
// viewer-screenshot --camera OUT.png [--language en|zh]
// viewer-screenshot --fusion OUT.png [--language en|zh]
// viewer-screenshot --camera OUT.png --record N [--language en|zh]
//
// Shows the main window, answers its file chooser with RECORDING, lets the recording play for N
// seconds (default 3) and saves the whole screen as OUT.png. With --camera (and TAVRION_SIMULATION
// set) it opens the first event camera through Device, "Open Camera" and the camera list instead,
// and saves the screen once 30 live pictures have reached the image view; --fusion does the same
// with the first combined camera and its fused view. With --record the record button is clicked
// once the live pictures run and again N seconds later, and the screen is saved with the tip that
// tells how the recording ended (every tip is printed). It exits 0 only when the recording was
// saved; a recording that did not start, failed or did not end in time gives 1.
// Without a display (and QT_QPA_PLATFORM unset) it draws offscreen; --help needs neither.
#include "AppConfig.h"
#include "ApplicationFont.h"
#include "CamerasListAnswer.h"
#include "DesktopHooks.h"
#include "LanguageLoader.h"
#include "MainWidget.h"
#include "TrEventProcessor.h"
#include "TrFusionCameraDataProcessor.h"

#include "CommandLine.h"

#include <tavrion/DvsCameraManager.h>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>

using tavrion::CommandLine;

namespace {

constexpr const char* kUsage =
    "usage: viewer-screenshot RECORDING OUT.png [--seconds N] [--language en|zh]\n"
    "       viewer-screenshot (--camera | --fusion) OUT.png [--record N] [--language en|zh]\n"
    "Without a display it draws offscreen; QT_QPA_PLATFORM names another platform.\n";

constexpr int kLivePictures = 30;
constexpr int kCameraLimitMs = 60000; // for the first live pictures
constexpr int kSaveLimitMs = 60000;   // from the end of a recording's seconds to its end tip

// The tips a recording by hand that ran ends with, in the window's language: its success first,
// then its failure (a refused stop, lost bytes, a full disk, its camera gone).
QStringList handRecordingEndTips()
{
    return {QCoreApplication::translate("MainWidget", "Save file success!"),
            QCoreApplication::translate("MainWidget", "Failed to save recording.")};
}

// The serial of the first combined camera (product "Kelvra"), or of the first event camera.
QString firstCameraSerial(bool combined)
{
    for (const auto& camera : tavrion::DvsCameraManager().getCameraDescs()) {
        if ((camera.product == "Kelvra") == combined) {
            return QString::fromStdString(camera.serial);
        }
    }
    return QString();
}

// Drawing needs no display: offscreen, unless a platform is named or there is a display to show on
// (xvfb-run gives one, for screenshots of a real window).
void choosePlatform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

bool saveScreen(const QString& out)
{
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    if (shot.isNull() || !shot.save(out, "PNG")) {
        std::fprintf(stderr, "viewer-screenshot: could not save %s\n", qPrintable(out));
        return false;
    }
    std::printf("%s\n", qPrintable(out));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Read before any platform work: --help and a refused command line need no display.
    CommandLine line("viewer-screenshot", kUsage,
                     {{"--camera", 0}, {"--fusion", 0}, {"--seconds", 1}, {"--record", 1}, {"--language", 1}});
    if (line.read(argc, argv) != CommandLine::Reading::Run) {
        return line.answer();
    }
    const bool fusion = line.has("--fusion");
    const bool camera = fusion || line.has("--camera");
    if (fusion && line.has("--camera")) {
        return line.refuse("--camera or --fusion, not both");
    }
    const auto& words = line.words();
    if (words.size() != (camera ? 1u : 2u)) {
        return line.refuse(camera ? "OUT.png is needed" : "RECORDING and OUT.png are needed");
    }
    const QString recording = camera ? QString() : QFileInfo(QString::fromStdString(words[0])).absoluteFilePath();
    const QString out = QString::fromStdString(words.back());
    // An option's whole number, `unset` when it is not given; -1 when it is outside [min, max].
    const auto whole = [&line](const char* option, int unset, int min, int max) {
        if (!line.has(option)) {
            return unset;
        }
        bool ok = false;
        const int value = QString::fromStdString(line.values(option).front()).toInt(&ok);
        return ok && value >= min && value <= max ? value : -1;
    };
    const int seconds = whole("--seconds", 3, 0, 600);
    if (seconds < 0) {
        return line.refuse("--seconds takes 0 to 600");
    }
    const int recordSeconds = whole("--record", 0, 1, 600);
    if (recordSeconds < 0 || (recordSeconds > 0 && !camera)) {
        return line.refuse("--record takes 1 to 600, with --camera or --fusion");
    }
    const QString language =
        line.has("--language") ? QString::fromStdString(line.values("--language").front()) : QStringLiteral("en");

    choosePlatform();
    // Every argument is read above; Qt gets none of its own.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    ApplicationFont::install(); // the face the program draws with
    if (camera) {
        AppConfig::instance();
        loadLanguage(language);
        const QString serial = firstCameraSerial(fusion);
        if (serial.isEmpty()) {
            std::fprintf(stderr, "viewer-screenshot: no %s found (is TAVRION_SIMULATION set?)\n",
                         fusion ? "combined camera" : "event camera");
            return 1;
        }
        MainWidget window;
        QPushButton* record = window.findChild<QPushButton*>(QStringLiteral("pb_record"));
        if (recordSeconds > 0 && record == nullptr) {
            std::fprintf(stderr, "viewer-screenshot: the main window has no pb_record\n");
            return 1;
        }
        int rc = 1;
        int pictures = 0;
        bool finishing = false;
        const auto finish = [&](int code) {
            if (finishing) {
                return;
            }
            finishing = true;
            // Let the view paint what it just got before the screen is taken.
            QTimer::singleShot(200, &window, [&, code] {
                rc = saveScreen(out) ? code : 1;
                window.close();
                QCoreApplication::quit();
            });
        };
        // Ends at the first live pictures; until then the picture count is what it tells.
        QTimer pictureLimit;
        pictureLimit.setSingleShot(true);
        QObject::connect(&pictureLimit, &QTimer::timeout, &window, [&] {
            std::fprintf(stderr, "viewer-screenshot: %d of %d live pictures in %d s\n", pictures, kLivePictures,
                         kCameraLimitMs / 1000);
            finish(1);
        });
        pictureLimit.start(kCameraLimitMs);
        // With --record: from the start click to the recording's end tip, the recording's length
        // and its save.
        QTimer recordLimit;
        recordLimit.setSingleShot(true);
        QObject::connect(&recordLimit, &QTimer::timeout, &window, [&] {
            std::fprintf(stderr, "viewer-screenshot: the recording of %d s had not ended after %d s\n", recordSeconds,
                         recordLimit.interval() / 1000);
            finish(1);
        });
        bool recordingStarted = false;
        const QStringList endTips = handRecordingEndTips();
        if (recordSeconds > 0) {
            // Tips that come before the recording started (a settings file that could not be
            // read, a firmware or calibration warning of the open camera) and while it runs are
            // printed only; a recording that ran ends with one of its own end tips once it no
            // longer runs. Connected before the window shows, which may already tip.
            QObject::connect(&window, &MainWidget::signalShowLeftBottomTips, &window, [&](const QString& tips) {
                std::printf("tip: %s\n", qPrintable(tips));
                if (recordingStarted && !window.isRecordingByHand() && endTips.contains(tips)) {
                    recordLimit.stop();
                    finish(tips == endTips.first() ? 0 : 1);
                }
            });
        }
        const auto counted = [&](const QImage&) {
            if (++pictures != kLivePictures || finishing) {
                return;
            }
            pictureLimit.stop();
            if (recordSeconds <= 0) {
                finish(0);
                return;
            }
            record->click();
            if (!window.isRecordingByHand()) {
                std::fprintf(stderr, "viewer-screenshot: the recording did not start\n");
                finish(1);
                return;
            }
            recordingStarted = true;
            recordLimit.start(recordSeconds * 1000 + kSaveLimitMs);
            QTimer::singleShot(recordSeconds * 1000, &window, [&] {
                // A recording that already ended (its camera gone, a full disk) is not started anew.
                if (window.isRecordingByHand()) {
                    record->click();
                }
            });
        };
        if (fusion) {
            QObject::connect(window.fusionProcessor(), &TrFusionCameraDataProcessor::signalFusionImage, &window, counted);
        } else {
            QObject::connect(window.eventProcessor(), &TrEventProcessor::signalEventImage, &window, counted);
        }
        window.show();
        QTimer::singleShot(300, &window, [&window, serial] {
            // A moment with the list on screen, as an operator would see it.
            answerCamerasList(serial, {}, 300);
            window.deviceMenu()->actions().at(0)->trigger();
        });
        app.exec();
        return rc;
    }
    if (!QFileInfo(recording).isFile()) {
        std::fprintf(stderr, "viewer-screenshot: no recording at %s\n", qPrintable(recording));
        return 1;
    }
    AppConfig::instance();
    loadLanguage(language);
    DesktopHooks::current().openFileName = [recording](QWidget*, const QString&, const QString&, const QString&) {
        return recording;
    };

    MainWidget window;
    window.show();
    int rc = 0;
    QTimer::singleShot(300, &window, [&window] { window.fileMenu()->actions().at(0)->trigger(); });
    QTimer::singleShot(300 + seconds * 1000, &window, [&] {
        rc = saveScreen(out) ? 0 : 1;
        window.close();
        QCoreApplication::quit();
    });
    app.exec();
    return rc;
}
