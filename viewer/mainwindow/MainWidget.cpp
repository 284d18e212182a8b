#include "MainWidget.h"

#include "AppConfig.h"
#include "GuiThread.h"
#include "TrThreeHandleSlider.h"
#include "TrToolTip.h"
#include "TrWindowAgent.h"
#include "WaitingWin.h"
#include "WindowPlacement.h"
#include "ui_Widget.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QWindowStateChangeEvent>

namespace {

// Tip placement above the target, centred.
constexpr int kTipAboveCentred = 0;

void addDropShadow(QWidget* widget)
{
    auto* shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 41));
    shadow->setBlurRadius(6);
    widget->setGraphicsEffect(shadow);
}

} // namespace

// ---- Construction ------------------------------------------------------------------------------

MainWidget::MainWidget(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui_Widget>())
{
    setUpForm();
    setUpWindowAgent();
    setUpTimeline();
    setUpWaitingWindow();
    setUpLayoutAndLook();
    setUpSettings();
}

MainWidget::~MainWidget() = default;

void MainWidget::setUpForm()
{
    ui->setupUi(this);
}

void MainWidget::setUpWindowAgent()
{
    m_windowAgent = new TrWindowAgent(this);
    m_windowAgent->setup(this);
    m_windowAgent->setTitleBar(ui->widget_title_space);
    m_windowAgent->setSystemButton(TrWindowAgent::WindowIcon, ui->pb_logo_button);
    m_windowAgent->setSystemButton(TrWindowAgent::Minimize, ui->pb_win_min);
    m_windowAgent->setSystemButton(TrWindowAgent::Maximize, ui->pb_win_max);
    m_windowAgent->setSystemButton(TrWindowAgent::Close, ui->pb_win_close);
}

void MainWidget::setUpTimeline()
{
    // One handle (the play position) until start and end points are made editable; greyed until
    // a recording gives it a range.
    m_timeSlider = new TrThreeHandleSlider(nullptr, 1, 1);
    m_timeSlider->setEnabled(false);
    m_timeSlider->setCenterValue(0);
    ui->layout_time_slider->addWidget(m_timeSlider);
}

void MainWidget::setUpWaitingWindow()
{
    m_waitingWin = new WaitingWin(ui->widget_show_image);
    m_waitingWin->close();
}

void MainWidget::setUpLayoutAndLook()
{
    ui->splitter->setContentsMargins(10, 10, 10, 10);
    ui->splitter->setStretchFactor(0, 1);
    ui->splitter->setStretchFactor(1, 10);
    addDropShadow(ui->frame_setting);
    addDropShadow(ui->frame_main);
    setUpPlayBarTips();
}

void MainWidget::setUpPlayBarTips()
{
    const std::pair<QWidget*, QString> tips[] = {
        {ui->pb_play, tr("Play/Stop")},
        {ui->pb_record, tr("Start/Stop recording")},
        {ui->pb_prv, tr("Previous frame")},
        {ui->pb_next, tr("Next frame")},
        {ui->pb_stop, tr("Reset the playback progress to the beginning")},
        {ui->pb_loop, tr("Select to automatically replay at the end of the playback")},
    };
    for (const auto& [target, text] : tips) {
        auto* tip = new TrToolTip(text, kTipAboveCentred, this);
        tip->setTarget(target);
    }
}

void MainWidget::setUpSettings()
{
    m_appConfig = AppConfig::instance();
}

// ---- Window chrome -----------------------------------------------------------------------------

QString MainWidget::titleBarStyleSheet(bool maximised)
{
    return QStringLiteral("QWidget#widget_title_bar{border-top-left-radius:%1px;border-top-right-radius:%1px;"
                          "border-bottom-left-radius:0px;border-bottom-right-radius:0px;"
                          "border-bottom: 1px solid #AAAAAA;}")
        .arg(maximised ? 0 : 6);
}

void MainWidget::on_pb_win_min_clicked()
{
    assertGuiThread("MainWidget::on_pb_win_min_clicked");
    showMinimized();
}

void MainWidget::on_pb_win_max_clicked()
{
    assertGuiThread("MainWidget::on_pb_win_max_clicked");
    if (isMaximized()) {
        showNormal();
    } else {
        showMaximized();
    }
    applyTitleBarLook();
}

void MainWidget::applyTitleBarLook()
{
    ui->widget_title_bar->setStyleSheet(titleBarStyleSheet(isMaximized()));
}

void MainWidget::on_pb_win_close_clicked()
{
    assertGuiThread("MainWidget::on_pb_win_close_clicked");
    close();
}

// ---- Events ------------------------------------------------------------------------------------

void MainWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A show from the window system (a restore after minimising) keeps the place the operator
    // chose; only showing the window from the program centres it.
    if (!event->spontaneous()) {
        placeOnPrimaryScreen();
    }
}

void MainWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
    } else if (event->type() == QEvent::WindowStateChange) {
        // The agent maximises on a title-bar double click too; the corners follow either way.
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        if ((change->oldState() ^ windowState()) & Qt::WindowMaximized) {
            applyTitleBarLook();
        }
    }
}

void MainWidget::placeOnPrimaryScreen()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(WindowPlacement::centredTopLeft(screen->availableGeometry(), size()));
    }
}
