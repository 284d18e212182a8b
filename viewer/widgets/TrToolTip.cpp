/*
 * Implements a hover tip that watches one target widget through an event filter and drives itself
 * with two QBasicTimers. Entering the target places the tip and starts the show timer; leaving
 * cancels any pending show and restarts the hide timer. timerEvent shows or hides the dialog as
 * each timer fires, and the timers are the only state the filter and timerEvent share. Text and
 * alignment are kept in the single label and signal only when they actually change.
 */
#include "TrToolTip.h"

#include "GuiThread.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimerEvent>

#include <cstdlib>

TrToolTip::TrToolTip(const QString& text, int placement, QWidget* parent) : QDialog(parent), placement_(placement)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    label_ = new QLabel(this);
    layout->addWidget(label_);
    label_->setAlignment(Qt::AlignCenter);
    label_->setText(text);
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
    setStyleSheet("\n.TrToolTip{\nmin-width:100px;\n\nmin-height:20px;\nmax-height:20px;\n}\n.TrToolTip QLabel{\nfont: "
                  "10px \"Noto Sans SC Medium\";\ncolor:#646464;\nborder:1px solid #A7A7A7;\npadding-left:10px;\npadding-"
                  "right:10px;\nborder-radius:5px;\nbackground-color:#FFFFFF;\n}\n");
}

void TrToolTip::setTarget(QWidget* widget)
{
    if (!widget || widget == target_) {
        return;
    }
    // The old target's filter is removed first, so its Enter and Leave events no longer drive this
    // tip.
    if (target_) {
        target_->removeEventFilter(this);
    }
    target_ = widget;
    widget->installEventFilter(this);
    widget->setMouseTracking(true);
}

QString TrToolTip::text() const
{
    return label_->text();
}

void TrToolTip::setText(const QString& text)
{
    if (label_->text() == text) {
        return;
    }
    label_->setText(text);
    emit textChanged();
}

Qt::Alignment TrToolTip::alignment() const
{
    return label_->alignment();
}

void TrToolTip::setAlignment(Qt::Alignment alignment)
{
    if (label_->alignment() == alignment) {
        return;
    }
    label_->setAlignment(alignment);
    emit alignmentChanged();
}

bool TrToolTip::eventFilter(QObject* watched, QEvent* event)
{
    if (target_ && watched == target_) {
        if (event->type() == QEvent::Enter) {
            assertGuiThread("TrToolTip::eventFilter");
            // For any other placement nothing is placed and no show is started, so the tip never
            // appears; a Leave is still handled below.
            if (placement_ == 0 || placement_ == 2) {
                placeAboveTarget();
                // A second Enter while a show is pending does not restart the timer, so the delay
                // counts from the first entry.
                if (!showTimer_.isActive()) {
                    showTimer_.start(kShowDelayMs, this);
                }
            }
        } else if (event->type() == QEvent::Leave) {
            // Each Leave cancels a pending show and restarts the hide countdown, so the hide comes
            // 300 ms after the latest Leave.
            showTimer_.stop();
            hideTimer_.stop();
            hideTimer_.start(kHideAfterLeaveMs, this);
        }
    }
    // The event is passed on and never consumed, so the target still receives it.
    return QDialog::eventFilter(watched, event);
}

void TrToolTip::placeAboveTarget()
{
    // A tip never shown still has the default size of a new window; give it its own first, as
    // showing it would, so that the first appearance is placed like every later one.
    if (!testAttribute(Qt::WA_Resized)) {
        ensurePolished();
        adjustSize();
    }
    const QPoint g = target_->mapToGlobal(QPoint(0, 0));
    if (placement_ == 0) {
        // Example: target at global (100, 50) and 80 wide, tip 120 x 20: x = 100 - 40 / 2 = 80 and
        // y = 30, so the tip is centred just above the target.
        move(g.x() - std::abs(width() - target_->width()) / 2, g.y() - height());
    } else {
        // Placement 2 puts the tip's bottom-right corner at the target's top-left corner.
        move(g.x() - width(), g.y() - height());
    }
}

void TrToolTip::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == showTimer_.timerId()) {
        showTimer_.stop();
        // A hide timer already running from a Leave is not replaced, so that pending hide still
        // takes effect first.
        if (isHidden()) {
            show();
            if (!hideTimer_.isActive()) {
                hideTimer_.start(kShownForMs, this);
            }
        }
    } else if (event->timerId() == hideTimer_.timerId()) {
        // Only the hide timer stops: a show that a re-entry started still comes.
        hideTimer_.stop();
        if (isVisible()) {
            hide();
        }
    } else {
        QDialog::timerEvent(event);
    }
}
