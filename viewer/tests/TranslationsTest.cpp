// The translation catalogues: the Chinese one translates every text, and the compiled one is what the program loads.
#include "SourceTree.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Message {
    QString context;
    QString source;
    QString comment;
    QString translation; // the first numerus form for plural messages
    QString type;        // "unfinished", "vanished", "obsolete" or empty
};

struct Catalogue {
    QString language;
    std::vector<Message> messages;
    QString error;
};

Catalogue readCatalogue(const QString& path)
{
    Catalogue catalogue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        catalogue.error = path + ": " + file.errorString();
        return catalogue;
    }
    QXmlStreamReader xml(&file);
    QString context;
    while (xml.readNext() != QXmlStreamReader::EndDocument && !xml.hasError()) {
        if (!xml.isStartElement()) {
            continue;
        }
        const auto name = xml.name();
        if (name == QLatin1String("TS")) {
            catalogue.language = xml.attributes().value("language").toString();
        } else if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            Message message{context, {}, {}, {}, {}};
            while (xml.readNextStartElement()) {
                const auto part = xml.name();
                if (part == QLatin1String("source")) {
                    message.source = xml.readElementText();
                } else if (part == QLatin1String("comment")) {
                    message.comment = xml.readElementText();
                } else if (part == QLatin1String("translation")) {
                    message.type = xml.attributes().value("type").toString();
                    message.translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                } else {
                    xml.skipCurrentElement();
                }
            }
            catalogue.messages.push_back(message);
        }
    }
    if (xml.hasError()) {
        catalogue.error = path + ": " + xml.errorString() + " at line " + QString::number(xml.lineNumber());
    }
    return catalogue;
}

QString catalogueFile(const char* name)
{
    return QDir(viewerSourceDir()).filePath(QStringLiteral("translations/") + QLatin1String(name));
}

QString describe(const Message& m)
{
    return m.context + " \"" + m.source + "\"";
}

// %1, %2, ... and %n, as QString::arg and tr's plural forms use them, and the "(*.json)" patterns
// of file-dialog filters, which the dialog reads out of the translated text.
QStringList placeholders(const QString& text)
{
    static const QRegularExpression marker(QStringLiteral("%(?:L?\\d{1,2}|n)|\\(\\*[^)]*\\)"));
    QStringList found;
    for (auto it = marker.globalMatch(text); it.hasNext();) {
        found << it.next().captured();
    }
    std::sort(found.begin(), found.end());
    return found;
}

class Translations : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        zh = new Catalogue(readCatalogue(catalogueFile("app_zh.ts")));
        en = new Catalogue(readCatalogue(catalogueFile("app_en.ts")));
    }
    static void TearDownTestSuite()
    {
        delete zh;
        delete en;
        zh = en = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(zh->error.isEmpty()) << zh->error.toStdString();
        ASSERT_TRUE(en->error.isEmpty()) << en->error.toStdString();
    }

    static inline Catalogue* zh = nullptr;
    static inline Catalogue* en = nullptr;
};

} // namespace

TEST_F(Translations, ChineseCatalogueTranslatesEveryText)
{
    EXPECT_EQ(zh->language, "zh_CN");
    ASSERT_FALSE(zh->messages.empty());
    QStringList unfinished;
    for (const Message& m : zh->messages) {
        if (!m.type.isEmpty() || m.translation.trimmed().isEmpty()) {
            unfinished << describe(m) + (m.type.isEmpty() ? QString() : " (" + m.type + ")");
        }
    }
    EXPECT_TRUE(unfinished.isEmpty()) << unfinished.size() << " unfinished:\n" << unfinished.join('\n').toStdString();
}

TEST_F(Translations, BothCataloguesListTheSameTexts)
{
    // Both are kept by one lupdate run; a difference means one was edited or updated alone.
    const auto keys = [](const Catalogue& c) {
        QSet<QString> set;
        for (const Message& m : c.messages) {
            set.insert(m.context + '\x1f' + m.source + '\x1f' + m.comment);
        }
        return set;
    };
    const QSet<QString> zhKeys = keys(*zh);
    const QSet<QString> enKeys = keys(*en);
    QStringList onlyOne;
    for (const QString& k : zhKeys - enKeys) {
        onlyOne << "only Chinese: " + QString(k).replace('\x1f', " | ");
    }
    for (const QString& k : enKeys - zhKeys) {
        onlyOne << "only English: " + QString(k).replace('\x1f', " | ");
    }
    EXPECT_TRUE(onlyOne.isEmpty()) << onlyOne.join('\n').toStdString();
    EXPECT_EQ(en->language, "en_US");
}

TEST_F(Translations, TranslationsKeepTheirPlaceholders)
{
    // A lost %1 would leave QString::arg nothing to fill and the message without its file or value;
    // a changed filter pattern would hide the files the dialog is for.
    QStringList broken;
    for (const Message& m : zh->messages) {
        if (m.type.isEmpty() && placeholders(m.source) != placeholders(m.translation)) {
            broken << describe(m) + " -> \"" + m.translation + "\"";
        }
    }
    EXPECT_TRUE(broken.isEmpty()) << broken.join('\n').toStdString();
}

TEST_F(Translations, ToastTitlesForWarningAndErrorStayUntranslated)
{
    for (const Message& m : zh->messages) {
        if (m.context == "TrFilePathReminderForm") {
            EXPECT_NE(m.source, "Warning");
            EXPECT_NE(m.source, "Error");
        }
    }
}

TEST_F(Translations, CompiledChineseCatalogueMatchesTheSource)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(":/app_zh.qm"));
    EXPECT_EQ(translator.translate("Widget", "File"), QString::fromUtf8("文件"));
    EXPECT_EQ(translator.translate("Widget", "Help"), QString::fromUtf8("帮助"));
    // Every finished text of the checked-in catalogue reached the compiled one.
    QStringList stale;
    for (const Message& m : zh->messages) {
        if (m.type.isEmpty() && !m.translation.isEmpty()) {
            const QByteArray context = m.context.toUtf8();
            const QByteArray source = m.source.toUtf8();
            const QByteArray comment = m.comment.toUtf8();
            const QString got = translator.translate(context.constData(), source.constData(),
                                                     comment.isEmpty() ? nullptr : comment.constData());
            if (got != m.translation && !m.source.contains("%n")) {
                stale << describe(m) + " gives \"" + got + "\"";
            }
        }
    }
    EXPECT_TRUE(stale.isEmpty()) << stale.join('\n').toStdString();
}

TEST_F(Translations, EnglishCatalogueLoadsAndKeepsTheSourceTexts)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(":/app_en.qm"));
    // Untranslated entries give nothing, so Qt shows the source text.
    EXPECT_TRUE(translator.translate("Widget", "File").isEmpty());
}
