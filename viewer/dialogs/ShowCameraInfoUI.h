#pragma once

#include "tavrion/CameraDescription.h"

#include <QDialog>

#include <memory>
#include <string>

namespace Ui {
class ShowCameraInfoUI;
}
class TrWindowAgent;

// "Camera Info": shows the product, manufacturer, firmware and serial it is given, as plain text.
// It reads nothing from the camera, so an unplugged camera leaves what was shown.
class ShowCameraInfoUI : public QDialog {
    Q_OBJECT
public:
    explicit ShowCameraInfoUI(QWidget* parent = nullptr);
    ~ShowCameraInfoUI() override;

    void setCameraInfo(tavrion::CameraDescription description, const std::string& firmware);
    TrWindowAgent* windowAgent() const { return agent_; }

    // A device text for a label: UTF-8 with invalid sequences replaced.
    static QString deviceText(const std::string& text);

private slots:
    void on_pb_close_clicked();
    void on_pb_win_close_clicked();

private:
    std::unique_ptr<Ui::ShowCameraInfoUI> ui;
    TrWindowAgent* agent_ = nullptr;
};
