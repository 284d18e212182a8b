/*
 * Sets up a combo box whose list paints without a focus frame and without window drop shadow or
 * open animation, announces opening and closing through signals, and lowers the opened list by 2
 * pixels.
 */
#include "TRComboBoxBase.h"

#include "NoFocusFrameDelegate.h"

#include <QApplication>
#include <QFrame>
#include <QListView>
#include <QWheelEvent>

TRComboBoxBase::TRComboBoxBase(QWidget* parent) : QComboBox(parent)
{
    // Turns the combo open animation off for the whole application, not just this box.
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
    QWidget* container = view()->parentWidget();
    // The popup's container is recognised by Qt's private class name; any other parent is left
    // alone.
    if (container && qstrcmp(container->metaObject()->className(), "QComboBoxPrivateContainer") == 0) {
        container->setWindowFlags(container->windowFlags() | Qt::NoDropShadowWindowHint);
    }
    auto* list = new QListView(this);
    list->setItemDelegate(new NoFocusFrameDelegate(list));
    setView(list);
}

void TRComboBoxBase::showPopup()
{
    // Emitted before the list opens, so listeners run first.
    emit popupShown();
    QComboBox::showPopup();
    // Moved after Qt has placed the list, taking the first QFrame child as its container.
    if (auto* container = findChild<QFrame*>()) {
        container->move(container->x(), container->y() + 2);
    }
}

void TRComboBoxBase::hidePopup()
{
    emit popupHidden();
    QComboBox::hidePopup();
}

void TRComboBoxBase::wheelEvent(QWheelEvent* event)
{
    // Ignored, the wheel event passes on to the parent.
    event->ignore();
}
