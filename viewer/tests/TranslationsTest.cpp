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

// One message of a Linguist .ts catalogue as readCatalogue collects it; context is not read from
// the message itself but copied from the last <name> element seen before it.
struct Message {
    QString context;
    QString source;
    QString comment;
    QString translation; // the first numerus form for plural messages
    QString type;        // "unfinished", "vanished", "obsolete" or empty
};

// The result of reading one catalogue: the TS element's language attribute, the messages in file
// order, and an error text that stays empty unless opening or parsing failed. The fixture checks
// error before any test trusts the rest.
struct Catalogue {
    QString language;
    std::vector<Message> messages;
    QString error;
};

// Streams the file once. A <name> element sets the current context, and each <message> is read
// child by child until its end tag. On a parse error the loop stops early; the messages read so
// far are kept and the error is filled in.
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
    // After an error readNext keeps returning Invalid rather than EndDocument, so the hasError
    // test is what ends the loop on malformed XML.
    while (xml.readNext() != QXmlStreamReader::EndDocument && !xml.hasError()) {
        if (!xml.isStartElement()) {
            continue;
        }
        const auto name = xml.name();
        if (name == QLatin1String("TS")) {
            catalogue.language = xml.attributes().value("language").toString();
        } else if (name == QLatin1String("name")) {
            // A context's <name> comes before its messages, so every following message takes this
            // value until the next context's name.
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            Message message{context, {}, {}, {}, {}};
            // readNextStartElement returns false at </message>, which ends the inner loop and
            // leaves the outer one after the message.
            while (xml.readNextStartElement()) {
                const auto part = xml.name();
                if (part == QLatin1String("source")) {
                    message.source = xml.readElementText();
                } else if (part == QLatin1String("comment")) {
                    message.comment = xml.readElementText();
                } else if (part == QLatin1String("translation")) {
                    // The type attribute must be read before readElementText, which moves the
                    // reader past the start element and its attributes.
                    message.type = xml.attributes().value("type").toString();
                    // IncludeChildElements takes the text of nested elements too, so a plural
                    // translation made of numerusform children gives text instead of a read error.
                    message.translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                } else {
                    // Any other child is skipped to its matching end tag, which keeps
                    // readNextStartElement in step with the message's children.
                    xml.skipCurrentElement();
                }
            }
            // Messages are kept even with an empty source or translation; each test decides for
            // itself what counts as unfinished.
            catalogue.messages.push_back(message);
        }
    }
    if (xml.hasError()) {
        // lineNumber is where the reader stopped, which points at the malformed part of the .ts
        // file.
        catalogue.error = path + ": " + xml.errorString() + " at line " + QString::number(xml.lineNumber());
    }
    return catalogue;
}

QString catalogueFile(const char* name)
{
    // Resolves a name such as "app_zh.ts" to the translations folder under viewerSourceDir().
    return QDir(viewerSourceDir()).filePath(QStringLiteral("translations/") + QLatin1String(name));
}

QString describe(const Message& m)
{
    // Formats a message for failure listings, e.g. CamerasList "Close".
    return m.context + " \"" + m.source + "\"";
}

// %1, %2, ... and %n, as QString::arg and tr's plural forms use them, and the "(*.json)" patterns
// of file-dialog filters, which the dialog reads out of the translated text.
QStringList placeholders(const QString& text)
{
    // Matches %1 to %99 (one or two digits), their %L forms and %n, plus any "(*...)" group; for
    // "Open %1 (*.raw)" it finds "%1" and "(*.raw)".
    static const QRegularExpression marker(QStringLiteral("%(?:L?\\d{1,2}|n)|\\(\\*[^)]*\\)"));
    QStringList found;
    for (auto it = marker.globalMatch(text); it.hasNext();) {
        found << it.next().captured();
    }
    // Sorting makes the comparison independent of order, since a translation may move %1 and %2
    // around. Duplicates are kept, so a placeholder used twice in the source must appear twice in
    // the translation.
    std::sort(found.begin(), found.end());
    return found;
}

// A dialog text with the Chinese it must have; chinese is UTF-8 and decoded with QString::fromUtf8
// before the exact comparison.
struct DialogText {
    const char* context;
    const char* source;
    const char* chinese;
};

// The dialogs' Chinese texts in their fixed wording, word for word: the colons
// and their width included, which differ between the camera information and the Ethernet dialogs.
const DialogText kDialogTexts[] = {
    {"CamerasList", "CamerasList", "相机列表"},
    {"CamerasList", "Camera List", "相机列表"},
    {"CamerasList", "Open a camera", "打开相机"},
    {"CamerasList", "Close", "关闭"},
    {"CamerasList", "Open", "打开"},
    {"CamerasList", "Search Cameras...", "查找相机..."},
    {"ShowCameraInfoUI", "Camera Info", "相机信息"},
    {"ShowCameraInfoUI", "Close", "关闭"},
    {"ShowCameraInfoUI", "Product: ", "产品："},
    {"ShowCameraInfoUI", "Manufacturer:", "制造商："},
    {"ShowCameraInfoUI", "Firmware version :", "固件版本："},
    {"ShowCameraInfoUI", "Serial :", "序列号："},
    {"ShowCameraInfoUI", "Form", "窗口"},
    {"TrGeneralSetting", "TrGerenalSetting", "通用设置"},
    {"TrGeneralSetting", "General Settings", "通用设置"},
    {"TrGeneralSetting", "File", "文件"},
    {"TrGeneralSetting", "Style", "样式"},
    {"TrGeneralSetting", "File Settings", "文件设置"},
    {"TrGeneralSetting", "Default Out Raw File Path", ".raw文件默认保存路径"},
    {"TrGeneralSetting", "Default Video File Path", "视频文件默认保存路径"},
    {"TrGeneralSetting", "Trigger In File Save Settings", "通过触发保存文件"},
    {"TrGeneralSetting", "Enable", "使能"},
    {"TrGeneralSetting", "Trigger Edge", "触发信号边沿"},
    {"TrGeneralSetting", "Before Trigger In Save Time (sec):", "触发信号之前保存时长（秒）"},
    {"TrGeneralSetting", "After Trigger In Save Time (sec):", "触发信号之后保存时长（秒）"},
    {"TrGeneralSetting", "Events Color", "事件颜色"},
    {"TrGeneralSetting", "Theme", "主题"},
    {"TrGeneralSetting", "Cancel", "取消"},
    {"TrGeneralSetting", "Save", "保存"},
    {"TrGeneralSetting", "Select Directory", "选择文件夹"},
    {"TrExportVideoUI", "Start Time", "起始时间"},
    {"TrExportVideoUI", "End Time", "结束时间"},
    {"TrExportVideoUI", "Save File Path", "保存路径"},
    {"TrExportVideoUI", "File Name", "文件名"},
    {"TrExportVideoUI", "Cancel", "取消"},
    {"TrCutRawFile", "Start Time", "起始时间"},
    {"TrCutRawFile", "End Time", "结束时间"},
    {"TrCutRawFile", "Save File Path", "保存路径"},
    {"TrCutRawFile", "File Name", "文件名"},
    {"TrCutRawFile", "Cancel", "取消"},
    {"TrExportVideoUI", "TrExportVideoUI", "导出视频"},
    {"TrExportVideoUI", "Export a video", "导出视频"},
    {"TrExportVideoUI", "Export", "导出"},
    {"TrExportVideoUI", "Select Directory", "保存文件夹"},
    {"TrCutRawFile", "TrCutRawFile", "裁剪Raw文件"},
    {"TrCutRawFile", "Cut Recording", "裁剪Raw文件"},
    {"TrCutRawFile", "Cut", "剪切"},
    {"TrCutRawFile", "Select Directory", "选择路径"},
    {"TrEthCameraConfigTool", "Eth Camera Config", "网口相机IP配置"},
    {"TrEthCameraConfigTool", "Camera List", "相机列表"},
    {"TrEthCameraConfigTool", "Product: ", "产品:"},
    {"TrEthCameraConfigTool", "Manufacturer:", "制造商："},
    {"TrEthCameraConfigTool", "Firmware version :", "固件版本:"},
    {"TrEthCameraConfigTool", "Serial :", "序列号："},
    {"TrEthCameraConfigTool", "Subnet Mask:", "子网掩码:"},
    {"TrEthCameraConfigTool", "Refresh", "刷新"},
    {"TrEthCameraConfigTool", "Config", "配置"},
    {"TrEthCameraConfigTool", "Close", "关闭"},
    {"TrEthCameraConfigTool", "Form", "窗口"},
    {"TrEthCameraConfigTool", "Configuration successful!", "配置成功！"},
    {"TrEthCameraConfigTool", "Configuration failed!", "配置失败！"},
};

// A text that must come out of the Chinese catalogue either untranslated or equal to its source.
struct KeptText {
    const char* context;
    const char* source;
};

// Texts the dialogs show in English in both languages.
const KeptText kKeptTexts[] = {
    {"TrEthCameraConfigTool", "Refresh completed!"},
    {"TrEthCameraConfigTool", "IP:"},
    {"TrEthCameraConfigTool", "Gateway:"},
    {"TrExportVideoUI", "xxx.mp4"},
    {"TrCutRawFile", "xxx.raw"},
    {"TrGeneralSetting", "Rising Edge"},
    {"TrGeneralSetting", "Falling Edge"},
    {"TrGeneralSetting", "Gray"},
    {"TrGeneralSetting", "Dark"},
    {"TrGeneralSetting", "RedBlue"},
    {"TrGeneralSetting", "RedGreen"},
    {"TrGeneralSetting", "Light"},
};

// Linear search for the first message with this exact context and source. The comment is not
// compared, so of two messages that differ only in comment the earlier one is returned. The
// pointer refers into catalogue.messages and is null when nothing matches.
const Message* findMessage(const Catalogue& catalogue, const QString& context, const QString& source)
{
    for (const Message& m : catalogue.messages) {
        if (m.context == context && m.source == source) {
            return &m;
        }
    }
    return nullptr;
}

// The translatable texts of a form (its class is the context), and the tr("...") calls of the
// class's source file, as they stand in the source tree.
QStringList textsOfClass(const QString& context)
{
    // Missing files are not errors: a class without a form or without a .cpp simply adds nothing
    // from it, so the list can be empty.
    QStringList texts;
    QFile form(QDir(viewerSourceDir()).filePath("forms/" + context + ".ui"));
    if (form.open(QIODevice::ReadOnly)) {
        QXmlStreamReader xml(&form);
        while (!xml.atEnd()) {
            // Form strings marked notr="true" are left out, as they are never put into a
            // catalogue.
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("string")
                && xml.attributes().value("notr") != QLatin1String("true")) {
                texts << xml.readElementText();
            }
        }
    }
    QFile source(QDir(viewerSourceDir()).filePath("dialogs/" + context + ".cpp"));
    if (source.open(QIODevice::ReadOnly)) {
        // Captures the literal of a tr call with exactly one string argument, allowing escaped
        // characters inside it; tr("a", "b") or concatenated literals do not match.
        static const QRegularExpression call(QStringLiteral("\\btr\\(\\s*\"((?:[^\"\\\\]|\\\\.)*)\"\\s*\\)"));
        for (auto it = call.globalMatch(QString::fromUtf8(source.readAll())); it.hasNext();) {
            // Only \" is unescaped; other sequences such as \n stay as written, so such texts will
            // not equal their catalogue source.
            texts << it.next().captured(1).replace(QStringLiteral("\\\""), QStringLiteral("\""));
        }
    }
    return texts;
}

// Reads both catalogues once per suite rather than per test; the pointers live from SetUpTestSuite
// until TearDownTestSuite deletes them and resets them to null.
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
    // A catalogue that failed to open or parse stops each test at once, so no test reports on a
    // partial message list.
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
        // Unfinished means carrying any type (unfinished, vanished or obsolete) or a translation
        // that is blank after trimming whitespace.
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
            // The \x1f separator keeps fields apart, so context "a b" with source "c" cannot equal
            // context "a" with source "b c"; it becomes " | " only for printing. The comment is
            // part of the key, so a source under two disambiguations counts twice.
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
        // Only finished messages are compared; an unfinished one may hold an empty or draft
        // translation.
        if (m.type.isEmpty() && placeholders(m.source) != placeholders(m.translation)) {
            broken << describe(m) + " -> \"" + m.translation + "\"";
        }
    }
    EXPECT_TRUE(broken.isEmpty()) << broken.join('\n').toStdString();
}

TEST_F(Translations, ToastTitlesForWarningAndErrorStayUntranslated)
{
    for (const Message& m : zh->messages) {
        // In this context neither "Warning" nor "Error" may appear as a source at all, so those
        // titles are never looked up in a catalogue.
        if (m.context == "TrFilePathReminderForm") {
            EXPECT_NE(m.source, "Warning");
            EXPECT_NE(m.source, "Error");
        }
    }
}

TEST_F(Translations, CompiledChineseCatalogueMatchesTheSource)
{
    QTranslator translator;
    // Loads the compiled catalogue from the Qt resource system, not the .ts file read by the
    // fixture.
    ASSERT_TRUE(translator.load(":/app_zh.qm"));
    // Two known entries confirm the loaded file is the Chinese one before the full comparison.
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
            // Plural messages are left out: their stored text comes from numerusform elements,
            // while this lookup passes no count.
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

TEST_F(Translations, DialogsShowTheirGivenChineseTexts)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(":/app_zh.qm"));
    QStringList wrong;
    for (const DialogText& t : kDialogTexts) {
        const QString chinese = QString::fromUtf8(t.chinese);
        // The checked-in catalogue holds the text, and the compiled one that the program loads has it.
        const Message* m = findMessage(*zh, t.context, t.source);
        // A missing entry is reported and its other checks skipped, as they all need the message.
        if (m == nullptr) {
            wrong << QStringLiteral("%1 \"%2\": not in the catalogue").arg(t.context, t.source);
            continue;
        }
        // The entry must match exactly and be finished; a type such as "unfinished" fails even
        // with the right text.
        if (m->translation != chinese || !m->type.isEmpty()) {
            wrong << describe(*m) + " is \"" + m->translation + "\", not \"" + chinese + "\"";
        }
        const QString compiled = translator.translate(t.context, t.source);
        if (compiled != chinese) {
            wrong << describe(*m) + " compiled as \"" + compiled + "\"";
        }
        // The dialog still asks for this source text: a changed form or call would leave it unused.
        if (!textsOfClass(t.context).contains(QString::fromUtf8(t.source))) {
            wrong << describe(*m) + ": the class no longer shows this text";
        }
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString();
}

TEST_F(Translations, DialogTextsKeptInEnglishStaySo)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(":/app_zh.qm"));
    for (const KeptText& t : kKeptTexts) {
        const QString got = translator.translate(t.context, t.source);
        // An empty result or the source itself both leave the English on screen; any other text
        // means a kept text was translated.
        EXPECT_TRUE(got.isEmpty() || got == QLatin1String(t.source)) << t.context << " \"" << t.source << "\" -> " << got.toStdString();
    }
}

TEST_F(Translations, EveryFormTextHasACatalogueEntry)
{
    // A text changed in a form without the catalogues being updated would show in English.
    const QDir forms(QDir(viewerSourceDir()).filePath("forms"));
    // Every .ui file in forms is checked, not only the dialogs listed in kDialogTexts.
    const QStringList files = forms.entryList({"*.ui"}, QDir::Files);
    ASSERT_FALSE(files.isEmpty()) << forms.path().toStdString();
    QStringList missing;
    for (const QString& name : files) {
        QFile file(forms.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        QXmlStreamReader xml(&file);
        QString context;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) {
                continue;
            }
            // The first <class> element names the form's class, the translation context; the
            // isEmpty test makes later <class> elements leave it unchanged.
            if (xml.name() == QLatin1String("class") && context.isEmpty()) {
                context = xml.readElementText();
            } else if (xml.name() == QLatin1String("string") && xml.attributes().value("notr") != QLatin1String("true")) {
                const QString text = xml.readElementText();
                // Empty strings are skipped. The text must be in both catalogues under this
                // context; a string before the class element would be looked up under an empty
                // context.
                if (!text.isEmpty() && (findMessage(*zh, context, text) == nullptr || findMessage(*en, context, text) == nullptr)) {
                    missing << name + ": " + context + " \"" + text + "\"";
                }
            }
        }
        // A parse error ends the atEnd loop early, so it is checked to avoid passing on a partly
        // read form.
        EXPECT_FALSE(xml.hasError()) << name.toStdString();
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join('\n').toStdString();
}
