// The embedded images: every name the widgets ask for is there and draws something.
#include "SourceTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMovie>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Every image of ":/img/assets/", spelt exactly as the style sheets name them.
const char* const kAssetNames[] = {
    "Tavrion logo_ system-version.png", "Tavrion logo_navigate.png",
    "bnt_arrow_down.svg", "bnt_arrow_down_Pressed.svg", "bnt_arrow_up.svg", "bnt_arrow_up_Pressed.svg",
    "btn_Nav_CloseWindow.svg", "btn_Nav_CloseWindow_Hover.svg", "btn_Nav_CloseWindow_Pressed.svg",
    "btn_Nav_CloseWindow_White.svg", "btn_Nav_CloseWindow_White_Hover.svg", "btn_Nav_CloseWindow_White_Pressed.svg",
    "btn_Nav_MaximizeWindow.svg", "btn_Nav_MaximizeWindow_Hover.svg", "btn_Nav_MaximizeWindow_Pressed.svg",
    "btn_Nav_MinimizeWindow.svg", "btn_Nav_MinimizeWindow_Hover.svg", "btn_Nav_MinimizeWindow_Pressed.svg",
    "btn_Setting_Default.svg", "btn_Setting_Default_pressed.svg", "btn_Setting_Export.svg",
    "btn_Setting_Export_pressed.svg", "btn_Setting_Load.svg", "btn_Setting_Load_pressed.svg",
    "btn_Setting_Refresh.svg", "btn_Setting_Refresh_pressed.svg",
    "btn_camera.svg", "btn_camera_enable.svg", "btn_image.svg", "btn_image_enable.svg",
    "btn_list_file.svg", "btn_list_file_pressed.svg",
    "btn_playbar_APS.svg", "btn_playbar_APS_disable.svg", "btn_playbar_APS_hover.svg",
    "btn_playbar_DVS.svg", "btn_playbar_DVS_disable.svg", "btn_playbar_DVS_hover.svg",
    "btn_playbar_Fusion.svg", "btn_playbar_Fusion_disable.svg", "btn_playbar_Fusion_hover.svg",
    "btn_playbar_SelectionPoint.svg",
    "btn_playbar_backward.svg", "btn_playbar_backward_Disable.svg", "btn_playbar_backward_Hover.svg",
    "btn_playbar_backward_Pressed.svg",
    "btn_playbar_forward.svg", "btn_playbar_forward_Disable.svg", "btn_playbar_forward_Hover.svg",
    "btn_playbar_forward_Pressed.svg",
    "btn_playbar_loop.svg", "btn_playbar_loop_Disable.svg", "btn_playbar_loop_Hover.svg",
    "btn_playbar_loop_Pressed.svg", "btn_playbar_loop_Selected.svg",
    "btn_playbar_pause.svg", "btn_playbar_pause_Disable.svg", "btn_playbar_pause_Hover.svg",
    "btn_playbar_pause_Pressed.svg",
    "btn_playbar_play.svg", "btn_playbar_play_Disable.svg", "btn_playbar_play_Hover.svg",
    "btn_playbar_play_Pressed.svg",
    "btn_playbar_record.svg", "btn_playbar_record_Disable.svg", "btn_playbar_record_Hover.svg",
    "btn_playbar_record_Pressed.svg",
    "btn_playbar_setting.svg", "btn_playbar_setting_disable.svg", "btn_playbar_setting_hover.svg",
    "btn_playbar_setting_pressed.svg",
    "btn_playbar_stop.svg", "btn_playbar_stop_Disable.svg", "btn_playbar_stop_Hover.svg",
    "btn_playbar_stop_Pressed.svg",
    "btn_playbar_thumbs_disable.svg", "btn_search.svg", "btn_search_enable.svg",
    "btn_setting_minus.svg", "btn_setting_minus_pressed.svg", "btn_setting_plus.svg",
    "btn_setting_plus_pressed.svg", "btn_setting_thumbs.svg",
    "btn_sidebar_APS.svg", "btn_sidebar_APS_hover.svg", "btn_sidebar_APS_pressed.svg",
    "btn_sidebar_DVS.svg", "btn_sidebar_DVS_hover.svg", "btn_sidebar_DVS_pressed.svg",
    "btn_sidebar_camera.svg", "btn_sidebar_camera_hover.svg", "btn_sidebar_camera_pressed.svg",
    "btn_sidebar_setting.svg", "btn_sidebar_setting_hover.svg",
    "btn_sidebar_video.svg", "btn_sidebar_video_hover.svg", "btn_sidebar_video_pressed.svg",
    "btn_switch_disable.svg", "btn_switch_enable.svg",
    "btn_toolbar_setting.svg", "btn_toolbar_setting_Hover.svg", "btn_toolbar_setting_Pressed.svg",
    "btn_toolbar_setting_open_hover.svg",
    "btn_video.svg", "btn_video_enable.svg",
    "icon_toasts_close.svg", "icon_toasts_error.svg", "icon_toasts_success.svg", "icon_toasts_warning.svg",
    "img_logo_Tavrion.svg",
};

// The three files expected in ":/img/icon/", listed in the order used to build the expected folder
// list below; one of the names also appears in kAssetNames, so a file of that name sits in both
// folders.
const char* const kIconNames[] = {"waiting.gif", "img_logo_Tavrion.png", "Tavrion logo_ system-version.png"};

// Converting to ARGB32 makes every pixel one QRgb with a readable alpha, whatever format the file
// decoded to. The function returns at the first pixel whose alpha is above zero. A fully
// transparent image returns false, and so does an image with no rows.
bool hasVisiblePixel(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        // In ARGB32 each pixel is four bytes, so a scan line holds exactly width() QRgb values.
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        if (std::any_of(row, row + argb.width(), [](QRgb px) { return qAlpha(px) > 0; })) {
            return true;
        }
    }
    return false;
}

// Loads and checks one image; an empty result means it is fine.
std::string imageProblem(const QString& path)
{
    // QImageReader is used rather than a plain QImage load so that errorString() can say why a
    // read failed.
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        return path.toStdString() + ": " + reader.errorString().toStdString();
    }
    if (!hasVisiblePixel(image)) {
        return path.toStdString() + ": draws nothing";
    }
    return {};
}

// The list is taken by value, so the caller's copy is left alone. Both sides of each folder
// comparison go through this same case-sensitive sort, so an uppercase name such as "Tavrion…"
// lands at the same place in each.
QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

QStringList folderEntries(const QString& folder)
{
    // Only files are listed, not subfolders. The result is sorted again so that it matches the
    // order of sorted(expected).
    return sorted(QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot));
}

// ":/img/..." strings in a text; a name may hold spaces, it ends at a quote, a bracket or a line end.
QStringList imagePathsIn(const QString& text)
{
    // After ":/img/" the match takes any run of characters except quotes, brackets, angle
    // brackets, '&', ';', a backslash or a line break. So "url(:/img/a.svg)" stops at ')',
    // "&quot;" stops at '&', and "</pixmap>" stops at '<', while spaces inside a name stay. The
    // pattern is static, so it is compiled once.
    static const QRegularExpression pattern(QStringLiteral(R"(:/img/[^"'()<>&;\\\n\r]*)"));
    QStringList found;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        // Spaces are allowed in a match, so trimmed() drops any blanks caught before the closing
        // delimiter and keeps the inner ones.
        found << it.next().captured().trimmed();
    }
    return found;
}

// A path with %1 in it is a template that QString::arg fills; it stands when some image fits it.
bool imagePathExists(const QString& path)
{
    // A '%' followed by digits is a QString::arg placeholder. A path without one is checked
    // directly through the resource system.
    static const QRegularExpression argMarker(QStringLiteral("%\\d+"));
    if (!path.contains(argMarker)) {
        return QFileInfo::exists(path);
    }
    // Only the file name may hold placeholders; the folder part is used as written.
    const QFileInfo info(path);
    QStringList pieces = info.fileName().split(argMarker);
    for (QString& piece : pieces) {
        piece = QRegularExpression::escape(piece);
    }
    // Each placeholder becomes "[^/]+": at least one character, with no slash. The literal pieces
    // are escaped, and the whole entry name must match. For example, "btn_playbar_%1_hover.svg"
    // gives ^btn_playbar_[^/]+_hover\.svg$, which "btn_playbar_APS_hover.svg" fits.
    const QRegularExpression fits(QRegularExpression::anchoredPattern(pieces.join(QStringLiteral("[^/]+"))));
    // A folder that lists no files gives an empty list, so no entry fits and the path counts as
    // missing.
    const QStringList entries = QDir(info.path()).entryList(QDir::Files);
    return std::any_of(entries.begin(), entries.end(), [&](const QString& e) { return fits.match(e).hasMatch(); });
}

// Pairs each found path with the source file it came from, relative to the viewer folder, so that
// a failure names where to look.
struct PathUse {
    QString path;
    QString file;
};

// Every ":/img/" path in the viewer's forms and sources as they stand in the source tree.
QList<PathUse> imagePathsInViewerSources()
{
    const QDir viewer(viewerSourceDir());
    QList<PathUse> uses;
    // Only these folders under viewerSourceDir() are searched, each one recursively.
    const QStringList folders = {"forms", "app", "mainwindow", "processors", "panels", "dialogs", "widgets", "Utility"};
    for (const QString& folder : folders) {
        QDirIterator it(viewer.filePath(folder), {"*.ui", "*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            // A file that cannot be opened is skipped without a message.
            if (!file.open(QIODevice::ReadOnly)) {
                continue;
            }
            // Each occurrence adds one PathUse, so the same path named twice in a file is listed
            // twice; the last test removes the repeats.
            for (const QString& path : imagePathsIn(QString::fromUtf8(file.readAll()))) {
                uses.push_back({path, viewer.relativeFilePath(file.fileName())});
            }
        }
    }
    return uses;
}

} // namespace

// Without the svg image plugin every .svg asset fails to read, and without gif support QMovie
// cannot play waiting.gif, so the later failures would point at the wrong cause.
TEST(Resources, SvgImagesCanBeRead)
{
    EXPECT_TRUE(QImageReader::supportedImageFormats().contains("svg"));
    EXPECT_TRUE(QMovie::supportedFormats().contains("gif"));
}

TEST(Resources, AssetFolderHoldsExactlyTheNamedImages)
{
    QStringList expected;
    for (const char* name : kAssetNames) {
        expected << QString::fromUtf8(name);
    }
    // Pins the table's length, so a name deleted from the table shows up here and not only as a
    // folder mismatch.
    ASSERT_EQ(expected.size(), 110);
    // A misspelt file shows up on both sides of the comparison.
    EXPECT_EQ(folderEntries(":/img/assets"), sorted(expected));
    // The three names are turned into QStrings by the initializer list and then sorted like the
    // folder side.
    EXPECT_EQ(folderEntries(":/img/icon"), sorted({kIconNames[0], kIconNames[1], kIconNames[2]}));
}

TEST(Resources, EveryImageLoadsAndDrawsSomething)
{
    QStringList problems;
    for (const char* name : kAssetNames) {
        if (auto p = imageProblem(":/img/assets/" + QString::fromUtf8(name)); !p.empty()) {
            problems << QString::fromStdString(p);
        }
    }
    // The assets are checked by the table's names, but the icons are checked by what the folder
    // holds, so an icon added later is loaded too.
    for (const QString& name : folderEntries(":/img/icon")) {
        if (auto p = imageProblem(":/img/icon/" + name); !p.empty()) {
            problems << QString::fromStdString(p);
        }
    }
    // Every problem is collected first and reported in one message, one per line, so a single run
    // names all bad images.
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
}

TEST(Resources, ControlImagesScaleToTheirButtons)
{
    // Style sheets draw the images at the button's size, so a drawing must render there too.
    struct Case {
        const char* name;
        QSize size;
    };
    // setScaledSize makes the reader render each SVG at the given size. The image must come out at
    // exactly that size and still show a visible pixel, even as small as 9×9.
    const Case cases[] = {{"btn_playbar_play.svg", {40, 40}}, {"btn_Nav_CloseWindow_White.svg", {30, 30}},
                          {"btn_switch_enable.svg", {36, 20}}, {"btn_setting_thumbs.svg", {9, 9}},
                          {"icon_toasts_error.svg", {15, 15}}, {"img_logo_Tavrion.svg", {60, 60}}};
    for (const Case& c : cases) {
        QImageReader reader(":/img/assets/" + QString::fromUtf8(c.name));
        reader.setScaledSize(c.size);
        const QImage image = reader.read();
        EXPECT_EQ(image.size(), c.size) << c.name;
        EXPECT_TRUE(hasVisiblePixel(image)) << c.name;
    }
}

TEST(Resources, BusyAnimationHasSeveralDistinctFrames)
{
    QImageReader reader(":/img/icon/waiting.gif");
    ASSERT_TRUE(reader.supportsAnimation());
    // The frame count the file declares; the frames actually decoded below must reach the same
    // number.
    const int count = reader.imageCount();
    EXPECT_GE(count, 8);
    // A loop count of -1 means the animation repeats without end.
    EXPECT_EQ(reader.loopCount(), -1) << "the waiting window plays it until it closes";
    QList<QImage> frames;
    // Frames are read until read() returns a null image. Each frame must be followed by a positive
    // delay.
    for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read()) {
        EXPECT_GT(reader.nextImageDelay(), 0) << "frame " << frames.size();
        // Converting every frame to one format makes the comparison below a comparison of pixels
        // only.
        frames << frame.convertToFormat(QImage::Format_ARGB32);
    }
    ASSERT_EQ(frames.size(), count);
    EXPECT_EQ(frames.first().size(), QSize(150, 150));
    EXPECT_FALSE(frames[0] == frames[1]) << "the animation stands still";
    EXPECT_TRUE(QMovie(":/img/icon/waiting.gif").isValid());
}

TEST(Resources, PathFinderReadsNamesWithSpacesAndTemplates)
{
    // Covers the four ways a path appears: a style-sheet url(), a .ui pixmap element, a C++ string
    // literal, and HTML-escaped quotes. Two of the names contain spaces.
    const QString sheet = QStringLiteral(
        "QPushButton{image: url(:/img/assets/btn_a.svg);}\n"
        "<pixmap>:/img/assets/Tavrion logo_ system-version.png</pixmap>\n"
        "setWindowIcon(QIcon(\":/img/assets/Tavrion logo_navigate.png\"));\n"
        "border-image: url(&quot;:/img/icon/waiting.gif&quot;)");
    EXPECT_EQ(imagePathsIn(sheet),
              QStringList({":/img/assets/btn_a.svg", ":/img/assets/Tavrion logo_ system-version.png",
                           ":/img/assets/Tavrion logo_navigate.png", ":/img/icon/waiting.gif"}));
    // Shows that a template passes when some file fits its placeholder, fails when the fixed text
    // around the placeholder is misspelt, and that a misspelt plain path fails the direct check.
    EXPECT_TRUE(imagePathExists(":/img/assets/btn_playbar_%1_hover.svg"));
    EXPECT_FALSE(imagePathExists(":/img/assets/btn_playbar_%1_Hoover.svg"));
    EXPECT_FALSE(imagePathExists(":/img/assets/btn_playbar_plai.svg"));
}

TEST(Resources, EveryImagePathInTheViewerSourcesExists)
{
    const QList<PathUse> uses = imagePathsInViewerSources();
    // The main window form alone names dozens; finding none means the scan looked in the wrong place.
    ASSERT_GT(uses.size(), 20) << "scanned \"" << viewerSourceDir().toStdString() << '"';
    QStringList missing;
    for (const PathUse& use : uses) {
        if (!imagePathExists(use.path)) {
            missing << use.file + ": \"" + use.path + "\"";
        }
    }
    // A path repeated in the same file gives identical messages, so it is reported once.
    missing.removeDuplicates();
    EXPECT_TRUE(missing.isEmpty()) << missing.join('\n').toStdString();
}
