#include "TrFilePathReminderForm.h"

#include "DesktopHooks.h"
#include "GuiThread.h"
#include "TrMessageType.h"
#include "ui_TrFilePathReminderForm.h"

#include <QDebug>
#include <QEvent>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

namespace {

struct Look {
    const char* item;
    const char* logo;
    const char* title;
    const char* titleSheet;
};

// The success look is the form's own. The titles of these two looks stay as written.
const Look kWarningLook{
    "QWidget#widget_item{background-color:#FEFBF4;border:1px solid #F9BF37;border-radius:3px;color:#555555;}",
    "image: url(:/img/assets/icon_toasts_warning.svg);", "Warning",
    "font: 12px \"Noto Sans SC Medium\";color: #F9BF37;"};
const Look kErrorLook{
    "QWidget#widget_item{background-color:#FFF6F6;border:1px solid #FF6058;border-radius:3px;color:#555555;}",
    "image: url(:/img/assets/icon_toasts_error.svg);", "Error", "font: 12px \"Noto Sans SC Medium\";color: #FF6058;"};

} // namespace

TrFilePathReminderForm::TrFilePathReminderForm(const QString& message, int type, const QString& path, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TrFilePathReminderForm>())
{
    ui->setupUi(this);
    // A notice beside the operator's work: showing it must leave an open menu open and the
    // activation and focus where they are. Showing a plain window closes every open menu, and
    // some platforms (offscreen among them) activate every window shown but a tool tip.
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setFocusPolicy(Qt::NoFocus);
    }
    // Quitting with a toast on screen ends the program at once, not when the toast expires.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_TranslucentBackground);
    ui->lb_show_tips->setText(message);
    if (path.isEmpty()) {
        ui->pb_open_dir->hide();
    }
    const Look* look = type == TrMessageWarning ? &kWarningLook : type == TrMessageError ? &kErrorLook : nullptr;
    if (look) {
        // Building the form already read the form's sheets into the style's caches, which only a
        // polished widget refreshes when its sheet changes.
        ensurePolished();
        ui->widget_item->setStyleSheet(look->item);
        ui->pb_logo->setStyleSheet(look->logo);
        ui->lb_title->setText(look->title);
        ui->lb_title->setStyleSheet(look->titleSheet);
    }
    path_ = path;
    auto* timer = new QTimer(this);
    timer->start(kLifetimeMs);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &TrFilePathReminderForm::onTimeupDestroy);
}

TrFilePathReminderForm::~TrFilePathReminderForm() = default;

void TrFilePathReminderForm::closeWith(QWidget* window)
{
    window_ = window;
    window->installEventFilter(this);
    connect(window, &QObject::destroyed, this, [this] { delete this; });
}

bool TrFilePathReminderForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::Close) {
        close();
    }
    return QWidget::eventFilter(watched, event);
}

void TrFilePathReminderForm::onTimeupDestroy()
{
    delete this;
}

void TrFilePathReminderForm::on_pb_open_dir_clicked()
{
    assertGuiThread("TrFilePathReminderForm::on_pb_open_dir_clicked");
    // The folder may have gone since the toast appeared; only an existing one is handed on.
    if (!QFileInfo(path_).isDir() || !desktop::openUrl(QUrl::fromLocalFile(path_))) {
        qDebug() << "Failed to open directory.";
    }
}

void TrFilePathReminderForm::on_pb_close_clicked()
{
    assertGuiThread("TrFilePathReminderForm::on_pb_close_clicked");
    close();
}
