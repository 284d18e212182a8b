/*
 * Builds the splash from its designer form, makes it frameless and translucent with a soft shadow,
 * and starts a single-shot timer that closes it. The version string goes to both the label and the
 * debug log.
 */
#include "InitDialog.h"

#include "GuiThread.h"
#include "Version.h"
#include "ui_InitDialog.h"

#include <QColor>
#include <QDebug>
#include <QGraphicsDropShadowEffect>
#include <QTimer>

InitDialog::InitDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui_InitDialog>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(QStringLiteral("#444444")));
    shadow->setBlurRadius(30);
    setGraphicsEffect(shadow);
    // The margins leave room inside the translucent window for the 30-pixel shadow blur to show.
    setContentsMargins(10, 10, 10, 10);

    // A precise timer: a coarse one may fire up to a twentieth early.
    closeTimer_ = new QTimer(this);
    closeTimer_->setObjectName(QStringLiteral("closeTimer"));
    closeTimer_->setSingleShot(true);
    closeTimer_->setTimerType(Qt::PreciseTimer);
    connect(closeTimer_, &QTimer::timeout, this, &QDialog::close);
    // Started in the constructor, so the 2000 ms count runs from construction, not from when
    // exec() is called.
    closeTimer_->start(kShowMs);

    qDebug().noquote() << QStringLiteral("Tavscope Version: ") + QLatin1String(kTavscopeVersion);
    ui->lb_version->setText(QStringLiteral("Version: ") + QLatin1String(kTavscopeVersion));
}

InitDialog::~InitDialog() = default;

void InitDialog::on_btn_close_clicked()
{
    assertGuiThread("InitDialog::on_btn_close_clicked");
    close();
}
