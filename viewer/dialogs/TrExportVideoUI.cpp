/*
 * Export-video dialog form: sets up the form, hands its widgets to TrRecordingRangeDialog in the
 * Fields order and gives the folder chooser's caption in this class's context.
 */
#include "TrExportVideoUI.h"

#include "ui_TrExportVideoUI.h"

TrExportVideoUI::TrExportVideoUI(QWidget* parent) : TrRecordingRangeDialog(parent), ui(std::make_unique<Ui::TrExportVideoUI>())
{
    ui->setupUi(this);
    attachFields({ui->le_start_time, ui->le_end_time, ui->le_save_file_path, ui->le_file_name, ui->widget_title_name,
                  ui->pb_win_close, ui->pb_save, ui->pb_cancel});
}

TrExportVideoUI::~TrExportVideoUI() = default;

QString TrExportVideoUI::chooserCaption() const
{
    return tr("Select Directory");
}
