#include "TavscopeMain.h"

#include "AppConfig.h"
#include "ApplicationFont.h"
#include "InitDialog.h"
#include "LanguageLoader.h"
#include "MainWidget.h"
#include "StartupProbe.h"

#include <QApplication>
#include <QIcon>

#include <memory>

int tavscopeMain(int argc, char** argv)
{
    QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    // No effect in Qt 6, where high-DPI scaling is always on; kept so the start stays as designed.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QT_WARNING_POP
    QApplication app(argc, argv);
    std::unique_ptr<StartupProbe> probe;
    if (StartupProbe::requested(argc, argv)) {
        probe = std::make_unique<StartupProbe>();
    }

    ApplicationFont::install();
    AppConfig* config = AppConfig::instance();
    loadLanguage(config->language);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/img/assets/Tavrion logo_navigate.png")));

    // Declared in this order so the main window goes before the splash, and both before the
    // application; the settings save after this function returns.
    InitDialog splash;
    if (probe) {
        probe->watchSplash(&splash);
    }
    splash.exec();
    if (probe) {
        probe->splashClosed();
    }

    MainWidget window;
    if (probe) {
        probe->watchMainWindow(&window);
    }
    window.show();
    return QApplication::exec();
}
