#pragma once

#include <QDialog>

#include <memory>

class QTimer;
class Ui_InitDialog;

// The start-up splash: frameless, with a drop shadow, the logo and the version. It closes itself
// 2000 ms after construction, or at once from its close button, so exec() returns then.
class InitDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kShowMs = 2000;

    explicit InitDialog(QWidget* parent = nullptr);
    ~InitDialog() override;

    // The timer that closes the splash (for tests and the start-up probe).
    QTimer* closeTimer() const { return closeTimer_; }

private slots:
    void on_btn_close_clicked();

private:
    std::unique_ptr<Ui_InitDialog> ui;
    QTimer* closeTimer_ = nullptr;
};
