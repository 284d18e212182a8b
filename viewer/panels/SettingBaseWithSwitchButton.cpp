/*
 * Pairs a label holding the display form of the key with a checkable switch. key() turns the label
 * text back into the parameter name, which is how incoming values are matched and outgoing ones
 * named.
 */
#include "SettingBaseWithSwitchButton.h"

#include "ParamKeyText.h"
#include "TrToolTip.h"
#include "ui_SettingBaseWithSwitchButton.h"

SettingBaseWithSwitchButton::SettingBaseWithSwitchButton(const std::string& key, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::SettingBaseWithSwitchButton>())
{
    ui->setupUi(this);
    ui->lb_item_name->setText(QString::fromStdString(toDisplayName(key)));
}

SettingBaseWithSwitchButton::~SettingBaseWithSwitchButton() = default;

void SettingBaseWithSwitchButton::setValue(bool on)
{
    ui->switchButton->setChecked(on);
}

bool SettingBaseWithSwitchButton::value() const
{
    return ui->switchButton->isChecked();
}

void SettingBaseWithSwitchButton::setHoverTip(const QString& text)
{
    auto* tip = new TrToolTip(text, 2, this);
    tip->setTarget(this);
}

QPushButton* SettingBaseWithSwitchButton::switchButton() const
{
    return ui->switchButton;
}

std::string SettingBaseWithSwitchButton::key() const
{
    return toParamKey(ui->lb_item_name->text().toStdString());
}

void SettingBaseWithSwitchButton::slotItemValueChanged(std::string name, bool value)
{
    if (name == key()) {
        // setChecked does not fire clicked, so a value taken in here is not reported back.
        ui->switchButton->setChecked(value);
    }
}

void SettingBaseWithSwitchButton::on_switchButton_clicked()
{
    // clicked arrives after the toggle, so isChecked is already the new state.
    emit signalItemValueChanged(key(), ui->switchButton->isChecked());
}
