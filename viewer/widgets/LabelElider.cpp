/*
 * Keeps a label showing text_ cut to its content width, and shows it again on resize, font or
 * style change while the label still holds what this wrote.
 */
#include "LabelElider.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

LabelElider::LabelElider(QLabel* label) : QObject(label), label_(label)
{
    // The label is watched for its own size, font and style events.
    label_->installEventFilter(this);
}

void LabelElider::setText(const QString& text)
{
    text_ = text;
    label_->setToolTip(text);
    showText();
}

bool LabelElider::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == label_ && (type == QEvent::Resize || type == QEvent::FontChange || type == QEvent::StyleChange) &&
        label_->text() == shown_) {
        showText();
    }
    return QObject::eventFilter(watched, event);
}

void LabelElider::showText()
{
    // The style sheet's font is the one drawn with.
    label_->ensurePolished();
    // Elided to the content width: a text wider than it keeps its start and end around "…", a text
    // that fits stays whole.
    shown_ = label_->fontMetrics().elidedText(text_, Qt::ElideMiddle, label_->contentsRect().width());
    label_->setText(shown_);
}
