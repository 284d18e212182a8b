/*
 * Exercises the image form and its zoomable view by sending synthetic wheel and double-click
 * events to the viewport. Each wheel notch multiplies the zoom counter by 1.1; a step out at 1.0
 * is refused, and steps in stop once the counter has passed 50. Resizing and double-clicking reset
 * the counter. The fixture shows a 1000 x 569 form holding its 1280 x 720 grey placeholder, so a
 * fit can be judged against the viewport size. Other cases cover byte orders, strided images,
 * degenerate sizes and the layout the form is built with.
 */
#include "ShowImageForm.h"
#include "TrGraphicsView.h"

#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGridLayout>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// angleDelta takes (horizontal, vertical), and 120 is one notch. The event must come back
// accepted, showing that the view handled it.
void wheel(TrGraphicsView& view, int verticalDelta, int horizontalDelta = 0)
{
    const QPointF at = QRectF(view.viewport()->rect()).center();
    QWheelEvent event(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(horizontalDelta, verticalDelta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &event);
    EXPECT_TRUE(event.isAccepted());
}

// Left button as both the cause and the held button, at the viewport centre like the wheel.
void doubleClick(TrGraphicsView& view)
{
    const QPointF at = QRectF(view.viewport()->rect()).center();
    QMouseEvent event(QEvent::MouseButtonDblClick, at, view.viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &event);
}

// The picture's rectangle in viewport pixels.
QRectF shownRect(const ShowImageForm& form)
{
    // mapFromScene gives a polygon; its bounding rectangle is the picture's extent in viewport
    // pixels.
    return form.view()->mapFromScene(form.pixmapItem()->sceneBoundingRect()).boundingRect();
}

// Fitted keeping the aspect ratio: inside the viewport, and filling one of its dimensions up to
// the few pixels fitInView keeps free.
void expectFitted(const ShowImageForm& form, const QSizeF& picture)
{
    // Aspect ratio within 0.02, each side at most one pixel over the viewport for rounding, and at
    // least one side within 6 pixels of the viewport's.
    const QRectF shown = shownRect(form);
    const QSize viewport = form.view()->viewport()->size();
    EXPECT_NEAR(shown.width() / shown.height(), picture.width() / picture.height(), 0.02);
    EXPECT_LE(shown.width(), viewport.width() + 1);
    EXPECT_LE(shown.height(), viewport.height() + 1);
    EXPECT_TRUE(std::abs(shown.width() - viewport.width()) <= 6 || std::abs(shown.height() - viewport.height()) <= 6)
        << shown.width() << "x" << shown.height() << " in " << viewport.width() << "x" << viewport.height();
}

class ImageView : public ::testing::Test {
protected:
    void SetUp() override
    {
        form.resize(1000, 569); // a 1000 x 560 view under the 9-pixel top margin, less side margins
        // Showing and then processing events lets the first fit run, so each test starts from the
        // fitted transform.
        form.show();
        QApplication::processEvents();
    }
    TrGraphicsView& view() { return *form.view(); }
    // m11 is the horizontal scale of the view transform, which is the whole zoom while nothing
    // rotates or shears.
    double scale() { return view().transform().m11(); }
    ShowImageForm form;
};

TEST_F(ImageView, TenStepsInAndOutReturnExactlyToOne)
{
    // The fitted scale, not 1: the counter zoom() is relative to it, so the transform is checked
    // as a ratio.
    const double start = scale();
    for (int i = 0; i < 10; ++i) {
        wheel(view(), 120);
    }
    // 1.1^10 = 2.5937424601, compared exactly with its rounding tail, and ten steps out must then
    // land on exactly 1.0.
    EXPECT_EQ(form.zoom(), 2.5937424601000023);
    EXPECT_NEAR(scale() / start, 2.5937424601, 1e-9);
    for (int i = 0; i < 10; ++i) {
        wheel(view(), -120);
    }
    EXPECT_EQ(form.zoom(), 1.0);
    EXPECT_NEAR(scale(), start, 1e-9);
    wheel(view(), -120); // below the minimum: refused
    EXPECT_EQ(form.zoom(), 1.0);
    EXPECT_NEAR(scale(), start, 1e-9);
    wheel(view(), 0, 120); // a purely horizontal wheel counts as a step out
    EXPECT_EQ(form.zoom(), 1.0);
    // One step in and then a horizontal step out cancel, back to 1.0 and the start scale.
    wheel(view(), 120);
    wheel(view(), 0, 120);
    EXPECT_EQ(form.zoom(), 1.0);
    EXPECT_NEAR(scale(), start, 1e-9);
}

TEST_F(ImageView, TheLastStepInMayPassFiftyThenStepsInAreRefused)
{
    const double start = scale();
    // 1.1^41 ≈ 49.79 is still under 50, so the 42nd step is taken, reaching about 54.76; the
    // remaining 18 steps are refused.
    for (int i = 0; i < 60; ++i) {
        wheel(view(), 120);
    }
    EXPECT_NEAR(form.zoom(), std::pow(1.1, 42), 1e-9);
    EXPECT_GT(form.zoom(), 50.0);
    EXPECT_NEAR(scale() / start, std::pow(1.1, 42), 1e-6);
}

TEST(ImageViewZoom, ResizeResetsTheCounterButKeepsTheZoomedTransform)
{
    QGraphicsScene scene;
    scene.addRect(0, 0, 1280, 720);
    TrGraphicsView view;
    view.setScene(&scene);
    view.resize(800, 450);
    view.show();
    QApplication::processEvents();
    wheel(view, 120);
    wheel(view, 120);
    const double kept = view.transform().m11();
    // The bare view keeps an identity transform until zoomed, so two steps give 1.1 × 1.1 = 1.21.
    EXPECT_NEAR(kept, 1.21, 1e-12);
    view.resize(900, 500);
    QApplication::processEvents();
    // The resize sets the counter to 1.0 but leaves the 1.21 scale, so the floor now sits at 1.21.
    EXPECT_EQ(view.zoom(), 1.0);
    EXPECT_EQ(view.transform().m11(), kept);
    wheel(view, -120); // refused until the user zooms in again
    EXPECT_EQ(view.transform().m11(), kept);
    wheel(view, 120);
    // The next step in multiplies the kept transform: 1.21 × 1.1 = 1.331.
    EXPECT_NEAR(view.transform().m11(), kept * 1.1, 1e-12);
}

TEST_F(ImageView, TheFormFitsThePictureOnShowAndResize)
{
    expectFitted(form, QSizeF(1280, 720));
    // In the first 1000 x 560 viewport the height limits a 16:9 picture; the 600 x 600 form makes
    // the width the limit.
    form.resize(600, 600);
    QApplication::processEvents();
    expectFitted(form, QSizeF(1280, 720));
}

TEST_F(ImageView, ANewPictureSizeWaitsForTheNextFit)
{
    const double before = scale();
    // The placeholder is replaced by a 320 x 320 grey pixmap, and the transform is left as it was.
    form.slotSetResolution(320, 320);
    EXPECT_EQ(form.pixmap().size(), QSize(320, 320));
    EXPECT_EQ(form.pixmap().toImage().pixelColor(160, 160), QColor("#707070"));
    EXPECT_EQ(scale(), before) << "no refit when the picture changes";
    // Only the resize brings the refit to the new square.
    form.resize(800, 500);
    QApplication::processEvents();
    expectFitted(form, QSizeF(320, 320));
}

TEST_F(ImageView, DoubleClickFitsTheSceneWhichNeverShrinks)
{
    wheel(view(), 120);
    wheel(view(), 120);
    // After zooming and shrinking the picture, the double click resets the counter and fits the
    // scene rectangle, not the picture.
    form.slotSetResolution(320, 320);
    doubleClick(view());
    EXPECT_EQ(form.zoom(), 1.0);
    // The scene still spans the 1280 x 720 placeholder, so the small square is fitted small.
    const QRectF scene = view().mapFromScene(view().sceneRect()).boundingRect();
    const QSize viewport = view().viewport()->size();
    EXPECT_TRUE(std::abs(scene.width() - viewport.width()) <= 6 || std::abs(scene.height() - viewport.height()) <= 6);
    // A 320-wide picture in the 1280-wide scene takes a quarter of the fitted scene width, within
    // 2 pixels.
    EXPECT_NEAR(shownRect(form).width(), scene.width() * 320.0 / 1280.0, 2.0);
}

TEST_F(ImageView, PicturesKeepTheirColoursInEitherByteOrder)
{
    // RGB888 stores red first in memory; the BGR888 image below stores it last, and both must show
    // the same colour.
    QImage rgb(4, 2, QImage::Format_RGB888);
    rgb.fill(QColor(200, 30, 10));
    form.slotShowImage(rgb);
    EXPECT_EQ(form.pixmap().size(), QSize(4, 2));
    EXPECT_EQ(form.pixmap().toImage().pixelColor(1, 1), QColor(200, 30, 10));

    // BGR bytes as the renderer writes them: blue, green, red in memory.
    QImage bgr(4, 2, QImage::Format_BGR888);
    for (int y = 0; y < 2; ++y) {
        uchar* row = bgr.scanLine(y);
        for (int x = 0; x < 4; ++x) {
            row[3 * x] = 10;
            row[3 * x + 1] = 30;
            row[3 * x + 2] = 200;
        }
    }
    form.slotShowImage(bgr);
    EXPECT_EQ(form.pixmap().toImage().pixelColor(2, 0), QColor(200, 30, 10));

    // Widths that leave a tail after groups of four pixels, rows padded to four bytes, and a
    // picture that is a window into a larger one: every pixel as Qt itself converts it.
    QImage big(40, 9, QImage::Format_BGR888);
    for (int y = 0; y < big.height(); ++y) {
        for (int i = 0; i < big.bytesPerLine(); ++i) {
            // Each byte depends on its row and column, so a wrong offset, a wrong stride or
            // swapped channels changes the result.
            big.scanLine(y)[i] = static_cast<uchar>(37 * y + 11 * i);
        }
    }
    for (int width : {1, 3, 5, 7, 8, 13}) {
        SCOPED_TRACE(width);
        // Starts at row 1, 12 bytes (four pixels) in, is 7 rows tall and keeps big's stride, so
        // its rows are not tightly packed.
        const QImage part(big.constScanLine(1) + 12, width, 7, big.bytesPerLine(), QImage::Format_BGR888);
        form.slotShowImage(part);
        // Both sides are converted to RGB32 so that QImage equality compares pixels in the same
        // format.
        EXPECT_EQ(form.pixmap().toImage().convertToFormat(QImage::Format_RGB32),
                  part.convertToFormat(QImage::Format_RGB32));
    }
    // The scene item carries the form's own pixmap, as the matching cacheKey shows.
    EXPECT_EQ(form.pixmapItem()->pixmap().cacheKey(), form.pixmap().cacheKey());

    QPixmap given(8, 8);
    given.fill(Qt::yellow);
    form.showPixMap(given);
    // A pixmap given directly reaches the item with its cache key unchanged.
    EXPECT_EQ(form.pixmapItem()->pixmap().cacheKey(), given.cacheKey());
}

TEST_F(ImageView, BadPicturesAndSizesNeverCrash)
{
    // With a null picture, the resize, double click, wheel and grab that follow must not crash.
    form.slotShowImage(QImage());
    EXPECT_TRUE(form.pixmap().isNull());
    form.resize(700, 400);
    QApplication::processEvents();
    doubleClick(view());
    wheel(view(), 120);
    (void)form.grab();

    // Zero, negative and 1 x 1 sizes. The form width changes each round, so every size meets a
    // fresh fit; only the 1 x 1 one ends as the pixmap.
    for (QSize size : {QSize(0, 0), QSize(-5, 10), QSize(1, 1)}) {
        form.slotSetResolution(size.width(), size.height());
        form.resize(650 + size.width(), 400);
        QApplication::processEvents();
        (void)form.grab();
    }
    EXPECT_EQ(form.pixmap().size(), QSize(1, 1));

    // 8000 × 8000 × 3 bytes is 192,000,000 bytes; the ASSERT stops the test if that allocation
    // failed.
    QImage huge(8000, 8000, QImage::Format_RGB888);
    ASSERT_FALSE(huge.isNull());
    huge.fill(Qt::darkGray);
    form.slotShowImage(huge);
    huge = QImage();
    EXPECT_EQ(form.pixmap().size(), QSize(8000, 8000));
    form.resize(1000, 569);
    QApplication::processEvents();
    // A square picture in a wide viewport fits by its height.
    expectFitted(form, QSizeF(8000, 8000));
    (void)form.grab();
    form.slotShowImage(QImage()); // give the memory back
}

// Checks names, sizes, style sheets, layout spacing and margins, and view flags as the form builds
// them, plus its single placeholder item.
TEST(ImageViewForm, BuiltAsTheFormSays)
{
    ShowImageForm form;
    EXPECT_EQ(form.objectName(), "ShowImageForm");
    EXPECT_EQ(form.windowTitle(), "ShowImageForm");
    EXPECT_EQ(form.size(), QSize(840, 429));
    EXPECT_EQ(form.minimumSize(), QSize(0, 0));
    EXPECT_EQ(form.styleSheet(), "background-color: transparent;\nborder: 0px;\n\n");

    auto* grid = qobject_cast<QGridLayout*>(form.layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->objectName(), "gridLayout_3");
    EXPECT_EQ(grid->verticalSpacing(), 0);
    EXPECT_EQ(grid->contentsMargins().top(), 9);
    // The left margin is left to the style, so it is compared with the style's own metric, while
    // the top margin is fixed at 9.
    const int styleMargin = form.style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, &form);
    EXPECT_EQ(grid->contentsMargins().left(), styleMargin);
    auto* column = form.findChild<QVBoxLayout*>("verticalLayout");
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->spacing(), 0);
    EXPECT_EQ(grid->itemAtPosition(0, 0)->layout(), column);

    auto* view = form.findChild<TrGraphicsView*>("graphicsView");
    ASSERT_EQ(view, form.view());
    EXPECT_EQ(column->indexOf(view), 0);
    EXPECT_EQ(view->dragMode(), QGraphicsView::ScrollHandDrag);
    EXPECT_EQ(view->resizeAnchor(), QGraphicsView::NoAnchor);
    EXPECT_EQ(view->transformationAnchor(), QGraphicsView::AnchorUnderMouse);
    EXPECT_EQ(view->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(view->styleSheet(), "border: 0px;");
    EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    ASSERT_NE(view->scene(), nullptr);
    EXPECT_EQ(view->scene()->parent(), &form);
    // One item only: the pixmap item, holding the 1280 x 720 placeholder in #707070.
    EXPECT_EQ(view->scene()->items().size(), 1);
    EXPECT_EQ(form.pixmap().size(), QSize(1280, 720));
    EXPECT_EQ(form.pixmap().toImage().pixelColor(0, 0), QColor("#707070"));
    EXPECT_EQ(form.zoom(), 1.0);
}

} // namespace
