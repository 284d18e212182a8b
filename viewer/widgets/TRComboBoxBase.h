#pragma once

#include <QComboBox>

// A combo box that announces the opening and closing of its list, opens the list 2 pixels lower
// and leaves the mouse wheel to its parent, so scrolling a panel never changes a selection.
class TRComboBoxBase : public QComboBox {
    Q_OBJECT
public:
    explicit TRComboBoxBase(QWidget* parent = nullptr);

    void showPopup() override;
    void hidePopup() override;

signals:
    void popupShown();
    void popupHidden();

protected:
    void wheelEvent(QWheelEvent* event) override;
};
