/*
 * Runs the Ethernet camera configuration dialog: a worker thread lists the Ethernet cameras, the
 * list reaches the GUI thread by a queued signal, and choosing a row fills the info labels and the
 * three address fields. Configure checks the fields through EthAddressCheck, marks a refused field
 * red and otherwise forces the new address on the chosen camera. Refreshes are numbered so only
 * the latest list is shown, and the worker is joined before each new refresh and on destruction.
 * Progress and outcomes go out as signals for the caller to show.
 */
#include "TrEthCameraConfigTool.h"

#include "DialogChrome.h"
#include "EthAddressCheck.h"
#include "GuiThread.h"
#include "ShowCameraInfoUI.h"
#include "tavrion/DvsCameraManager.h"
#include "ui_TrEthCameraConfigTool.h"

#include <QListWidgetItem>
#include <QTimer>

namespace {

// %1 is the border colour: grey for the normal look, red for the field a check refused.
const QString kFieldSheet = QStringLiteral("QLineEdit{\nborder: 1px solid %1;\nborder-radius: 3px;\n}");

} // namespace

TrEthCameraConfigTool::TrEthCameraConfigTool(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TrEthCameraConfigTool>())
{
    ui->setupUi(this);
    agent_ = DialogChrome::install(this, ui->widget_title_name, ui->pb_win_close);
    // Added to the agent's flags: replacing them would drop the frameless flag and the dialog type.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    // No default button: Return must not reconfigure a camera.
    DialogChrome::clearAutoDefaults(this);
    DialogChrome::applyButtons({ui->pb_refresh, ui->pb_config}, {ui->pb_close}, nullptr);
    // Queued, so the slot runs on the GUI thread although the worker thread emits the signal.
    connect(this, &TrEthCameraConfigTool::signalRefreshCompleted, this, &TrEthCameraConfigTool::slotRefreshCompleted,
            Qt::QueuedConnection);
    ui->listWidget_cameras->setIconSize(QSize(24, 24));
    for (QLineEdit* field : {ui->le_ip, ui->le_subnet_mask, ui->le_gateway}) {
        // Editing a field turns its border back to grey, removing a red mark left by a refused
        // Configure.
        connect(field, &QLineEdit::textEdited, this, [this, field] {
            field->setStyleSheet(kFieldSheet.arg(QStringLiteral("#ACACAC")));
        });
    }
    // From the event loop, so that the caller's connections made before exec() see every signal.
    QTimer::singleShot(0, this, [this] { refresh(); });
}

TrEthCameraConfigTool::~TrEthCameraConfigTool()
{
    // Joined so that the worker, which captures this and emits from it, does not outlive the
    // dialog; destruction waits for a running scan to end.
    joinWorker();
}

void TrEthCameraConfigTool::joinWorker()
{
    if (worker_.joinable()) {
        worker_.join();
    }
}

void TrEthCameraConfigTool::refresh()
{
    assertGuiThread("TrEthCameraConfigTool::refresh");
    // With the list emptied there is no current row, so Configure does nothing until the new list
    // arrives.
    ui->listWidget_cameras->clear();
    // Only one worker exists at a time; the GUI thread waits here while an earlier scan is still
    // running.
    joinWorker();
    refreshing_ = true;
    // Incremented before the worker starts, so a completion of an earlier refresh still waiting in
    // the queue arrives with a smaller number and is dropped.
    const quint64 number = ++latestRefresh_;
    worker_ = std::thread([this, number] {
        // Emitted from the worker thread; receivers living in another thread get it queued under
        // the default connection.
        emit signalLoadingStatus(true);
        EthCameraList found;
        {
            tavrion::DvsCameraManager manager;
            for (const auto& description : manager.getCameraDescs()) {
                if (description.interfaceType == tavrion::ETHERNET) {
                    found.push_back(description);
                }
            }
            emit signalLoadingStatus(false);
            emit signalRefreshCompleted(number, found);
        }
    });
}

void TrEthCameraConfigTool::slotRefreshCompleted(quint64 refresh, EthCameraList cameras)
{
    assertGuiThread("TrEthCameraConfigTool::slotRefreshCompleted");
    if (refresh != latestRefresh_) {
        return; // a later refresh is running; its list is the one to show
    }
    // Only the latest refresh clears the flag, so Configure stays blocked until its list is in.
    refreshing_ = false;
    // Stored before rows are added, because setCurrentRow(0) below triggers the row-change slot,
    // which reads cameras_ by row.
    cameras_ = std::move(cameras);
    ui->listWidget_cameras->clear();
    const QIcon icon(QStringLiteral(":/img/assets/btn_camera.svg"));
    for (const auto& camera : cameras_) {
        auto* item = new QListWidgetItem(icon, ShowCameraInfoUI::deviceText(camera.serial));
        ui->listWidget_cameras->addItem(item);
    }
    // On an empty list the row stays -1, so the labels and fields keep the texts of the camera
    // shown before.
    ui->listWidget_cameras->setCurrentRow(0);
    emit signalShowLeftBottomTips(tr("Refresh completed!"), TrMessageSuccess, QString());
}

void TrEthCameraConfigTool::on_listWidget_cameras_currentRowChanged(int row)
{
    assertGuiThread("TrEthCameraConfigTool::on_listWidget_cameras_currentRowChanged");
    // clear() reports row -1, and while a refresh runs the rows and cameras_ can disagree; both
    // cases leave the fields untouched.
    if (ui->listWidget_cameras->count() == 0 || row < 0 || static_cast<size_t>(row) >= cameras_.size()) {
        return;
    }
    const auto& camera = cameras_[static_cast<size_t>(row)];
    ui->lb_product->setText(ShowCameraInfoUI::deviceText(camera.product));
    ui->lb_firm_ver->setText(ShowCameraInfoUI::deviceText(camera.firmwareVersion));
    ui->lb_manufacturer->setText(ShowCameraInfoUI::deviceText(camera.manufacturer));
    ui->lb_serial->setText(ShowCameraInfoUI::deviceText(camera.serial));
    ui->le_ip->setText(ShowCameraInfoUI::deviceText(camera.cameraIp));
    ui->le_subnet_mask->setText(ShowCameraInfoUI::deviceText(camera.subnetMask));
    ui->le_gateway->setText(ShowCameraInfoUI::deviceText(camera.gateway));
    // The fields now hold the camera's own texts, so any red mark from an earlier refusal is
    // removed.
    restoreFieldBorders();
}

void TrEthCameraConfigTool::on_pb_refresh_clicked()
{
    assertGuiThread("TrEthCameraConfigTool::on_pb_refresh_clicked");
    refresh();
}

void TrEthCameraConfigTool::restoreFieldBorders()
{
    for (QLineEdit* field : {ui->le_ip, ui->le_subnet_mask, ui->le_gateway}) {
        field->setStyleSheet(kFieldSheet.arg(QStringLiteral("#ACACAC")));
    }
}

QLineEdit* TrEthCameraConfigTool::addressField(int field) const
{
    // Mask and Gateway map to their fields; Ip and any other value, None included, map to the IP
    // field.
    switch (static_cast<EthAddressCheck::Field>(field)) {
    case EthAddressCheck::Field::Mask:
        return ui->le_subnet_mask;
    case EthAddressCheck::Field::Gateway:
        return ui->le_gateway;
    default:
        return ui->le_ip;
    }
}

void TrEthCameraConfigTool::on_pb_config_clicked()
{
    assertGuiThread("TrEthCameraConfigTool::on_pb_config_clicked");
    const int row = ui->listWidget_cameras->currentRow();
    // No configure while a scan runs or without a valid selection; these cases give no message.
    if (refreshing_ || cameras_.empty() || row < 0 || static_cast<size_t>(row) >= cameras_.size()) {
        return;
    }
    // Borders are reset first, so only the field this check refuses ends up red.
    restoreFieldBorders();
    const auto check = EthAddressCheck::check(ui->le_ip->text().toStdString(), ui->le_subnet_mask->text().toStdString(),
                                              ui->le_gateway->text().toStdString());
    if (check.field != EthAddressCheck::Field::None) {
        QLineEdit* field = addressField(static_cast<int>(check.field));
        field->setStyleSheet(kFieldSheet.arg(QStringLiteral("#FF6058")));
        field->setFocus();
        // tr here uses this dialog's class as context, the same context the check's messages were
        // marked in.
        emit signalShowLeftBottomTips(tr(check.message), TrMessageError, QString());
        return;
    }
    // The chosen camera with the numbers from the passed check; the call runs on the GUI thread,
    // which waits for its answer.
    const tavrion::CameraDescription camera = cameras_[static_cast<size_t>(row)];
    if (tavrion::DvsCameraManager::ethCameraForceIP(camera, check.ip, check.mask, check.gateway)) {
        emit signalShowLeftBottomTips(tr("Configuration successful!"), TrMessageSuccess, QString());
    } else {
        emit signalShowLeftBottomTips(tr("Configuration failed!"), TrMessageError, QString());
    }
}

void TrEthCameraConfigTool::on_pb_win_close_clicked()
{
    assertGuiThread("TrEthCameraConfigTool::on_pb_win_close_clicked");
    close();
}

void TrEthCameraConfigTool::on_pb_close_clicked()
{
    assertGuiThread("TrEthCameraConfigTool::on_pb_close_clicked");
    close();
}
