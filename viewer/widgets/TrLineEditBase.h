#pragma once

#include <QLineEdit>

// A centred number field whose border turns blue while it has the focus; it reports focus
// changes as signalMouseHoverd(true) before the base focus-in handling and
// signalMouseHoverd(false) after the base focus-out handling.
class TrLineEditBase : public QLineEdit {
    Q_OBJECT
public:
    explicit TrLineEditBase(QWidget* parent = nullptr);

    // Recolours the first "border" rule of its sheet, or appends one.
    void setBorderColor(const QString& colour);

signals:
    void signalMouseHoverd(bool hovered);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
