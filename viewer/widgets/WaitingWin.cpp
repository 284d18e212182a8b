/*
 * Implements the busy dialog. The constructor loads the GIF into a QMovie that the dialog itself
 * owns and hands it to the label. showEvent centres the dialog on the remembered parent and starts
 * the movie, and hideEvent stops it. parent_ is a QPointer, so centring does nothing once the
 * parent is gone.
 */
#include "WaitingWin.h"

#include "GuiThread.h"
#include "ui_WaitingWin.h"

#include <QDebug>
#include <QMovie>

WaitingWin::WaitingWin(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::WaitingWin>()), parent_(parent)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // The movie is held by this dialog and not by the label, which only displays it.
    movie_ = std::make_unique<QMovie>(":/img/icon/waiting.gif");
    ui->label_waiting->setScaledContents(true);
    ui->label_waiting->setMovie(movie_.get());
    ui->label_waiting->setAttribute(Qt::WA_TranslucentBackground);
    ui->label_waiting->setStyleSheet("background: transparent;");
    setStyleSheet("background: transparent;");
}

WaitingWin::~WaitingWin()
{
    movie_->stop();
    ui->label_waiting->clear(); // the label lets go of the movie before it goes
}

void WaitingWin::updatePosition()
{
    assertGuiThread("WaitingWin::updatePosition");
    // A hidden dialog is not moved here, because showEvent centres it anyway.
    if (isVisible()) {
        centreOnParent();
    }
}

void WaitingWin::centreOnParent()
{
    if (!parent_) {
        return;
    }
    const QPoint origin = parent_->mapToGlobal(QPoint(0, 0));
    // Example: parent at global (200, 100) and 800 x 600, dialog 100 x 100: the dialog moves to
    // (550, 350).
    move(origin.x() + (parent_->width() - width()) / 2, origin.y() + (parent_->height() - height()) / 2);
}

void WaitingWin::showEvent(QShowEvent* event)
{
    centreOnParent();
    // With an unreadable GIF the dialog still shows, only without animation.
    if (movie_->isValid()) {
        ui->label_waiting->setMovie(movie_.get());
        movie_->start();
    } else {
        qDebug() << "GIF is not valid or not found";
    }
    QDialog::showEvent(event);
}

void WaitingWin::hideEvent(QHideEvent* event)
{
    // Closing hides the window; a hidden window has nothing to animate either.
    movie_->stop();
    QDialog::hideEvent(event);
}
