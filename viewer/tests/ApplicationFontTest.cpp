// The built-in face: it loads under the family the forms name, only a file that cannot be loaded
// is reported, and it has a glyph for every character the viewer's texts use.
#include "ApplicationFont.h"
#include "QtMessageLog.h"
#include "SourceTree.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>

#include <gtest/gtest.h>

namespace {

// Puts the application's font and the font database back as they were.
class ApplicationFontTest : public ::testing::Test {
protected:
    void SetUp() override { QtMessageLog::clear(); }
    void TearDown() override
    {
        if (id != -1) {
            QFontDatabase::removeApplicationFont(id);
        }
        QFont::removeSubstitutions(ApplicationFont::kFamily);
        QApplication::setFont(saved);
    }
    const QFont saved = QApplication::font();
    int id = -1;
};

} // namespace

TEST_F(ApplicationFontTest, TheBuiltInFaceBecomesTheApplicationFont)
{
    id = ApplicationFont::install();
    ASSERT_NE(id, -1);
    EXPECT_FALSE(QtMessageLog::contains("Failed to load font!"));
    EXPECT_FALSE(QtMessageLog::contains("drawn with the installed face"));
    EXPECT_EQ(QFontDatabase::applicationFontFamilies(id), QStringList{ApplicationFont::kFamily});
    // What the style sheets ask for is drawn with this face, not with an installed stand-in.
    const QFontInfo used(QFont(ApplicationFont::kFamily));
    EXPECT_EQ(used.family(), ApplicationFont::kFamily);
    EXPECT_EQ(QApplication::font().family(), ApplicationFont::kFamily);
    EXPECT_EQ(QApplication::font().hintingPreference(), QFont::PreferNoHinting);
    const QRawFont raw(ApplicationFont::kResourcePath, 16);
    ASSERT_TRUE(raw.isValid());
    // The Medium weight, as the file's OS/2 table states it (usWeightClass, big-endian at byte 4).
    const QByteArray os2 = raw.fontTable("OS/2");
    ASSERT_GE(os2.size(), 6);
    EXPECT_EQ((uchar(os2[4]) << 8) | uchar(os2[5]), 500);
}

TEST_F(ApplicationFontTest, OnlyAFileThatCannotBeLoadedIsReported)
{
    for (const QString& path : {QStringLiteral(":/font/none.ttf"), QStringLiteral(":/font/OFL.txt")}) {
        QtMessageLog::clear();
        EXPECT_EQ(ApplicationFont::install(path), -1) << path.toStdString();
        EXPECT_EQ(QtMessageLog::count("Failed to load font!"), 1) << path.toStdString();
    }
}

TEST(ApplicationFontGlyphs, EveryCharacterOfTheTextsHasAGlyph)
{
    // A new text with a character the subset lacks would show as an empty box: regenerate the
    // font with tools/font-subset/make_font_subset.py.
    const QRawFont font(ApplicationFont::kResourcePath, 16);
    ASSERT_TRUE(font.isValid());
    const QDir viewer(viewerSourceDir());
    QStringList missing;
    int files = 0;
    for (const auto& [folder, pattern] : {std::pair{"translations", "*.ts"}, std::pair{"forms", "*.ui"}}) {
        const QDir dir(viewer.filePath(folder));
        for (const QString& name : dir.entryList({pattern}, QDir::Files)) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            ++files;
            for (const char32_t c : QString::fromUtf8(file.readAll()).toUcs4()) {
                if (c >= U' ' && !font.supportsCharacter(c)) {
                    missing << QStringLiteral("%1: U+%2").arg(name).arg(uint(c), 4, 16, QChar('0'));
                }
            }
        }
    }
    EXPECT_GT(files, 10) << "scanned \"" << viewer.path().toStdString() << '"';
    missing.removeDuplicates();
    EXPECT_TRUE(missing.isEmpty()) << missing.join('\n').toStdString();
}
