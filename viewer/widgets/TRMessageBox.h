#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TRMessageBox;
}
class TrWindowAgent;

// The viewer's two-button question: a frameless dialog moved by its title, a centred, wrapped
// message, a light close button and a dark open button. exec() accepts only through the open
// button; the close button, the title-bar close button, Escape and Return (the close button is
// the default) reject.
class TRMessageBox : public QDialog {
    Q_OBJECT
public:
    TRMessageBox(const QString& message, const QString& title, const QString& openText, const QString& closeText,
                 QWidget* parent = nullptr);
    ~TRMessageBox() override;

    TrWindowAgent* windowAgent() const { return agent_; }

private slots:
    void on_pb_open_clicked();
    void on_pb_close_clicked();
    void on_pb_win_close_clicked();

private:
    std::unique_ptr<Ui::TRMessageBox> ui;
    TrWindowAgent* agent_ = nullptr;
};
