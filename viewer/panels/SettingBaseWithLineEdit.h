#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace Ui {
class SettingBaseWithLineEdit;
}

// A row for a number parameter: label, − field + with the unit, and a slider strip under it that
// shows while the field has the focus. The slider is the only place the row reports from: every
// real change of its value is emitted once (with the clamped value) and handed to the value
// callback. The row's name is read back from its label (toParamKey).
//
// Field border: blue while focused and the text parses, grey at rest or after setValid(true),
// red for a text that is not a whole number or after setValid(false); the latest call wins.
class SettingBaseWithLineEdit : public QWidget {
    Q_OBJECT
public:
    using ValueCallback = std::function<bool(std::string key, int value)>;

    explicit SettingBaseWithLineEdit(const std::string& key, QWidget* parent = nullptr);
    ~SettingBaseWithLineEdit() override;

    // Call right after construction; the bounds are what the ± buttons and setValue check.
    void setRange(int min, int max);
    int minimum() const { return min_; }
    int maximum() const { return max_; }
    // Ignored outside [min, max].
    void setValue(int value);
    int value() const;
    QString text() const;
    // Shows "(unit)"; an empty unit or a single space leaves the unit label empty.
    void setUnit(const std::string& unit);
    void setValueCallback(ValueCallback callback);
    void setValid(bool valid);
    void setHoverTip(const QString& text);

    // The name this row reports and accepts.
    std::string key() const;

signals:
    void signalItemValueChanged(std::string name, int value);

public slots:
    void slotItemValueChanged(std::string name, int value);
    // A value written with an exponent or a fraction does not parse: the field turns red.
    void slotItemValueChanged(std::string name, float value);

private slots:
    void on_horizontalSlider_valueChanged(int value);
    void on_le_tr_line_edit_textChanged(const QString& arg1);
    void on_pb_add_item_value_clicked();
    void on_pb_sub_item_value_clicked();

private:
    void onEditingFinished();
    // One step up or down, computed in 64 bits so the int extremes never wrap.
    void step(int delta);

    std::unique_ptr<Ui::SettingBaseWithLineEdit> ui;
    ValueCallback callback_;
    int min_ = 0;
    int max_ = 0;
};
