/*
 * Builds the camera-choosing dialog from the given descriptions, one list row per serial in the
 * same order, so a row number indexes the caller's vector directly. Open, a double-click on a row
 * or Return accept; Close rejects, and the title-bar button closes. Each time it is shown, it
 * recentres itself over the parent widget it was given, if any.
 */
#include "CamerasList.h"

#include "DialogChrome.h"
#include "GuiThread.h"
#include "ui_CamerasList.h"

#include <QIcon>
#include <QListWidgetItem>
#include <QShowEvent>

CamerasList::CamerasList(const std::vector<tavrion::CameraDescription>& cameras, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::CamerasList>()), parent_(parent)
{
    ui->setupUi(this);
    agent_ = DialogChrome::install(this, ui->widget_title_name, ui->pb_win_close);
    // Return opens the highlighted camera; no other button takes it.
    DialogChrome::clearAutoDefaults(this);
    DialogChrome::applyButtons({ui->pb_open}, {ui->pb_close}, ui->pb_open);

    connect(ui->pb_open, &QPushButton::clicked, this, &CamerasList::accept);
    connect(ui->pb_close, &QPushButton::clicked, this, &CamerasList::reject);
    connect(ui->listWidget_cameras, &QListWidget::itemDoubleClicked, this, &CamerasList::accept);

    ui->listWidget_cameras->setIconSize(QSize(24, 24));
    const QIcon icon(QStringLiteral(":/img/assets/btn_camera.svg"));
    for (const tavrion::CameraDescription& camera : cameras) {
        // fromUtf8 replaces invalid sequences, so any serial gives a readable row.
        ui->listWidget_cameras->addItem(new QListWidgetItem(
            icon, QString::fromUtf8(camera.serial.data(), static_cast<qsizetype>(camera.serial.size()))));
    }
    // Row 0 is current from the start, so Open works without a click; on an empty vector the
    // current row stays -1 and selectedIndex reports false.
    ui->listWidget_cameras->setCurrentRow(0);
}

CamerasList::~CamerasList() = default;

bool CamerasList::selectedIndex(int& row) const
{
    const int current = ui->listWidget_cameras->currentRow();
    if (current < 0) {
        return false;
    }
    row = current;
    return true;
}

QPoint CamerasList::centredPosition(QPoint parentTopLeft, QSize parentSize, QSize dialog)
{
    // Integer halves of the size difference: a 400x300 parent at (100,50) and a 200x100 dialog
    // give (200,150); a dialog larger than its parent lands left of or above the parent's corner.
    return {parentTopLeft.x() + (parentSize.width() - dialog.width()) / 2,
            parentTopLeft.y() + (parentSize.height() - dialog.height()) / 2};
}

void CamerasList::accept()
{
    assertGuiThread("CamerasList::accept");
    QDialog::accept();
}

void CamerasList::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The parent's corner is mapped to global coordinates because move() places a top-level dialog
    // in screen coordinates.
    if (parent_ != nullptr) {
        move(centredPosition(parent_->mapToGlobal(QPoint(0, 0)), parent_->size(), size()));
    }
}

void CamerasList::on_pb_win_close_clicked()
{
    assertGuiThread("CamerasList::on_pb_win_close_clicked");
    close();
}
