#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class WaitingWin;
}
class QMovie;

// A translucent busy indicator playing ":/img/icon/waiting.gif", centred on its parent whenever
// it is shown (and on updatePosition(), which the owner calls when the parent moves).
class WaitingWin : public QDialog {
    Q_OBJECT
public:
    explicit WaitingWin(QWidget* parent = nullptr);
    ~WaitingWin() override;

    void updatePosition();
    QMovie* movie() const { return movie_.get(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void centreOnParent();

    std::unique_ptr<Ui::WaitingWin> ui;
    std::unique_ptr<QMovie> movie_;
    QPointer<QWidget> parent_;
};
