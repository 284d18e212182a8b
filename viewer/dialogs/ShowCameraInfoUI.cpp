/*
 * Sets up the camera-info dialog with the shared chrome and its single Close button as the one
 * that answers Return, and fills four labels through deviceText from the description and the
 * firmware text it is given. Both Close and the title-bar button close the dialog.
 */
#include "ShowCameraInfoUI.h"

#include "DialogChrome.h"
#include "GuiThread.h"
#include "ui_ShowCameraInfoUI.h"

ShowCameraInfoUI::ShowCameraInfoUI(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::ShowCameraInfoUI>())
{
    ui->setupUi(this);
    agent_ = DialogChrome::install(this, ui->widget_title_name, ui->pb_win_close);
    DialogChrome::clearAutoDefaults(this);
    // Close takes the secondary look and becomes the default after clearAutoDefaults has taken
    // Return from every button.
    DialogChrome::applyButtons({}, {ui->pb_close}, ui->pb_close);
}

ShowCameraInfoUI::~ShowCameraInfoUI() = default;

QString ShowCameraInfoUI::deviceText(const std::string& text)
{
    // fromUtf8 replaces each invalid sequence with U+FFFD.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Only product, manufacturer and serial are read from the description; the firmware label shows
// the separate firmware argument.
void ShowCameraInfoUI::setCameraInfo(tavrion::CameraDescription description, const std::string& firmware)
{
    assertGuiThread("ShowCameraInfoUI::setCameraInfo");
    ui->lb_product->setText(deviceText(description.product));
    ui->lb_manufacturer->setText(deviceText(description.manufacturer));
    ui->lb_serial->setText(deviceText(description.serial));
    ui->lb_firm_ver->setText(deviceText(firmware));
}

void ShowCameraInfoUI::on_pb_close_clicked()
{
    assertGuiThread("ShowCameraInfoUI::on_pb_close_clicked");
    close();
}

void ShowCameraInfoUI::on_pb_win_close_clicked()
{
    assertGuiThread("ShowCameraInfoUI::on_pb_win_close_clicked");
    close();
}
