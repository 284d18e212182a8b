/*
 * Copies the item's style option, clears its focus flag and leaves the painting to the stock
 * delegate.
 */
#include "NoFocusFrameDelegate.h"

void NoFocusFrameDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem itemOption(option);
    initStyleOption(&itemOption, index);
    itemOption.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, itemOption, index);
}
