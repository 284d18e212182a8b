/*
 * Binds the cut dialog's generated widgets to the recording-range dialog base, which does the
 * dialog's work; this class adds only the caption of the folder chooser.
 */
#include "TrCutRawFile.h"

#include "ui_TrCutRawFile.h"

TrCutRawFile::TrCutRawFile(QWidget* parent) : TrRecordingRangeDialog(parent), ui(std::make_unique<Ui::TrCutRawFile>())
{
    ui->setupUi(this);
    attachFields({ui->le_start_time, ui->le_end_time, ui->le_save_file_path, ui->le_file_name, ui->widget_title_name,
                  ui->pb_win_close, ui->pb_save, ui->pb_cancel});
}

TrCutRawFile::~TrCutRawFile() = default;

QString TrCutRawFile::chooserCaption() const
{
    return tr("Select Directory");
}
