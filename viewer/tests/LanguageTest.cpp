// The language at start-up: "zh" (exactly) gives the Chinese catalogue, anything else English,
// and an English start reports no failure although its catalogue carries no translations.
#include "InitDialog.h"
#include "LanguageLoader.h"
#include "QtMessageLog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// Each case installs one translator and takes it out again, so later tests see the source texts.
class Language : public ::testing::Test {
protected:
    void SetUp() override { QtMessageLog::clear(); }
    void TearDown() override
    {
        if (installed) {
            QCoreApplication::removeTranslator(installed);
        }
    }
    QString splashLine()
    {
        InitDialog splash;
        return splash.findChild<QLabel*>("label_2")->text();
    }
    QTranslator* installed = nullptr;
};

bool hasHan(const QString& text)
{
    for (const QChar c : text) {
        if (c.script() == QChar::Script_Han) {
            return true;
        }
    }
    return false;
}

TEST_F(Language, ZhGivesTheChineseCatalogue)
{
    installed = loadLanguage("zh");
    ASSERT_NE(installed, nullptr);
    EXPECT_FALSE(installed->isEmpty());
    EXPECT_TRUE(installed->language().startsWith("zh")) << installed->language().toStdString();
    EXPECT_TRUE(hasHan(splashLine())) << splashLine().toStdString();
    EXPECT_FALSE(QtMessageLog::contains("Load language failed."));
    EXPECT_FALSE(QtMessageLog::contains("install translator failed."));
}

TEST_F(Language, AnyOtherValueGivesEnglishWithoutAFailure)
{
    for (const char* value : {"en", "fr", "", "ZH", "zh "}) {
        SCOPED_TRACE(value);
        installed = loadLanguage(value);
        ASSERT_NE(installed, nullptr);
        EXPECT_FALSE(installed->language().startsWith("zh"));
        EXPECT_EQ(splashLine(), "Event camera viewer");
        QCoreApplication::removeTranslator(installed);
        installed = nullptr;
    }
    EXPECT_FALSE(QtMessageLog::contains("Load language failed."));
    EXPECT_FALSE(QtMessageLog::contains("install translator failed."));
}

} // namespace
