/*
 * A centred line edit whose sheet's border rule is rewritten with the focus, dark blue on focus-in
 * and grey on focus-out, and whose focus changes are re-emitted as signalMouseHoverd.
 */
#include "TrLineEditBase.h"

#include "StyleSheetRule.h"

TrLineEditBase::TrLineEditBase(QWidget* parent) : QLineEdit(parent)
{
    // The initial border grey equals the focus-out colour, so losing the focus restores the
    // starting look.
    setStyleSheet("QLineEdit{    font: 12px \"Noto Sans SC Medium\";    color:#555555;    border: 1px solid #ACACAC;    "
                  "border-radius: 3px;    }");
    setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
}

void TrLineEditBase::setBorderColor(const QString& colour)
{
    QString sheet = styleSheet();
    styleSheetRule::replaceOrAppend(sheet, "border", "border: 1px solid " + colour + ";");
    // A new sheet re-polishes the widget: skipped when nothing changes, as while a slider is dragged.
    if (sheet != styleSheet()) {
        setStyleSheet(sheet);
    }
}

void TrLineEditBase::focusInEvent(QFocusEvent* event)
{
    setBorderColor("#004B6A");
    emit signalMouseHoverd(true);
    QLineEdit::focusInEvent(event);
}

void TrLineEditBase::focusOutEvent(QFocusEvent* event)
{
    setBorderColor("#ACACAC");
    QLineEdit::focusOutEvent(event);
    emit signalMouseHoverd(false);
}
