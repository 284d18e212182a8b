#pragma once

#include "tavrion/CameraDescription.h"

#include <QDialog>
#include <QPoint>
#include <QSize>

#include <memory>
#include <vector>

namespace Ui {
class CamerasList;
}
class TrWindowAgent;

// "Open a camera": lists the serials it is given and tells which row was chosen. It opens
// nothing and keeps no description; the caller indexes its own list with the row.
class CamerasList : public QDialog {
    Q_OBJECT
public:
    CamerasList(const std::vector<tavrion::CameraDescription>& cameras, QWidget* parent);
    ~CamerasList() override;

    // The current row, when there is one; `row` is left alone otherwise.
    bool selectedIndex(int& row) const;
    TrWindowAgent* windowAgent() const { return agent_; }

    // Where a dialog of `dialog` size sits centred over a parent at `parentTopLeft` (global).
    static QPoint centredPosition(QPoint parentTopLeft, QSize parentSize, QSize dialog);

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_pb_win_close_clicked();

private:
    std::unique_ptr<Ui::CamerasList> ui;
    QWidget* parent_ = nullptr; // not owned; only for centring
    TrWindowAgent* agent_ = nullptr;
};
