#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class TrFilePathReminderForm;
}

// The toast: a short-lived notice with an icon, a title (success, warning or error), the message
// and, when a folder goes with it, an "Open Dir" button. It deletes itself 5000 ms after it was
// constructed, whether or not it was shown or closed; the caller places and shows it.
// A toast never keeps the program running: it is no window the program waits for at its end.
// Showing it takes neither the activation nor the focus, and an open menu stays open.
class TrFilePathReminderForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLifetimeMs = 5000;

    // type: a TrMessageType; values other than a warning or an error show as a success.
    TrFilePathReminderForm(const QString& message, int type, const QString& path, QWidget* parent = nullptr);
    ~TrFilePathReminderForm() override;

    QString path() const { return path_; }
    // The toast closes when `window` closes and is deleted when it is; it stays a window of its
    // own, without a parent whose style sheets it would take on.
    void closeWith(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onTimeupDestroy();
    void on_pb_open_dir_clicked();
    void on_pb_close_clicked();

private:
    std::unique_ptr<Ui::TrFilePathReminderForm> ui;
    QString path_;
    QPointer<QWidget> window_; // closeWith's window
};
