#pragma once

#include <QWidget>

#include <memory>
#include <string>

namespace Ui {
class SettingBaseWithComboBox;
}
class TrComboBox;

// A row for a parameter with a list of texts: label over a list the user can only pick from.
// Every change of the shown text is reported, the first item added included; an outside value
// is shown even when it is not in the list.
class SettingBaseWithComboBox : public QWidget {
    Q_OBJECT
public:
    explicit SettingBaseWithComboBox(const std::string& key, QWidget* parent = nullptr);
    ~SettingBaseWithComboBox() override;

    // The first item added becomes the current one.
    void addItem(const QString& text);
    void setHoverTip(const QString& text);
    QString currentText() const;
    TrComboBox* comboBox() const;
    std::string key() const;

signals:
    void signalItemValueChanged(std::string name, std::string item);

public slots:
    void slotItemValueChanged(std::string name, std::string value);

private slots:
    void cbCurrentTextChanged(const QString& arg1);

private:
    std::unique_ptr<Ui::SettingBaseWithComboBox> ui;
};
