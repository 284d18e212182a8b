/*
 * Loads the settings object's values into the form and lets the operator edit them: the side list
 * switches pages, buttons step the seconds fields and choosers pick folders. Save first clears the
 * marks of an earlier refusal. It then runs all texts through GeneralSettingsCheck, and only when
 * nothing is refused writes every value back, saves and closes. A refusal changes nothing stored:
 * it only focuses and marks the refused field and shows the check's message. Because clearMarks
 * runs at the start of each Save, only the latest refusal is ever marked.
 */
#include "TrGeneralSetting.h"

#include "AppConfig.h"
#include "DesktopHooks.h"
#include "DialogChrome.h"
#include "DialogNumberText.h"
#include "GuiThread.h"
#include "TRComboBoxBase.h"
#include "ui_TrGeneralSetting.h"

#include <QTabBar>

#include <limits>

namespace {

// The largest value the 32-bit settings fields hold; it is the ceiling both for stepping the
// seconds fields and for reading their texts back on Save.
constexpr uint64_t kMaxSeconds = std::numeric_limits<uint32_t>::max();
// The border of the field GeneralSettingsCheck refuses; clearMarks finds it by this exact text
// inside the seconds fields' style sheets.
const char* const kRefusedBorder = "#FF6058";
const char* const kFieldBorder = "#ACACAC";
const char* const kComboBorder = "transparent"; // the frame's colour at rest

} // namespace

TrGeneralSetting::TrGeneralSetting(QWidget* parent) : TrGeneralSetting(AppConfig::instance(), parent) {}

TrGeneralSetting::TrGeneralSetting(AppConfig* config, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TrGeneralSetting>()), config_(config)
{
    ui->setupUi(this);
    // The pages are switched only by the side list (see
    // on_lw_general_setting_items_currentRowChanged), so the tab bar itself is hidden.
    ui->tw_settings->tabBar()->hide();
    agent_ = DialogChrome::install(this, ui->widget_title_name, ui->pb_win_close);
    DialogChrome::clearAutoDefaults(this);
    DialogChrome::applyButtons({ui->pb_save}, {ui->pb_cancel}, ui->pb_save);
    // Hidden until markRefused has a message to show.
    ui->lb_error_tip->hide();
    // fill runs before the first row is selected so the first page opens with the stored values in
    // place.
    fill();
    ui->lw_general_setting_items->setCurrentRow(0);
}

TrGeneralSetting::~TrGeneralSetting() = default;

void TrGeneralSetting::fill()
{
    ui->le_default_file_path->setText(config_->outputRawFilePath);
    ui->le_default_video_file_path->setText(config_->videoSavePath);
    QComboBox* edge = ui->cb_trigger_in_edge->comboBox();
    edge->addItems({QStringLiteral("Rising Edge"), QStringLiteral("Falling Edge")});
    ui->sb_trigger_in_rec_enable->setChecked(config_->triggerInRecEnable);
    // Any stored text other than the exact rising-edge text selects the falling edge: an empty or
    // unknown value shows "Falling Edge".
    edge->setCurrentIndex(config_->triggerInEdgeType == QLatin1String("Rising Edge") ? 0 : 1);
    ui->le_trigger_in_before_time->setText(QString::number(config_->beforeTriggerInSaveTime));
    ui->le_trigger_in_after_time->setText(QString::number(config_->afterTriggerInSaveTime));
    QComboBox* theme = ui->widget_combobox_color_theme->comboBox();
    theme->addItems({QStringLiteral("Gray"), QStringLiteral("Dark"), QStringLiteral("RedBlue"),
                     QStringLiteral("RedGreen"), QStringLiteral("Light")});
    // A stored name that matches no item leaves the first item, which addItems made current,
    // selected.
    theme->setCurrentText(config_->dvsColorType);
}

void TrGeneralSetting::on_lw_general_setting_items_currentRowChanged(int row)
{
    assertGuiThread("TrGeneralSetting::on_lw_general_setting_items_currentRowChanged");
    // Rows outside the pages, such as -1 while the list has no current row, leave the page as it
    // is.
    if (row >= 0 && row < ui->tw_settings->count()) {
        ui->tw_settings->setCurrentIndex(row);
    }
}

void TrGeneralSetting::step(QLineEdit* field, int delta)
{
    // When stepped yields no text the field keeps what the operator typed.
    if (const auto text = DialogNumberText::stepped(field->text(), kMaxSeconds, delta, true)) {
        field->setText(*text);
    }
}

void TrGeneralSetting::on_pb_add_trigger_in_before_time_clicked()
{
    assertGuiThread("TrGeneralSetting::on_pb_add_trigger_in_before_time_clicked");
    step(ui->le_trigger_in_before_time, 1);
}

void TrGeneralSetting::on_pb_sub_trigger_in_before_time_clicked()
{
    assertGuiThread("TrGeneralSetting::on_pb_sub_trigger_in_before_time_clicked");
    step(ui->le_trigger_in_before_time, -1);
}

void TrGeneralSetting::on_pb_add_trigger_in_after_time_clicked()
{
    assertGuiThread("TrGeneralSetting::on_pb_add_trigger_in_after_time_clicked");
    step(ui->le_trigger_in_after_time, 1);
}

void TrGeneralSetting::on_pb_sub_trigger_in_after_time_clicked()
{
    assertGuiThread("TrGeneralSetting::on_pb_sub_trigger_in_after_time_clicked");
    step(ui->le_trigger_in_after_time, -1);
}

void TrGeneralSetting::chooseFolder(QLineEdit* field, const QString& storedFolder)
{
    // Starts in the saved folder, not in one picked since.
    const QString dir = desktop::existingDirectory(this, tr("Select Directory"), storedFolder);
    // A cancelled chooser returns an empty text, which leaves the field unchanged.
    if (!dir.isEmpty()) {
        field->setText(dir);
    }
}

void TrGeneralSetting::on_pb_select_dir_clicked()
{
    assertGuiThread("TrGeneralSetting::on_pb_select_dir_clicked");
    chooseFolder(ui->le_default_file_path, config_->outputRawFilePath);
}

void TrGeneralSetting::on_pb_select_video_save_path_clicked()
{
    assertGuiThread("TrGeneralSetting::on_pb_select_video_save_path_clicked");
    chooseFolder(ui->le_default_video_file_path, config_->videoSavePath);
}

void TrGeneralSetting::clearMarks()
{
    ui->lb_error_tip->clear();
    ui->lb_error_tip->hide();
    // The folder fields get their border at rest back whether or not they were the refused field.
    for (TrLineEditBase* field : {ui->le_default_file_path, ui->le_default_video_file_path}) {
        field->setBorderColor(kFieldBorder);
    }
    // The seconds fields sit borderless in their boxes.
    for (QLineEdit* field : {ui->le_trigger_in_before_time, ui->le_trigger_in_after_time}) {
        QString sheet = field->styleSheet();
        // Only the exact declaration that marks a refusal is replaced, so the rest of each field's
        // sheet is kept.
        sheet.replace(QStringLiteral("border: 1px solid %1;").arg(kRefusedBorder), QStringLiteral("border: none;"));
        field->setStyleSheet(sheet);
    }
    ui->cb_trigger_in_edge->setBorderColor(kComboBorder);
}

void TrGeneralSetting::markRefused(const GeneralSettingsCheck::Result& result)
{
    using Field = GeneralSettingsCheck::Field;
    if (result.field == Field::None) {
        return;
    }
    // Every checked field is on the first page; show it before the focus moves there.
    ui->lw_general_setting_items->setCurrentRow(0);
    switch (result.field) {
    case Field::RawFolder:
    case Field::VideoFolder: {
        TrLineEditBase* field =
            result.field == Field::RawFolder ? ui->le_default_file_path : ui->le_default_video_file_path;
        field->setFocus();
        field->setBorderColor(kRefusedBorder);
        break;
    }
    case Field::BeforeTime:
    case Field::AfterTime: {
        TrLineEditBase* field =
            result.field == Field::BeforeTime ? ui->le_trigger_in_before_time : ui->le_trigger_in_after_time;
        field->setFocus();
        field->setBorderColor(kRefusedBorder);
        break;
    }
    case Field::Edge:
        ui->cb_trigger_in_edge->comboBox()->setFocus();
        ui->cb_trigger_in_edge->setBorderColor(kRefusedBorder);
        break;
    case Field::None:
        break;
    }
    // The check's message is translated in this dialog's context.
    ui->lb_error_tip->setText(tr(result.message));
    ui->lb_error_tip->show();
}

void TrGeneralSetting::on_pb_save_clicked()
{
    assertGuiThread("TrGeneralSetting::on_pb_save_clicked");
    // Marks from an earlier refused Save are cleared before the new check, so only the latest
    // refusal shows.
    clearMarks();
    GeneralSettingsCheck::Texts texts;
    texts.rawFolder = ui->le_default_file_path->text();
    texts.videoFolder = ui->le_default_video_file_path->text();
    texts.edge = ui->cb_trigger_in_edge->comboBox()->currentText();
    texts.beforeTime = ui->le_trigger_in_before_time->text();
    texts.afterTime = ui->le_trigger_in_after_time->text();
    // One check covers all five texts and names at most one refused field; Field::None means every
    // text passed.
    const auto result = GeneralSettingsCheck::check(texts);
    if (result.field != GeneralSettingsCheck::Field::None) {
        markRefused(result);
        return;
    }
    // Nothing is written before the check passes, so a refused Save leaves the settings object
    // exactly as it was.
    config_->videoSavePath = texts.videoFolder;
    config_->outputRawFilePath = texts.rawFolder;
    config_->triggerInRecEnable = ui->sb_trigger_in_rec_enable->isChecked();
    config_->triggerInEdgeType = texts.edge;
    // lenient reads the checked text with kMaxSeconds as its ceiling, so the narrowing to 32 bits
    // keeps the value.
    config_->beforeTriggerInSaveTime = static_cast<uint32_t>(DialogNumberText::lenient(texts.beforeTime, kMaxSeconds));
    config_->afterTriggerInSaveTime = static_cast<uint32_t>(DialogNumberText::lenient(texts.afterTime, kMaxSeconds));
    config_->dvsColorType = ui->widget_combobox_color_theme->comboBox()->currentText();
    // The file is written once, after every field is set, and the signal follows the save so that
    // receivers find the new values.
    config_->save();
    emit signalTriggerInSaveFileParamChanged();
    close();
}

void TrGeneralSetting::on_pb_cancel_clicked()
{
    assertGuiThread("TrGeneralSetting::on_pb_cancel_clicked");
    close();
}

void TrGeneralSetting::on_pb_win_close_clicked()
{
    assertGuiThread("TrGeneralSetting::on_pb_win_close_clicked");
    close();
}
