/*
 * Registers the bundled font file and makes its first family the application font, with hinting
 * turned off. If the family every style sheet names is still unknown to the font database while
 * the installed CJK face is present, the name is mapped onto that face by a substitution and set
 * again. The result's actual family and style are logged then.
 */
#include "ApplicationFont.h"

#include <QApplication>
#include <QDebug>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

const QString ApplicationFont::kFamily = QStringLiteral("Noto Sans SC Medium");
const QString ApplicationFont::kResourcePath = QStringLiteral(":/font/NotoSansSC-Medium.ttf");

namespace {

const QString kInstalledFamily = QStringLiteral("Noto Sans CJK SC");

void setApplicationFont(const QString& family)
{
    QFont font(family);
    font.setHintingPreference(QFont::PreferNoHinting);
    QApplication::setFont(font);
}

} // namespace

int ApplicationFont::install(const QString& path)
{
    const int id = QFontDatabase::addApplicationFont(path);
    if (id == -1) {
        qDebug() << "Failed to load font!";
    } else {
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty()) {
            setApplicationFont(families.first());
        }
    }
    // Substitution happens only when the bundled family is absent and the installed one present;
    // otherwise the id from registration, possibly -1, is returned unchanged.
    if (QFontDatabase::hasFamily(kFamily) || !QFontDatabase::hasFamily(kInstalledFamily)) {
        return id;
    }
    QFont::insertSubstitution(kFamily, kInstalledFamily);
    setApplicationFont(kFamily);
    const QFontInfo used(QApplication::font());
    qDebug().noquote() << QStringLiteral("Font \"%1\" drawn with the installed face \"%2 %3\".")
                              .arg(kFamily, used.family(), used.styleName());
    return id;
}
