#include "LanguageLoader.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTranslator>

#include <memory>
#include <vector>

namespace {

// Every translator made, kept until static destruction so none is ever leaked.
std::vector<std::unique_ptr<QTranslator>>& translators()
{
    static std::vector<std::unique_ptr<QTranslator>> all;
    return all;
}

} // namespace

QTranslator* loadLanguage(const QString& language)
{
    auto& all = translators();
    all.push_back(std::make_unique<QTranslator>());
    QTranslator* translator = all.back().get();
    const QString catalogue = language == QLatin1String("zh") ? QStringLiteral(":/app_zh.qm")
                                                              : QStringLiteral(":/app_en.qm");
    if (!translator->load(catalogue)) {
        qDebug() << "Load language failed.";
        return nullptr;
    }
    // Qt installs a translator without entries (the English catalogue) but answers false for it.
    if (!QCoreApplication::installTranslator(translator) && !translator->isEmpty()) {
        qDebug() << "install translator failed.";
        return nullptr;
    }
    return translator;
}
