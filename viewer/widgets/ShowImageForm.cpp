/*
 * Shows pictures in a scene holding one pixmap item, starting with a grey placeholder. Incoming
 * BGR888 images are converted to RGB32 through a word-wise path on little-endian hosts, other
 * formats go straight to QPixmap::fromImage. Every new picture or placeholder replaces the item's
 * pixmap; fitting to the view happens only on show and resize.
 */
#include "ShowImageForm.h"

#include "GuiThread.h"
#include "TrGraphicsView.h"
#include "ui_ShowImageForm.h"

#include <QColor>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QSysInfo>

#include <cstdint>
#include <cstring>
#include <utility>

namespace {

QPixmap placeholder(int width, int height)
{
    QPixmap grey(width, height);
    grey.fill(QColor("#707070"));
    return grey;
}

// BGR bytes are the RGB32 layout less its fourth byte on a little-endian host, yet Qt converts
// them on its slow generic path (about 2 ms for 1280 x 720, against 0.1 ms for RGB888). Four
// pixels at a time from three word loads instead; a null result leaves it to Qt.
QImage bgrToRgb32(const QImage& bgr)
{
    // On a big-endian host the null result sends the caller to Qt's own conversion.
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian) {
        return {};
    }
    QImage out(bgr.size(), QImage::Format_RGB32);
    // A failed allocation gives a null image, which also falls back to Qt.
    if (out.isNull()) {
        return out;
    }
    constexpr uint32_t opaque = 0xFF000000u;
    const int w = bgr.width();
    for (int y = 0; y < bgr.height(); ++y) {
        const uchar* s = bgr.constScanLine(y);
        auto* d = reinterpret_cast<uint32_t*>(out.scanLine(y));
        int x = 0;
        // Twelve bytes hold four pixels B0 G0 R0 B1 … R3; loaded little-endian, a carries B0 G0 R0
        // and B1, so a | opaque is pixel 0 with B1 overwritten by alpha, a >> 24 plus b << 8 gives
        // B1 G1 R1, and so on.
        for (; x + 4 <= w; x += 4, s += 12) {
            uint32_t a, b, c;
            std::memcpy(&a, s, 4);
            std::memcpy(&b, s + 4, 4);
            std::memcpy(&c, s + 8, 4);
            d[x] = a | opaque;
            d[x + 1] = (a >> 24) | (b << 8) | opaque;
            d[x + 2] = (b >> 16) | (c << 16) | opaque;
            d[x + 3] = (c >> 8) | opaque;
        }
        // Widths not a multiple of four finish here: width 1282 leaves two pixels, built byte by
        // byte.
        for (; x < w; ++x, s += 3) {
            d[x] = opaque | uint32_t{s[2]} << 16 | uint32_t{s[1]} << 8 | s[0];
        }
    }
    // Keeps the source's device pixel ratio so the pixmap lays out at the same logical size.
    out.setDevicePixelRatio(bgr.devicePixelRatio());
    return out;
}

} // namespace

ShowImageForm::ShowImageForm(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::ShowImageForm>())
{
    m_ui->setupUi(this);
    m_scene = new QGraphicsScene(this);
    m_ui->graphicsView->setScene(m_scene);
    // The placeholder uses the member defaults, 1280 x 720.
    m_pixmap = placeholder(m_width, m_height);
    m_pixmapItem = m_scene->addPixmap(m_pixmap);
    m_ui->graphicsView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_ui->graphicsView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

ShowImageForm::~ShowImageForm() = default;

TrGraphicsView* ShowImageForm::view() const
{
    return m_ui->graphicsView;
}

double ShowImageForm::zoom() const
{
    return m_ui->graphicsView->zoom();
}

void ShowImageForm::slotShowImage(const QImage& image)
{
    assertGuiThread("ShowImageForm::slotShowImage");
    // Only BGR888 takes the fast path; any other format, or a null result from it, goes to Qt
    // unconverted.
    QImage rgb32 = image.format() == QImage::Format_BGR888 ? bgrToRgb32(image) : QImage();
    m_pixmap = rgb32.isNull() ? QPixmap::fromImage(image, Qt::AutoColor)
                              : QPixmap::fromImage(std::move(rgb32), Qt::AutoColor);
    m_pixmapItem->setPixmap(m_pixmap);
}

void ShowImageForm::showPixMap(const QPixmap& pixmap)
{
    assertGuiThread("ShowImageForm::showPixMap");
    m_pixmap = pixmap;
    m_pixmapItem->setPixmap(m_pixmap);
}

void ShowImageForm::slotSetResolution(int width, int height)
{
    assertGuiThread("ShowImageForm::slotSetResolution");
    m_width = width;
    m_height = height;
    // The placeholder replaces any picture already shown, and is not refitted here.
    m_pixmap = placeholder(width, height);
    m_pixmapItem->setPixmap(m_pixmap);
}

void ShowImageForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitPicture();
}

void ShowImageForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    fitPicture();
}

void ShowImageForm::fitPicture()
{
    // A null pixmap, such as slotSetResolution(0, 0) makes, is left unfitted.
    if (!m_pixmap.isNull()) {
        m_ui->graphicsView->fitInView(m_pixmapItem, Qt::KeepAspectRatio);
    }
}
