/*
 * Binds a numeric text field, a slider and ± buttons into one value. The field's text drives the
 * slider. The slider's valueChanged is the only place that rewrites the field, emits
 * signalItemValueChanged and calls the callback. The bounds in min_ and max_ are checked apart
 * from the slider's own clamping. The label text doubles as the key, so incoming values are
 * matched by reading the label back.
 */
#include "SettingBaseWithLineEdit.h"

#include "ParamKeyText.h"
#include "TrToolTip.h"
#include "ui_SettingBaseWithLineEdit.h"

namespace {
const QString kFocusColour = QStringLiteral("#004B6A");
const QString kRestColour = QStringLiteral("#ACACAC");
const QString kErrorColour = QStringLiteral("#FF6058");
} // namespace

SettingBaseWithLineEdit::SettingBaseWithLineEdit(const std::string& key, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::SettingBaseWithLineEdit>())
{
    ui->setupUi(this);
    // key() reverses this text with toParamKey, so whatever the label shows is the name the row
    // reports and accepts.
    ui->lb_set_item_name->setText(QString::fromStdString(toDisplayName(key)));
    ui->lb_set_item_name->adjustSize();
    ui->widget_with_slider->hide();
    // Focus taken by the slider lands on the field, whose focus state decides the border colour.
    ui->horizontalSlider->setFocusProxy(ui->le_tr_line_edit);
    connect(ui->le_tr_line_edit, &TrLineEditBase::signalMouseHoverd, ui->widget_with_slider, &QWidget::setVisible);
    connect(ui->le_tr_line_edit, &QLineEdit::editingFinished, this, &SettingBaseWithLineEdit::onEditingFinished);
}

SettingBaseWithLineEdit::~SettingBaseWithLineEdit()
{
    // The field may finish an edit as it loses the focus on the way out.
    disconnect(ui->le_tr_line_edit, nullptr, this, nullptr);
    // The hover link goes too, so no late report shows or hides the strip during teardown.
    disconnect(ui->le_tr_line_edit, nullptr, ui->widget_with_slider, nullptr);
}

void SettingBaseWithLineEdit::setRange(int min, int max)
{
    min_ = min;
    max_ = max;
    ui->horizontalSlider->setRange(min, max);
}

void SettingBaseWithLineEdit::setValue(int value)
{
    // Until setRange runs, both bounds are 0, so only 0 is accepted.
    if (value < min_ || value > max_) {
        return;
    }
    // Writing the text already moves the slider through the text handler, so the slider call after
    // it normally finds the value in place.
    ui->le_tr_line_edit->setText(QString::number(value));
    ui->horizontalSlider->setValue(value);
}

int SettingBaseWithLineEdit::value() const
{
    // The slider holds the accepted value, not the field; a red, unparsable text leaves the slider
    // unchanged.
    return ui->horizontalSlider->value();
}

QString SettingBaseWithLineEdit::text() const
{
    return ui->le_tr_line_edit->text();
}

void SettingBaseWithLineEdit::setUnit(const std::string& unit)
{
    if (unit.empty() || unit == " ") {
        ui->lb_unit->clear();
        return;
    }
    ui->lb_unit->setText("(" + QString::fromStdString(unit) + ")");
}

void SettingBaseWithLineEdit::setValueCallback(ValueCallback callback)
{
    callback_ = std::move(callback);
}

void SettingBaseWithLineEdit::setValid(bool valid)
{
    // true restores the rest colour even while the field has the focus.
    ui->le_tr_line_edit->setBorderColor(valid ? kRestColour : kErrorColour);
}

void SettingBaseWithLineEdit::setHoverTip(const QString& text)
{
    auto* tip = new TrToolTip(text, 2, this);
    tip->setTarget(this);
}

std::string SettingBaseWithLineEdit::key() const
{
    return toParamKey(ui->lb_set_item_name->text().toStdString());
}

void SettingBaseWithLineEdit::slotItemValueChanged(std::string name, int value)
{
    if (name == key()) {
        // Setting the text moves the slider, so a value taken in here is reported again when it
        // differs from the slider's.
        ui->le_tr_line_edit->setText(QString::number(value));
    }
}

void SettingBaseWithLineEdit::slotItemValueChanged(std::string name, float value)
{
    if (name == key()) {
        ui->le_tr_line_edit->setText(QString::number(static_cast<double>(value), 'g', 6));
    }
}

void SettingBaseWithLineEdit::on_horizontalSlider_valueChanged(int value)
{
    // With range 0 to 100, typing 150 clamps the slider to 100 and this rewrites the field to 100,
    // when the slider was not already there.
    ui->le_tr_line_edit->setText(QString::number(value));
    const std::string name = key();
    emit signalItemValueChanged(name, value);
    if (callback_) {
        callback_(name, value);
    }
}

void SettingBaseWithLineEdit::on_le_tr_line_edit_textChanged(const QString& arg1)
{
    bool ok = false;
    const int number = arg1.toInt(&ok);
    if (!ok) {
        ui->le_tr_line_edit->setBorderColor(kErrorColour);
        return;
    }
    // The focus colour goes first: the outcome the slider's report brings back (setValid) must win.
    if (ui->le_tr_line_edit->hasFocus()) {
        ui->le_tr_line_edit->setBorderColor(kFocusColour);
    }
    ui->horizontalSlider->setValue(number);
}

void SettingBaseWithLineEdit::onEditingFinished()
{
    bool ok = false;
    const int number = ui->le_tr_line_edit->text().toInt(&ok);
    if (!ok) {
        ui->le_tr_line_edit->setBorderColor(kErrorColour);
        return;
    }
    ui->horizontalSlider->setValue(number);
}

void SettingBaseWithLineEdit::on_pb_add_item_value_clicked()
{
    step(1);
}

void SettingBaseWithLineEdit::on_pb_sub_item_value_clicked()
{
    step(-1);
}

void SettingBaseWithLineEdit::step(int delta)
{
    bool ok = false;
    const qint64 next = static_cast<qint64>(ui->le_tr_line_edit->text().toInt(&ok)) + delta;
    if (!ok || next < min_ || next > max_) {
        return;
    }
    if (ui->le_tr_line_edit->hasFocus()) {
        ui->le_tr_line_edit->setBorderColor(kFocusColour);
    }
    ui->horizontalSlider->setValue(static_cast<int>(next));
}
