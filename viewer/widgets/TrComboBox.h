#pragma once

#include <QMetaObject>
#include <QWidget>

#include <memory>

namespace Ui {
class TrComboBox;
}
class TRComboBoxBase;
class QFrame;

// A combo box in a frame that lights up while its list is open or the user types. The text of
// its line edit is forwarded through two signals, and every change of the current text counts as
// a finished edit. Typed values stay in the line edit; the list is never extended by them.
class TrComboBox : public QWidget {
    Q_OBJECT
public:
    explicit TrComboBox(QWidget* parent = nullptr);
    ~TrComboBox() override;

    TRComboBoxBase* comboBox() const;
    QFrame* frame() const;

    // true: forward the line edit's text changes and finished edits, the text writable;
    // false: no forwarding, the text read-only.
    void setEditable(bool editable);

    // Recolours the frame's first "border" rule; without one the frame keeps its sheet.
    void setBorderColor(const QString& colour);
    // Recolours the inner combo box's first "color" rule, or appends one.
    void setTextColor(const QString& colour);
    // Replaces the inner combo box's first rule beginning with `name`, or appends the rule.
    void setStyleProperty(const QString& name, const QString& rule);

signals:
    void signalLineEditTextChanged(QString text);
    void signalLineEditEditingFinished();

private slots:
    void on_cb_combox_in_widget_currentTextChanged(const QString& text);

private:
    void showActive(const QString& frameSheet);
    void showAtRest(const QString& frameSheet);

    std::unique_ptr<Ui::TrComboBox> ui;
    QMetaObject::Connection textChangedConnection_;
    QMetaObject::Connection editingFinishedConnection_;
};
