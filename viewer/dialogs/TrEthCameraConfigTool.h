#pragma once

#include "TrMessageType.h"
#include "tavrion/CameraDescription.h"

#include <QDialog>
#include <QMetaType>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace Ui {
class TrEthCameraConfigTool;
}
class QLineEdit;
class TrWindowAgent;

using EthCameraList = std::vector<tavrion::CameraDescription>;
Q_DECLARE_METATYPE(EthCameraList)

// "Eth Camera Config": lists the Ethernet cameras a discovery finds and gives the chosen one a new
// address, mask and gateway.
//
// Threads: discovery runs on one worker thread at a time, with a camera manager of its own; the
// worker builds its own list and hands it to the GUI thread with the completion signal, which
// carries the refresh's number. Only the latest refresh's completion is shown, and Config does
// nothing until it has arrived. A new refresh and the destructor wait for a running worker.
class TrEthCameraConfigTool : public QDialog {
    Q_OBJECT
public:
    explicit TrEthCameraConfigTool(QWidget* parent = nullptr);
    ~TrEthCameraConfigTool() override;

    TrWindowAgent* windowAgent() const { return agent_; }
    bool isRefreshing() const { return refreshing_; }

signals:
    void signalShowLeftBottomTips(QString tips, TrMessageType type = TrMessageSuccess, QString file_path = QString());
    // Emitted on the worker thread.
    void signalLoadingStatus(bool loading);
    // Emitted on the worker thread; delivered queued to slotRefreshCompleted.
    void signalRefreshCompleted(quint64 refresh, EthCameraList cameras);

private slots:
    void on_pb_win_close_clicked();
    void on_pb_close_clicked();
    void on_listWidget_cameras_currentRowChanged(int row);
    void on_pb_refresh_clicked();
    void on_pb_config_clicked();
    void slotRefreshCompleted(quint64 refresh, EthCameraList cameras);

private:
    void refresh();
    void joinWorker();
    void restoreFieldBorders();
    QLineEdit* addressField(int field) const;

    std::unique_ptr<Ui::TrEthCameraConfigTool> ui;
    TrWindowAgent* agent_ = nullptr;
    EthCameraList cameras_;
    std::thread worker_;
    quint64 latestRefresh_ = 0;
    bool refreshing_ = false;
};
