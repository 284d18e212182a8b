// viewer-screenshot RECORDING OUT.png [--seconds N] [--language en|zh]
//
// Shows the main window, answers its file chooser with RECORDING, lets the recording play for N
// seconds (default 3) and saves the whole screen as OUT.png.
#include "AppConfig.h"
#include "DesktopHooks.h"
#include "LanguageLoader.h"
#include "MainWidget.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: viewer-screenshot RECORDING OUT.png [--seconds N] [--language en|zh]\n");
        return 2;
    }
    const QString recording = QFileInfo(args.at(1)).absoluteFilePath();
    const QString out = args.at(2);
    int seconds = 3;
    QString language = QStringLiteral("en");
    for (int i = 3; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--seconds")) {
            bool ok = false;
            seconds = args.at(i + 1).toInt(&ok);
            if (!ok || seconds < 0 || seconds > 600) {
                std::fprintf(stderr, "viewer-screenshot: --seconds takes 0 to 600\n");
                return 2;
            }
        } else if (args.at(i) == QLatin1String("--language")) {
            language = args.at(i + 1);
        } else {
            std::fprintf(stderr, "viewer-screenshot: unknown option %s\n", qPrintable(args.at(i)));
            return 2;
        }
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
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        if (shot.isNull() || !shot.save(out, "PNG")) {
            std::fprintf(stderr, "viewer-screenshot: could not save %s\n", qPrintable(out));
            rc = 1;
        } else {
            std::printf("%s\n", qPrintable(out));
        }
        window.close();
        QCoreApplication::quit();
    });
    app.exec();
    return rc;
}
