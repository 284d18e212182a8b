#include "CachedDropShadowEffect.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace {

// Qt's blur effect blurs by 2.5 times its radius where the drop shadow blurs by its radius.
constexpr qreal kBlurEffectScale = 2.5;

} // namespace

CachedDropShadowEffect::CachedDropShadowEffect(QObject* parent) : QGraphicsDropShadowEffect(parent)
{
    const auto forget = [this] { shadow_ = QImage(); };
    connect(this, &QGraphicsDropShadowEffect::offsetChanged, this, forget);
    connect(this, &QGraphicsDropShadowEffect::blurRadiusChanged, this, forget);
    connect(this, &QGraphicsDropShadowEffect::colorChanged, this, forget);
}

void CachedDropShadowEffect::draw(QPainter* painter)
{
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatio() : 1.0;
    // Made in logical pixels: a scaled screen or painter is left to the stock effect.
    if (ratio != 1.0 || painter->worldTransform().type() > QTransform::TxTranslate ||
        (blurRadius() <= 0 && offset().isNull())) {
        QGraphicsDropShadowEffect::draw(painter);
        return;
    }
    const QSize size = sourceBoundingRect(Qt::LogicalCoordinates).size().toSize();
    if (shadow_.isNull() || size != madeFor_ || ratio != madeAtRatio_) {
        QPoint at;
        const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &at, QGraphicsEffect::PadToEffectiveBoundingRect);
        if (source.isNull()) {
            return;
        }
        shadow_ = shadowOf(source);
        shadowAt_ = at;
        madeFor_ = size;
        madeAtRatio_ = ratio;
        ++shadowsMade_;
    }
    painter->drawImage(shadowAt_, shadow_);
    drawSource(painter);
}

QImage CachedDropShadowEffect::shadowOf(const QPixmap& source) const
{
    // The blur pads its source by its radius and one pixel and then halves it in pairs of pixels;
    // one more pixel keeps the pairs where the drop shadow has them.
    const int pad = (static_cast<int>(std::lround(blurRadius())) + 1) % 2;
    QImage outline(source.size() + QSize(pad, pad), QImage::Format_ARGB32_Premultiplied);
    outline.fill(Qt::transparent);
    {
        QPainter p(&outline);
        p.setClipRect(QRect(QPoint(pad, pad), source.size())); // as the drop shadow's own image
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawPixmap(offset() + QPointF(pad, pad), source);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.setClipping(false);
        p.fillRect(outline.rect(), Qt::black);
    }

    QGraphicsScene scene;
    QGraphicsPixmapItem* item = scene.addPixmap(QPixmap::fromImage(outline));
    item->setPos(-pad, -pad);
    auto* blur = new QGraphicsBlurEffect; // owned by the item
    blur->setBlurRadius(blurRadius() / kBlurEffectScale);
    blur->setBlurHints(QGraphicsBlurEffect::PerformanceHint);
    item->setGraphicsEffect(blur);

    QImage shadow(source.size(), QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    QPainter p(&shadow);
    const QRectF area(QPointF(0, 0), QSizeF(source.size()));
    scene.render(&p, area, area);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(shadow.rect(), color());
    return shadow;
}
