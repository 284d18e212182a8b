#pragma once

#include <QWidget>

#include <memory>
#include <string>

namespace Ui {
class SettingBaseWithSwitchButton;
}
class QPushButton;

// A row for an on/off parameter: label and switch. Only a click reports, with the new state; a
// state set from outside is never reported.
class SettingBaseWithSwitchButton : public QWidget {
    Q_OBJECT
public:
    explicit SettingBaseWithSwitchButton(const std::string& key, QWidget* parent = nullptr);
    ~SettingBaseWithSwitchButton() override;

    void setValue(bool on);
    bool value() const;
    void setHoverTip(const QString& text);
    QPushButton* switchButton() const;
    std::string key() const;

signals:
    void signalItemValueChanged(std::string name, bool value);

public slots:
    void slotItemValueChanged(std::string name, bool value);

private slots:
    void on_switchButton_clicked();

private:
    std::unique_ptr<Ui::SettingBaseWithSwitchButton> ui;
};
