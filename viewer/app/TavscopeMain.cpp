#include "TavscopeMain.h"

#include "AppConfig.h"
#include "InitDialog.h"
#include "LanguageLoader.h"
#include "MainWidget.h"
#include "StartupProbe.h"

#include <QApplication>
#include <QDebug>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QIcon>

#include <memory>

namespace {

const QString kFontFamily = QStringLiteral("Noto Sans SC Medium");
const QString kInstalledFamily = QStringLiteral("Noto Sans CJK SC");

void setApplicationFont(const QString& family)
{
    QFont font(family);
    font.setHintingPreference(QFont::PreferNoHinting);
    QApplication::setFont(font);
}

void installFont()
{
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/font/NotoSansSC-Medium.ttf"));
    if (id == -1) {
        qDebug() << "Failed to load font!";
    } else {
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty()) {
            setApplicationFont(families.first());
        }
    }
    // The face is not packaged on Linux: the installed Noto Sans CJK SC stands in for it, so every
    // style sheet that names the family draws Latin and Chinese text with one face.
    if (QFontDatabase::hasFamily(kFontFamily) || !QFontDatabase::hasFamily(kInstalledFamily)) {
        return;
    }
    QFont::insertSubstitution(kFontFamily, kInstalledFamily);
    setApplicationFont(kFontFamily);
    const QFontInfo used(QApplication::font());
    qDebug().noquote() << QStringLiteral("Font \"%1\" drawn with the installed face \"%2 %3\".")
                              .arg(kFontFamily, used.family(), used.styleName());
}

} // namespace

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

    installFont();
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
