/*
 * Builds a settings row from a name label and a non-editable combo box. The label, made from the
 * key by toDisplayName, is the only copy of the key, so key() rebuilds it with toParamKey on each
 * call. Each change of the combo's current text goes out with that key, and slotItemValueChanged
 * sets the text only for its own name.
 */
#include "SettingBaseWithComboBox.h"

#include "ParamKeyText.h"
#include "TRComboBoxBase.h"
#include "TrComboBox.h"
#include "TrToolTip.h"
#include "ui_SettingBaseWithComboBox.h"

SettingBaseWithComboBox::SettingBaseWithComboBox(const std::string& key, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::SettingBaseWithComboBox>())
{
    ui->setupUi(this);
    ui->lb_set_item_name->setText(QString::fromStdString(toDisplayName(key)));
    connect(ui->cb_item->comboBox(), &QComboBox::currentTextChanged, this,
            &SettingBaseWithComboBox::cbCurrentTextChanged);
    ui->cb_item->setEditable(false);
}

SettingBaseWithComboBox::~SettingBaseWithComboBox()
{
    // The combo box is a child deleted later by QWidget's destructor, after this object's members,
    // ui included, are gone, so its signals must no longer reach this row.
    disconnect(ui->cb_item->comboBox(), nullptr, this, nullptr);
}

void SettingBaseWithComboBox::addItem(const QString& text)
{
    ui->cb_item->comboBox()->addItem(text);
}

void SettingBaseWithComboBox::setHoverTip(const QString& text)
{
    // Parented to the row, so the tip is deleted with it.
    auto* tip = new TrToolTip(text, 2, this);
    tip->setTarget(ui->cb_item);
}

QString SettingBaseWithComboBox::currentText() const
{
    return ui->cb_item->comboBox()->currentText();
}

TrComboBox* SettingBaseWithComboBox::comboBox() const
{
    return ui->cb_item;
}

std::string SettingBaseWithComboBox::key() const
{
    return toParamKey(ui->lb_set_item_name->text().toStdString());
}

void SettingBaseWithComboBox::slotItemValueChanged(std::string name, std::string value)
{
    if (name == key()) {
        // For a non-editable combo, Qt selects the matching item, if any, and a real change
        // re-emits signalItemValueChanged through cbCurrentTextChanged.
        ui->cb_item->comboBox()->setCurrentText(QString::fromStdString(value));
    }
}

void SettingBaseWithComboBox::cbCurrentTextChanged(const QString& arg1)
{
    emit signalItemValueChanged(key(), arg1.toStdString());
}
