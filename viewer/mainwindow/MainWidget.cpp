/*
 * Main window of the viewer. It builds the form, menus, side panels and play bar, then connects
 * them to the event processor (raw recordings and the live event camera), the fused-view processor
 * (the combined camera and fusion recordings) and the file recorder. m_mode selects the source
 * that the play and record buttons and the settings panels address. Cameras are opened on a worker
 * thread while the GUI thread waits in a waiting window. Driver callbacks, the poll thread and the
 * recording clock reach widgets only through queued calls or queued connections. Construction runs
 * the setUp steps in a fixed order, and destruction stops streams and recordings before the
 * processors are deleted.
 */
#include "MainWidget.h"

#include "AppConfig.h"
#include "CachedDropShadowEffect.h"
#include "GuiThread.h"
#include "LabelElider.h"
#include "SidebarCameraSettingUI.h"
#include "SidebarDvsSettingUI.h"
#include "TrThreeHandleSlider.h"
#include "TrToolTip.h"
#include "TrWindowAgent.h"
#include "WaitingWin.h"
#include "ShowImageForm.h"
#include "TRMessageBox.h"
#include "TrEventProcessor.h"
#include "TrFilePathReminderForm.h"
#include "DesktopHooks.h"
#include "ExportTargetCheck.h"
#include "ShowCameraInfoUI.h"
#include "TrCutRawFile.h"
#include "TrEthCameraConfigTool.h"
#include "TrExportVideoUI.h"
#include "TrGeneralSetting.h"
#include "Version.h"
#include "WindowPlacement.h"
#include "ui_Widget.h"
// --- live cameras ---
#include "CallbackGate.h"
#include "CameraChecks.h"
#include "CamerasList.h"
#include "GuardedCall.h"
#include "QueuedCall.h"
#include "TrFusionCameraDataProcessor.h"
// --- fused view ---
#include "SidebarApsSettingUI.h"
#include "WorkerThread.h"
// --- recording ---
#include "RecordingFileName.h"
#include "TrFileRecorder.h"
#include "TriggerRule.h"

#include <tavrion/SerialFileName.h>

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMoveEvent>
#include <QPushButton>
#include <QUrl>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <exception>

#ifndef TAVSCOPE_MAKER_URL
// Used only by the About entry's Open button; a build can define its own value before this point.
#define TAVSCOPE_MAKER_URL "https://www.tavrion.example"
#endif

namespace {

// Tip placement above the target, centred.
constexpr int kTipAboveCentred = 0;

// Kept between paints: the stock effect re-renders and blurs the whole frame, the live picture or
// the panel rows included, for each repaint inside it.
void addDropShadow(QWidget* widget)
{
    // The effect is set on the widget, which takes ownership of it and deletes any effect it had
    // before.
    auto* shadow = new CachedDropShadowEffect(widget);
    // A shadow offset 3 px downward with a 6 px blur, in black at alpha 41 of 255.
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 41));
    shadow->setBlurRadius(6);
    widget->setGraphicsEffect(shadow);
}

} // namespace

// ---- Construction ------------------------------------------------------------------------------

MainWidget::MainWidget(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui_Widget>())
{
    // The order matters: wireUp connects to the processors, recorder, timers and panels made by
    // the steps before it, so it must follow them.
    setUpForm();
    setUpWindowAgent();
    setUpMenuTextsAndProcessors();
    setUpFusionView();
    setUpTimeline();
    setUpWaitingWindow();
    setUpLayoutAndLook();
    setUpViewerSettingMenu();
    setUpMenus();
    setUpSidePanels();
    setUpLiveCameras();
    setUpRecording();
    wireUp();
    setUpSettings();
    // Installed on the application, so eventFilter sees key presses for every child widget and the
    // close of the native window.
    qApp->installEventFilter(this);
}

MainWidget::~MainWidget()
{
    // Removed first so that no application event reaches this object while its members are being
    // torn down.
    qApp->removeEventFilter(this);
    // Streams and recordings stop while the cameras are still held: shutDownLive joins the poll
    // thread, closes the statistics gate and removes the driver callbacks that call into this
    // window.
    shutDownLive();
    shutDownRecording();
    m_dvsCamera.reset();
    m_fusionCamera.reset();
    // The processors join their threads before the widgets they report to go.
    delete m_fusionProcessor;
    m_fusionProcessor = nullptr;
    delete m_eventProcessor;
    m_eventProcessor = nullptr;
    // These two menus were made without a parent in setUpMenus, and setMenu does not take
    // ownership, so they are deleted here; the other menus have this window as parent.
    delete m_settingMenu;
    delete m_helpMenu;
    // The waiting window, the form's widgets and the side panels go with the widget tree; the
    // camera manager after this body.
}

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

void MainWidget::setUpMenuTextsAndProcessors()
{
    // openActionSlot tells actions apart only by comparing their text with these strings, so each
    // one must be distinct and an action must be built from the same string it is compared with.
    m_texts.openRecording = tr("Open Recording");
    m_texts.saveAs = tr("Save as...");
    m_texts.cutRecording = tr("Cut Recording");
    m_texts.quit = tr("Quit");
    m_texts.openCamera = tr("Open Camera");
    m_texts.cameraInfo = tr("Camera Info");
    m_texts.generalSetting = tr("General Setting");
    m_texts.language = tr("EN/中文");
    m_texts.ipConfiguration = tr("IP Configuration");
    m_texts.aboutUs = tr("About us");
    m_texts.toggleStartEnd = tr("Toggle Start/End Point");
    // No parent: the destructor deletes it explicitly, after the live streams that feed it have
    // stopped.
    m_eventProcessor = new TrEventProcessor(nullptr);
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
    // A child of the image area; closed at once so that it stays hidden until slotSetWaitWinStatus
    // shows it.
    m_waitingWin = new WaitingWin(ui->widget_show_image);
    m_waitingWin->close();
}

void MainWidget::setUpLayoutAndLook()
{
    ui->splitter->setContentsMargins(10, 10, 10, 10);
    // When the splitter grows, the side panel and the image area share the extra room in a 1 to 10
    // ratio.
    ui->splitter->setStretchFactor(0, 1);
    ui->splitter->setStretchFactor(1, 10);
    addDropShadow(ui->frame_setting);
    addDropShadow(ui->frame_main);
    // Holds the camera serial label; showCameraSerial and setShowTitleInfo write through it, never
    // to the label directly.
    m_cameraSerialText = new LabelElider(ui->label_show_camera_info);
    keepRoomForRecordingClock();
    setUpPlayBarTips();
}

void MainWidget::keepRoomForRecordingClock()
{
    // A label never written asks for one average character, an emptied one for none, a time for
    // its text: the room of a time, or of the save's text where wider, from the start keeps the
    // play buttons right of it in place.
    QLabel* clock = ui->lb_recoding_time;
    clock->ensurePolished(); // the style sheet's font
    const QMargins margins = clock->contentsMargins();
    const QFontMetrics metrics = clock->fontMetrics();
    // The wider of the two texts sets the width: if the zero time measures 60 px and the saving
    // text 70 px, the minimum becomes 70 plus the left and right margins.
    const int widest = std::max(metrics.size(Qt::TextSingleLine, formatHms(0)).width(),
                                metrics.size(Qt::TextSingleLine, savingText()).width());
    clock->setMinimumWidth(widest + margins.left() + margins.right());
}

QString MainWidget::savingText()
{
    return tr("Saving...");
}

// Called from the clock thread's queued updates and from the save paths; an empty text clears the
// clock unless a save is still pending.
void MainWidget::showRecordingClock(const QString& text)
{
    // The clock's last, empty text comes after the stop: a save still pending keeps its text.
    ui->lb_recoding_time->setText(text.isEmpty() && m_handRecording.savePending() ? savingText() : text);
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
        // Each tip is parented to the window and bound to its button; no member keeps them.
        auto* tip = new TrToolTip(text, kTipAboveCentred, this);
        tip->setTarget(target);
    }
}

void MainWidget::setUpViewerSettingMenu()
{
    m_viewerSettingMenu = new QMenu(this);
    // Frameless, without the system shadow and with a translucent background, so that only the
    // style sheet's rounded border shows.
    m_viewerSettingMenu->setWindowFlags(m_viewerSettingMenu->windowFlags() | Qt::FramelessWindowHint |
                                        Qt::NoDropShadowWindowHint);
    m_viewerSettingMenu->setAttribute(Qt::WA_TranslucentBackground);
    m_viewerSettingMenu->setStyleSheet(QStringLiteral(
        "QMenu{background-color:#FFFFFF;border:1px solid #004B6A;border-radius:3px;}"
        "QMenu::item{height:30px;margin:2px;padding-left:-20px;padding-right:10px;font-size:12px;color:#575757;}"
        "QMenu::item:hover,QMenu::item:selected{background-color:#EDF1F3;color:#555555;border-radius:3px;}"
        "QMenu::separator{height:1px;background:#C3C3C3;}"
        "QMenu::indicator{width:36px;height:20px;subcontrol-origin:padding;subcontrol-position:right center;"
        "right:10px;}"
        "QMenu::indicator:checked{image:url(:/img/assets/btn_switch_enable.svg);}"
        "QMenu::indicator:unchecked{image:url(:/img/assets/btn_switch_disable.svg);}"));
    // Checkable; its triggered(bool) is connected at the end of wireUp and switches the timeline
    // between its handle modes.
    m_startEndPointAction = m_viewerSettingMenu->addAction(m_texts.toggleStartEnd);
    m_startEndPointAction->setCheckable(true);
    m_startEndPointAction->setChecked(false);
    m_viewerSettingMenu->addSeparator();
}

// Builds a styled drop-down and attaches it to the button. With separatorMargins the separators
// get 2 px side margins; otherwise a menu with a parent gets a plain separator rule, and a
// parentless one gets none from this sheet.
QMenu* MainWidget::makeMenu(QPushButton* button, QWidget* parent, bool separatorMargins)
{
    auto* menu = new QMenu(parent);
    menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    menu->setAttribute(Qt::WA_TranslucentBackground);
    QString sheet = QStringLiteral(
        "QMenu{background-color:#FFFFFF;border:1px solid #AAAAAA;border-bottom-left-radius:5px;"
        "border-bottom-right-radius:5px;}"
        "QMenu::item{height:30px;margin:2px;padding-left:10px;font-size:12px;color:#575757;}"
        "QMenu::item:hover{background-color:#EDF1F3;color:#004B6A;}"
        "QMenu::item:selected{background-color:#004B6A;color:#FFFFFF;}");
    if (separatorMargins) {
        sheet += QStringLiteral("QMenu::separator{height:1px;background:#C3C3C3;margin-left:2px;margin-right:2px;}");
    } else if (parent != nullptr) {
        sheet += QStringLiteral("QMenu::separator{height:1px;background:#C3C3C3;}");
    }
    menu->setStyleSheet(sheet);
    // The button pops the menu up when pressed but does not own it, so a parentless menu must be
    // deleted by hand.
    button->setMenu(menu);
    // triggered fires for every action in the menu, including those that also have a slot of their
    // own, so openActionSlot must pass over those.
    connect(menu, &QMenu::triggered, this, &MainWidget::openActionSlot);
    return menu;
}

void MainWidget::setUpMenus()
{
    m_fileMenu = makeMenu(ui->pb_menu_file, this, true);
    // Open Recording, Save as, Cut Recording, Open Camera, Camera Info and IP Configuration have
    // their own slots; Quit, General Setting, the language switch and About us are handled only in
    // openActionSlot.
    connect(m_fileMenu->addAction(m_texts.openRecording), &QAction::triggered, this, &MainWidget::slotOpenRecording);
    m_fileMenu->addSeparator();
    // Kept as members because slotOpenRecording and slotOpenCamera show or hide them according to
    // the kind of source that is open.
    m_saveAsAction = m_fileMenu->addAction(m_texts.saveAs);
    connect(m_saveAsAction, &QAction::triggered, this, &MainWidget::slotSaveAs);
    m_cutRecordingAction = m_fileMenu->addAction(m_texts.cutRecording);
    connect(m_cutRecordingAction, &QAction::triggered, this, &MainWidget::slotCutRecording);
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(m_texts.quit);

    m_deviceMenu = makeMenu(ui->pb_menu_device, this, false);
    connect(m_deviceMenu->addAction(m_texts.openCamera), &QAction::triggered, this, &MainWidget::slotOpenCamera);
    m_deviceMenu->addSeparator();
    connect(m_deviceMenu->addAction(m_texts.cameraInfo), &QAction::triggered, this, &MainWidget::slotShowCameraInfo);

    // Parentless like the help menu, so the destructor deletes both.
    m_settingMenu = makeMenu(ui->pb_menu_setting, nullptr, false);
    m_settingMenu->addAction(m_texts.generalSetting);
    m_settingMenu->addAction(m_texts.language);

    m_toolsMenu = makeMenu(ui->pb_menu_tools, this, false);
    connect(m_toolsMenu->addAction(m_texts.ipConfiguration), &QAction::triggered, this,
            &MainWidget::slotShowToolIPConfig);

    m_helpMenu = makeMenu(ui->pb_menu_help, nullptr, false);
    m_helpMenu->addAction(m_texts.aboutUs);
}

void MainWidget::setUpSidePanels()
{
    // The display panel is shown first.
    m_cameraSettingUI = new SidebarCameraSettingUI;
    m_displayPanel = m_cameraSettingUI;
    m_apsSettingUI = new SidebarApsSettingUI;
    m_apsPanel = m_apsSettingUI;
    m_dvsSettingUI = new SidebarDvsSettingUI;
    m_dvsPanel = m_dvsSettingUI;
    // Adding them to the layout reparents the panels to the sidebar, so they go with the widget
    // tree; showSidePanel keeps at most one of them visible.
    ui->layout_sidebar_setting->addWidget(m_displayPanel);
    ui->layout_sidebar_setting->addWidget(m_apsPanel);
    ui->layout_sidebar_setting->addWidget(m_dvsPanel);
    m_apsPanel->hide();
    m_dvsPanel->hide();
}

// ---- Wiring ------------------------------------------------------------------------------------

// Every connection of the window, made once. Work from other threads reaches widgets only through
// auto (hence queued) or queued connections; none blocks.
void MainWidget::wireUp()
{
    // Queued and string-based connections need these types registered by exactly these names
    // before any of them is delivered.
    qRegisterMetaType<QImage>("QImage");
    qRegisterMetaType<TrMessageType>("TrMessageType");
    qRegisterMetaType<tavrion::STREAM_TYPE>("tavrion::STREAM_TYPE");
    qRegisterMetaType<uint64_t>("uint64_t");

    TrEventProcessor* ep = m_eventProcessor;
    ShowImageForm* iv = ui->widget_show_image;
    TrThreeHandleSlider* sl = m_timeSlider;

    // triggerEventsToShow is emitted on the poll thread, so this auto connection runs
    // getEventsToShow queued on the GUI thread.
    connect(this, SIGNAL(triggerEventsToShow()), this, SLOT(getEventsToShow()));                      // 1
    connect(this, &MainWidget::setShowCameraLiveUI, this, &MainWidget::showCameraPlayingUI);           // 2
    connect(this, &MainWidget::resetShowCameraFormTitle, this, &MainWidget::setShowTitleInfo);         // 3
    connect(this, &MainWidget::toShowCameraSerial, this, &MainWidget::showCameraSerial);               // 4
    connect(this, &MainWidget::signalImageReslotionChanged, iv, &ShowImageForm::slotSetResolution);    // 5
    // Emitted from the camera's trigger callback in onTriggerInRecord, carrying the after-trigger
    // seconds and the output path.
    connect(this, &MainWidget::signalRecByTime, m_fileRecorder, &TrFileRecorder::recordingTime);        // 6
    connect(m_fileRecorder, &TrFileRecorder::signalShowLeftBottomTips, this,                            // 7
            &MainWidget::slotShowLeftBottomTips, Qt::QueuedConnection);
    connect(this, &MainWidget::signalOpenRawFile, ep, &TrEventProcessor::loadFile);                    // 8
    connect(ep, &TrEventProcessor::signalLoadingStatus, this, &MainWidget::slotSetWaitWinStatus);      // 9
    connect(ep, &TrEventProcessor::signalEventImage, iv, &ShowImageForm::slotShowImage);               // 10
    connect(ep, &TrEventProcessor::signalRealTimeTimeStamp, this, &MainWidget::showTimeStamp);         // 11
    connect(ep, &TrEventProcessor::signalLocalTime, this, &MainWidget::showLocalTime);                 // 12
    connect(ep, &TrEventProcessor::signalStartTimeStamp, sl, &TrThreeHandleSlider::setMinimum);        // 13
    connect(ep, &TrEventProcessor::signalEndTimeStamp, sl, &TrThreeHandleSlider::setMaximum);          // 14
    connect(ep, &TrEventProcessor::signalPlayStatus, ui->pb_play, &QPushButton::setChecked);           // 15
    // Both processors receive every play-bar control; which one has something to play depends on
    // which of signalOpenRawFile and signalOpenFusionFile last carried a path.
    connect(ui->pb_play, &QPushButton::toggled, ep, &TrEventProcessor::slotPlaybackCtrl);              // 16
    connect(ui->pb_prv, &QPushButton::pressed, ep, &TrEventProcessor::preFrame);                       // 17
    connect(ui->pb_next, &QPushButton::pressed, ep, &TrEventProcessor::nextFrame);                     // 18
    connect(ui->pb_stop, &QPushButton::pressed, ep, &TrEventProcessor::slotPlaybackReset);             // 19
    connect(ui->pb_loop, &QPushButton::toggled, ep, &TrEventProcessor::slotPlayLoop);                  // 20
    connect(sl, &TrThreeHandleSlider::centerValueMove, ep, &TrEventProcessor::setPlayPos);             // 21
    connect(sl, &TrThreeHandleSlider::centerValueTrackClick, ep, &TrEventProcessor::setPlayPos);       // 22
    connect(sl, &TrThreeHandleSlider::lowerValueChanged, ep, &TrEventProcessor::slotSetLowerTimeStamp); // 23
    connect(sl, &TrThreeHandleSlider::upperValueChanged, ep, &TrEventProcessor::slotSetUpperTimeStamp); // 24
    connect(ep, &TrEventProcessor::signalShowLeftBottomTips, this, &MainWidget::slotShowLeftBottomTips); // 25
    connect(this, &MainWidget::signalExportVideo, ep, &TrEventProcessor::slotExportVideo);             // 26
    connect(this, &MainWidget::signalCutRawFile, ep, &TrEventProcessor::slotCutRawFile);               // 27
    // With this as the context the lambda runs on the GUI thread, where the markers are added to
    // the timeline.
    connect(ep, &TrEventProcessor::signalTriggerList, this,                                            // 28
            [this](const std::vector<std::pair<uint64_t, uint8_t>>& triggers) { showTriggerMarkers(triggers); });
    TrFusionCameraDataProcessor* fp = m_fusionProcessor;
    using FP = TrFusionCameraDataProcessor;
    connect(fp, &FP::signalStartTimeStamp, sl, &TrThreeHandleSlider::setMinimum);                    // 29
    connect(fp, &FP::signalEndTimeStamp, sl, &TrThreeHandleSlider::setMaximum);                      // 30
    // The end of a fusion recording unchecks pb_play, and through its toggled both players stop.
    connect(fp, &FP::signalPalyFileFinished, this, [this] { onFusionPlayFinished(); });              // 31
    connect(fp, &FP::signalFusionImage, iv, &ShowImageForm::slotShowImage, Qt::QueuedConnection);    // 32
    connect(fp, &FP::signalTimeStamp, this, &MainWidget::showTimeStamp, Qt::QueuedConnection);       // 33
    connect(fp, &FP::signalPlayStatus, ui->pb_play, &QPushButton::setChecked);                       // 34
    connect(fp, &FP::signalLoadingStatus, this, &MainWidget::slotSetWaitWinStatus);                  // 35
    connect(ui->pb_play, &QPushButton::toggled, fp, &FP::slotPlaybackCtrl, Qt::QueuedConnection);    // 36
    connect(ui->pb_prv, &QPushButton::pressed, fp, &FP::preFrame);                                   // 37
    connect(ui->pb_next, &QPushButton::pressed, fp, &FP::nextFrame);                                 // 38
    connect(ui->pb_stop, &QPushButton::pressed, fp, &FP::slotPlaybackReset);                         // 39
    connect(ui->pb_loop, &QPushButton::toggled, fp, &FP::slotSetReplayFlag);                         // 40
    connect(sl, &TrThreeHandleSlider::centerValueMove, fp, &FP::setPlayPos);                         // 41
    connect(sl, &TrThreeHandleSlider::centerValueTrackClick, fp, &FP::setPlayPos);                   // 42
    connect(sl, &TrThreeHandleSlider::lowerValueChanged, fp, &FP::slotSetLowerTimeStamp);            // 43
    connect(sl, &TrThreeHandleSlider::upperValueChanged, fp, &FP::slotSetUpperTimeStamp);            // 44
    // The processor takes the type as an int.
    connect(this, &MainWidget::signalSetViewerShowType, fp,                                          // 45
            [fp](tavrion::STREAM_TYPE type) { fp->slotSetViewerType(static_cast<int>(type)); });
    connect(this, &MainWidget::signalOpenFusionFile, fp, &FP::slotReadFusionFile);                   // 46
    SidebarCameraSettingUI* dp = m_cameraSettingUI;
    // The lambda runs in the event processor's context; the unsigned rate is narrowed to int on
    // the way.
    connect(dp, &SidebarCameraSettingUI::signalFpsChanged, ep,                                         // 47
            [ep](uint32_t fps) { ep->setFps(static_cast<int>(fps)); });
    connect(dp, &SidebarCameraSettingUI::signalCumulativeTimeChanged, ep, &TrEventProcessor::setAccTime); // 48
    // The fps arrives unsigned; one that does not fit an int arrives negative and is ignored.
    connect(dp, &SidebarCameraSettingUI::signalFpsChanged, fp,                                       // 49
            [fp](uint32_t fps) { fp->setFps(static_cast<int>(fps)); });
    connect(dp, &SidebarCameraSettingUI::signalCumulativeTimeChanged, fp, &FP::setAccTime);          // 50
    // Direct: the new batch time is stored and passed to an open event camera before the panel's
    // emit returns, on whatever thread emits it.
    connect(dp, &SidebarCameraSettingUI::signalCumulativeTimeChanged, dp,                              // 51
            [this](uint64_t time_us) { applyBatchEventsTime(time_us); }, Qt::DirectConnection);
    // Queued even from the GUI thread, so tips emitted by worker threads, such as those of
    // openCameraTask, and by this window all arrive on the GUI thread in emit order.
    connect(this, &MainWidget::signalShowLeftBottomTips, this, &MainWidget::slotShowLeftBottomTips,   // 52
            Qt::QueuedConnection);
    SidebarApsSettingUI* ap = m_apsSettingUI;
    connect(ap, &SidebarApsSettingUI::signalManualCaliOffsetXY, fp, &FP::slotSetApsOffset);          // 53
    // Only a calibration read from the open camera goes back to it.
    // Direct: a refusal reaches the panel before it sets its rows back to 0.
    connect(ap, &SidebarApsSettingUI::signalApplyCaliOffset, this, [this] { applyManualCalibration(); }, // 54
            Qt::DirectConnection);
    connect(fp, &FP::signalShowLeftBottomTips, this, &MainWidget::slotShowLeftBottomTips,            // 55
            Qt::QueuedConnection);
    // 56 to 59: each value the APS panel reads reaches the DVS rows of its own tool. By name alone,
    // every "enable" switch would show the last tool's state and the ROI numbers would take none.
    connect(ap, &SidebarApsSettingUI::signalSetToolValue, m_dvsSettingUI, &SidebarDvsSettingUI::slotToolValueDelivery);
    connect(m_dvsSettingUI, &SidebarDvsSettingUI::signalShowLeftBottomTips, this,                       // 60
            &MainWidget::slotShowLeftBottomTips, Qt::QueuedConnection);
    connect(ap, &SidebarApsSettingUI::signalShowLeftBottomTips, this,                               // 61
            &MainWidget::slotShowLeftBottomTips, Qt::QueuedConnection);
    // --- live cameras ---
    connect(m_connectionWatch, &QTimer::timeout, this, &MainWidget::checkFusionConnection);
    // --- recording ---
    connect(m_saveWait, &QTimer::timeout, this, &MainWidget::pollHandRecordingSave);

    // The viewer-settings menu's entry.
    connect(m_startEndPointAction, SIGNAL(triggered(bool)), this, SLOT(slotStartEndPointEditable(bool)));
}

void MainWidget::setUpSettings()
{
    // Runs last; nothing in the earlier steps reads m_appConfig, and showEvent still checks it for
    // null.
    m_appConfig = AppConfig::instance();
}

// ---- Menus and panels --------------------------------------------------------------------------

void MainWidget::openActionSlot(QAction* action)
{
    assertGuiThread("MainWidget::openActionSlot");
    const QString text = action->text();
    // These two run through their own slots connected in setUpMenus; there is nothing more to do
    // for them here.
    if (text == m_texts.openCamera || text == m_texts.openRecording) {
        return;
    }
    if (text == m_texts.quit) {
        close();
        return;
    }
    if (text == m_texts.aboutUs) {
        TRMessageBox box(tr("Current version: %1").arg(QString::fromLatin1(kTavscopeVersion)) + "\n\n" +
                             tr("Is it open in the browser?"),
                         tr("Tips"), tr("Open"), tr("Close"));
        // Accepted means the Open button was pressed; Close leaves everything as it was.
        if (box.exec() == QDialog::Accepted) {
            desktop::openUrl(QUrl(QStringLiteral(TAVSCOPE_MAKER_URL)));
        }
        return;
    }
    if (text == m_texts.language) {
        TRMessageBox box(tr("The language change will take effect after restart."), tr("Tips"), tr("Restart"),
                         tr("Later"));
        if (box.exec() == QDialog::Accepted) {
            // A two-way switch: "en" becomes "zh", and any other value, an empty one included,
            // becomes "en".
            m_appConfig->language = m_appConfig->language == QLatin1String("en") ? QStringLiteral("zh")
                                                                                 : QStringLiteral("en");
            // Saved before the windows close, so the process started next reads the new language.
            m_appConfig->save();
            // This closes this window too, which runs closeEvent and may first wait for a timed
            // recording to be saved.
            QApplication::closeAllWindows();
            desktop::startDetached(QCoreApplication::applicationFilePath(), {});
        }
        return;
    }
    if (text == m_texts.generalSetting) {
        // From the menu the dialog has no parent; from the fold button below it is parented to
        // this window.
        showGeneralSetting(nullptr);
        return;
    }
}

void MainWidget::on_pb_fold_general_setting_clicked()
{
    assertGuiThread("MainWidget::on_pb_fold_general_setting_clicked");
    showGeneralSetting(this);
    // The fold button acts as a one-shot: it is unchecked again once the modal dialog returns.
    ui->pb_fold_general_setting->setChecked(false);
}

void MainWidget::showSidePanel(QWidget* panel, QPushButton* button, bool checked)
{
    // Unchecking hides only this panel and narrows the frame down to the side bar's width.
    if (!checked) {
        panel->hide();
        ui->frame_setting->setMaximumWidth(ui->widget_side_bar->width());
        return;
    }
    const std::pair<QWidget*, QPushButton*> all[] = {
        {m_displayPanel, ui->pb_fold_setting},
        {m_dvsPanel, ui->pb_fold_dvs_setting},
        {m_apsPanel, ui->pb_fold_aps_setting},
    };
    for (const auto& [otherPanel, otherButton] : all) {
        if (otherButton == button) {
            continue;
        }
        otherPanel->hide();
        // The other buttons are unchecked with their signals blocked, so their toggled does not
        // react to a change made here.
        const QSignalBlocker quiet(otherButton);
        otherButton->setChecked(false);
    }
    panel->show();
    // With a panel open the frame may grow up to 500 px.
    ui->frame_setting->setMaximumWidth(500);
}

void MainWidget::on_pb_fold_setting_clicked(bool checked)
{
    assertGuiThread("MainWidget::on_pb_fold_setting_clicked");
    showSidePanel(m_displayPanel, ui->pb_fold_setting, checked);
}

void MainWidget::on_pb_fold_dvs_setting_clicked(bool checked)
{
    assertGuiThread("MainWidget::on_pb_fold_dvs_setting_clicked");
    showSidePanel(m_dvsPanel, ui->pb_fold_dvs_setting, checked);
}

void MainWidget::on_pb_fold_aps_setting_clicked(bool checked)
{
    assertGuiThread("MainWidget::on_pb_fold_aps_setting_clicked");
    showSidePanel(m_apsPanel, ui->pb_fold_aps_setting, checked);
}

QString MainWidget::viewerTypeStyleSheet(int type)
{
    static const char* const names[] = {"DVS", "APS", "Fusion"};
    // 0, 1 and 2 choose the DVS, APS and Fusion icons, and any other value falls back to Fusion:
    // type 1 gives btn_playbar_APS.svg together with its _hover and _disable variants.
    const QString name = QString::fromLatin1(names[(type >= 0 && type <= 2) ? type : 2]);
    return QStringLiteral("QPushButton{\nborder:none;\nborder-radius:5px;\nimage:url(:/img/assets/btn_playbar_%1.svg);\n}\n"
                          "QPushButton:checked{\nimage:url(:/img/assets/btn_playbar_%1_hover.svg);\n}\n"
                          "QPushButton:!checked:hover,QPushButton:!checked:pressed{\n"
                          "image:url(:/img/assets/btn_playbar_%1_hover.svg);\n}\n"
                          "QPushButton:disabled{\nimage:url(:/img/assets/btn_playbar_%1_disable.svg);\n}")
        .arg(name);
}

void MainWidget::on_pb_viewer_type_clicked()
{
    assertGuiThread("MainWidget::on_pb_viewer_type_clicked");
    // Cycles 0, 1, 2, 0; the same index chooses the icon and is sent on as the stream type.
    m_viewerType = (m_viewerType + 1) % 3;
    ui->pb_viewer_type->setStyleSheet(viewerTypeStyleSheet(m_viewerType));
    emit signalSetViewerShowType(static_cast<tavrion::STREAM_TYPE>(m_viewerType));
}

void MainWidget::on_pb_viewer_setting_clicked(bool checked)
{
    assertGuiThread("MainWidget::on_pb_viewer_setting_clicked");
    if (!checked) {
        return;
    }
    QPushButton* button = ui->pb_viewer_setting;
    const QSize menuHint = m_viewerSettingMenu->sizeHint();
    // Places the menu above the button with its right edge at the button's hinted width: a 40 px
    // button and a 200 by 120 menu give (-160, -120) from the button's corner.
    const QPoint at(button->sizeHint().width() - menuHint.width(), -menuHint.height());
    m_viewerSettingMenu->exec(button->mapToGlobal(at));
    // exec blocks until the menu closes; the button is then unchecked so the next press opens the
    // menu again.
    button->setChecked(false);
}

void MainWidget::slotStartEndPointEditable(bool editable)
{
    assertGuiThread("MainWidget::slotStartEndPointEditable");
    // Mode 1 is the single-handle mode the timeline starts in; mode 3 is used while start and end
    // points are editable.
    m_timeSlider->setHandleMode(editable ? 3 : 1);
    m_timeSlider->update();
}

void MainWidget::slotShowCameraInfo()
{
    assertGuiThread("MainWidget::slotShowCameraInfo");
    // Only the combined camera has one; an event camera's entry does nothing.
    if (!m_fusionCamera) {
        return;
    }
    // The text read when the camera was opened: no device call on the GUI thread, and a camera that
    // cannot answer now still shows what it told.
    ShowCameraInfoUI dialog(nullptr);
    // m_firmwareText was filled by openFusionCameraTask when the camera was opened.
    dialog.setCameraInfo(m_fusionCamera->getDescription(), m_firmwareText);
    dialog.exec();
}

void MainWidget::slotShowToolIPConfig()
{
    assertGuiThread("MainWidget::slotShowToolIPConfig");
    // Queued, because the tool emits both of these signals on its discovery thread, as its header
    // states.
    TrEthCameraConfigTool dialog(nullptr);
    connect(&dialog, &TrEthCameraConfigTool::signalShowLeftBottomTips, this, &MainWidget::slotShowLeftBottomTips,
            Qt::QueuedConnection);
    connect(&dialog, &TrEthCameraConfigTool::signalLoadingStatus, this, &MainWidget::slotSetWaitWinStatus,
            Qt::QueuedConnection);
    dialog.exec();
}

// ---- Play bar, time and status -----------------------------------------------------------------


void MainWidget::showCameraPlayingUI(bool live)
{
    assertGuiThread("MainWidget::showCameraPlayingUI");
    for (QWidget* w : {static_cast<QWidget*>(ui->pb_loop), static_cast<QWidget*>(ui->pb_next),
                       static_cast<QWidget*>(ui->pb_prv), static_cast<QWidget*>(ui->pb_stop),
                       static_cast<QWidget*>(m_timeSlider)}) {
        // While live, the seek, step, loop and timeline controls are disabled; a recording enables
        // them again.
        w->setEnabled(!live);
    }
    if (live) {
        m_timeSlider->setCenterValue(0);
        ui->label_time->setText(QStringLiteral("--/--"));
    }
}

QString MainWidget::formatMinSecMicros(uint64_t us)
{
    // Minutes:seconds:microseconds, with minutes padded but not wrapped: 61 500 000 gives
    // 01:01:500000, and 3 600 000 000 gives 60:00:000000.
    return QStringLiteral("%1:%2:%3")
        .arg(us / 60000000ULL, 2, 10, QLatin1Char('0'))
        .arg((us / 1000000ULL) % 60, 2, 10, QLatin1Char('0'))
        .arg(us % 1000000ULL, 6, 10, QLatin1Char('0'));
}

void MainWidget::showTimeStamp(uint64_t ts)
{
    assertGuiThread("MainWidget::showTimeStamp");
    // For recordings the time moves the timeline and shows position over the upper handle; live,
    // it goes to the info label instead.
    if (m_mode == ModeRawFile || m_mode == ModeFusionFile) {
        m_timeSlider->setCenterValue(ts);
        ui->label_time->setText(formatMinSecMicros(ts) + "/" + formatMinSecMicros(m_timeSlider->upperValue()));
    } else {
        ui->label_show_timestamp_info->setText(formatMinSecMicros(ts));
    }
}

void MainWidget::showLocalTime(QString text)
{
    assertGuiThread("MainWidget::showLocalTime");
    ui->label_show_timestamp_info->setText(text);
}

void MainWidget::setShowTitleInfo(bool)
{
    assertGuiThread("MainWidget::setShowTitleInfo");
    // The bool argument is not used; both texts are cleared either way.
    m_cameraSerialText->setText(QString());
    ui->label_show_timestamp_info->setText(QString());
}

void MainWidget::showCameraSerial(QString serial)
{
    assertGuiThread("MainWidget::showCameraSerial");
    // The label keeps the form's width: a serial cut short there would read as another camera's.
    m_cameraSerialText->setText(serial);
}

void MainWidget::showTriggerMarkers(const std::vector<std::pair<uint64_t, uint8_t>>& triggers)
{
    // Markers are only added: those of a recording opened earlier stay.
    for (const auto& [timestamp, polarity] : triggers) {
        // Polarity 1 takes the first colour and any other value the second.
        m_timeSlider->addMarker(timestamp, QColor(polarity == 1 ? "#FF6058" : "#58DB6D"));
    }
}

void MainWidget::getEventsToShow()
{
    assertGuiThread("MainWidget::getEventsToShow");
    m_eventProcessor->updateImage();
    // After the picture took the counted events: requests queued behind a busy GUI thread would
    // each take what the first already took and show an empty picture.
    m_eventsToShowPending = false;
}

// ---- Toasts and the waiting window -------------------------------------------------------------

QString MainWidget::resolveExistingDir(const QString& path)
{
    const QFileInfo info(path);
    // Turns a path into a folder for the toast: the path itself if it is a folder, its folder if
    // it is a file, otherwise the text up to the last '/' if that names a folder.
    if (info.isDir()) {
        return info.absoluteFilePath();
    }
    if (info.isFile()) {
        return info.absolutePath();
    }
    const int cut = path.lastIndexOf(QLatin1Char('/'));
    // cut > 0 makes a single top-level name such as "/x" fall through to the empty result.
    if (cut > 0) {
        const QString parent = path.left(cut);
        if (QFileInfo(parent).isDir()) {
            return parent;
        }
    }
    qDebug() << "Path does not exist:" << path;
    return QString();
}

void MainWidget::slotShowLeftBottomTips(QString tips, TrMessageType type, QString file_path)
{
    assertGuiThread("MainWidget::slotShowLeftBottomTips");
    // An empty path gives the toast no folder.
    const QString folder = file_path.isEmpty() ? QString() : resolveExistingDir(file_path);
    auto* toast = new TrFilePathReminderForm(tips, type, folder);
    toast->closeWith(this);
    // Its layout settles its height only now; placed with the form's height it would sit off the corner.
    toast->adjustSize();
    // Puts the toast's bottom-left corner on the window's bottom-left corner: window y plus window
    // height minus toast height.
    toast->move(pos().x(), pos().y() + height() - toast->height());
    toast->show();
}

void MainWidget::slotSetWaitWinStatus(bool show)
{
    assertGuiThread("MainWidget::slotSetWaitWinStatus");
    if (show) {
        m_waitingWin->show();
        centreWaitingWindow();
    } else {
        m_waitingWin->close();
    }
}

void MainWidget::centreWaitingWindow()
{
    QWidget* area = ui->widget_show_image;
    // A top-level waiting window needs screen coordinates, while a child one is placed in the
    // area's own coordinates: an 800 by 600 area and a 200 by 100 window give (300, 250) from its
    // corner.
    const QPoint topLeft = m_waitingWin->isWindow() ? area->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    m_waitingWin->move(topLeft.x() + (area->width() - m_waitingWin->width()) / 2,
                       topLeft.y() + (area->height() - m_waitingWin->height()) / 2);
}

// ---- Settings panels ---------------------------------------------------------------------------

void MainWidget::setCameraToolsUI()
{
    assertGuiThread("MainWidget::setCameraToolsUI");
    // Tools left null clear the panel's rows, which is what happens when no live camera matches
    // the mode.
    std::shared_ptr<tavrion::CameraTool> tools[6];
    const tavrion::ToolType order[6] = {tavrion::ToolType::Biases,           tavrion::ToolType::TriggerIn,
                                        tavrion::ToolType::AntiFlicker,      tavrion::ToolType::EventRateControl,
                                        tavrion::ToolType::EventTrailFilter, tavrion::ToolType::ROI};
    // Only a lone event camera is given to the panel itself; the combined camera lends its tools
    // but not its handle.
    if (m_mode == ModeEventCamera && m_dvsCamera) {
        m_dvsSettingUI->setCamera(m_dvsCamera);
        for (int i = 0; i < 6; ++i) {
            tools[i] = m_dvsCamera->getTool(order[i]);
        }
    } else {
        // No lone event camera: the panel's buttons and refresh must not reach an earlier one.
        m_dvsSettingUI->setCamera(nullptr);
        if (m_mode == ModeFusionCamera && m_fusionCamera) {
            for (int i = 0; i < 6; ++i) {
                tools[i] = m_fusionCamera->getTool(order[i]);
            }
        }
    }
    m_dvsSettingUI->setBiasesToolUI(tools[0]);
    m_dvsSettingUI->setTriggerInToolUI(tools[1]);
    m_dvsSettingUI->setAntiFlickerToolUI(tools[2]);
    m_dvsSettingUI->setEventRateControlToolUI(tools[3]);
    m_dvsSettingUI->setEventTrailFilterToolUI(tools[4]);
    m_dvsSettingUI->setROIToolUI(tools[5]);
    if ((m_mode == ModeEventCamera && m_dvsCamera) || (m_mode == ModeFusionCamera && m_fusionCamera)) {
        // A live camera sets the frame rate itself, so the field stays disabled until
        // slotOpenRecording enables it again.
        m_cameraSettingUI->setFrameRateEnabled(false);
    }
}

void MainWidget::applyBatchEventsTime(uint64_t time_us)
{
    // Stored so that startEventStream applies it again at every start, even if no camera was open
    // when it changed.
    m_batchEventsTime = time_us;
    if (m_dvsCamera) {
        m_dvsCamera->setBatchEventsTime(time_us);
    }
    qDebug() << "set dvs time interval: " << time_us;
}

// ---- Files -------------------------------------------------------------------------------------

void MainWidget::slotOpenRecording()
{
    assertGuiThread("MainWidget::slotOpenRecording");
    // The chooser starts in the folder of the last recording opened.
    const QString path = desktop::openFileName(nullptr, tr("Select a raw file"), m_appConfig->inputRawFilePath,
                                               tr("RAW files (*.raw)"));
    if (path.isEmpty()) {
        return;
    }
    // Ends a recording by hand and tells its outcome, then stops any live stream before the camera
    // handles are dropped.
    endHandRecording(false);
    on_pb_play_clicked(false);
    m_dvsCamera.reset();
    m_fusionCamera.reset();
    const QFileInfo chosen(path);
    m_openRecordingPath = path;
    m_appConfig->inputRawFilePath = chosen.absolutePath();
    m_appConfig->publish();
    // A .mp4 with the same base name beside the .raw makes it a fusion recording: /rec/a.b.raw
    // with /rec/a.b.mp4 present goes to the fused-view processor.
    const QString video = QStringLiteral("%1/%2.mp4").arg(chosen.absolutePath(), chosen.completeBaseName());
    ui->lb_viewer_file_name->setText(chosen.fileName());
    if (!QFileInfo::exists(video)) {
        m_mode = ModeRawFile;
        // The other processor is sent an empty path, so only one of them has a recording.
        emit signalOpenRawFile(path);
        emit signalOpenFusionFile(QString());
        m_saveAsAction->setVisible(true);
    } else {
        m_mode = ModeFusionFile;
        emit signalOpenRawFile(QString());
        emit signalOpenFusionFile(path);
        m_saveAsAction->setVisible(false);
    }
    // Save as and Cut are offered only for a plain raw recording.
    m_cutRecordingAction->setVisible(m_mode == ModeRawFile);
    m_apsSettingUI->resetToolUIs();
    m_dvsSettingUI->resetToolUIs();
    m_cameraSettingUI->setFrameRateEnabled(true);
    showCameraPlayingUI(false);
}

bool MainWidget::confirmReplace(const QString& outputPath, QWidget* parent)
{
    if (!QFileInfo::exists(outputPath)) {
        return true;
    }
    TRMessageBox box(tr("%1 already exists. Replace it?").arg(outputPath), tr("Tips"), tr("Replace"), tr("Cancel"),
                     parent);
    return box.exec() == QDialog::Accepted;
}

void MainWidget::dispatchRangeTask(bool exportVideo)
{
    if (m_mode != ModeRawFile) {
        emit signalShowLeftBottomTips(tr("Please open a raw file first."), TrMessageWarning, QString());
        return;
    }
    // The dialog offers the timeline's range and is checked against it: until the loaded
    // recording's range is on the timeline it would offer a stale one and refuse its own values.
    if (!m_eventProcessor->isLoading() && !m_eventProcessor->hasRecording()) {
        emit signalShowLeftBottomTips(tr("Please open a raw file first."), TrMessageWarning, QString());
        return;
    }
    // The timeline's range comes through queued signals, so it can lag the processor's: this tip
    // is given until both ends match.
    if (m_eventProcessor->isLoading() || m_timeSlider->minimum() != m_eventProcessor->startPoint() ||
        m_timeSlider->maximum() != m_eventProcessor->endPoint()) {
        emit signalShowLeftBottomTips(tr("The recording is still loading."), TrMessageWarning, QString());
        return;
    }
    QString folder = exportVideo ? m_appConfig->videoSavePath : m_appConfig->outputRawFilePath;
    // The proposed name is a yyyyMMdd_HHmmss time stamp of now followed by the ending of the task.
    const QString name = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) +
                         (exportVideo ? QStringLiteral(".mp4") : QStringLiteral(".raw"));
    QString out;
    // The timeline's handles are offered as the range; askRangeTarget replaces them with the
    // dialog's values when it is accepted.
    uint64_t start = m_timeSlider->lowerValue();
    uint64_t end = m_timeSlider->upperValue();
    if (!askRangeTarget(exportVideo, folder, name, start, end, out)) {
        return;
    }
    if (exportVideo) {
        // The output path comes from the accept check; folder, start and end come from the dialog.
        emit signalExportVideo(out, folder, start, end);
    } else {
        emit signalCutRawFile(out, folder, start, end);
    }
}

void MainWidget::slotSaveAs()
{
    assertGuiThread("MainWidget::slotSaveAs");
    dispatchRangeTask(true);
}

void MainWidget::slotCutRecording()
{
    assertGuiThread("MainWidget::slotCutRecording");
    dispatchRangeTask(false);
}

// ---- Dialogs -----------------------------------------------------------------------------------

void MainWidget::showGeneralSetting(QWidget* parent)
{
    TrGeneralSetting dialog(m_appConfig, parent);
    // Save in the dialog rearms trigger recording through initDvsCameraSettings while the dialog
    // is still open.
    connect(&dialog, &TrGeneralSetting::signalTriggerInSaveFileParamChanged, this, &MainWidget::initDvsCameraSettings);
    dialog.exec();
}

bool MainWidget::askRangeTarget(bool exportVideo, QString& folder, const QString& name, uint64_t& start,
                                uint64_t& end, QString& out)
{
    // The dialog, modal, proposes the given values; when accepted it writes start, end and folder
    // back, and out has been set by the check. A refusal keeps it open.
    std::unique_ptr<TrRecordingRangeDialog> dialog;
    if (exportVideo) {
        dialog = std::make_unique<TrExportVideoUI>(this);
    } else {
        dialog = std::make_unique<TrCutRawFile>(this);
    }
    dialog->setStartTime(start);
    dialog->setEndTime(end);
    dialog->setSaveDir(folder);
    dialog->setFileName(name);
    TrRecordingRangeDialog* d = dialog.get();
    // out and d are captured by reference and pointer; the check runs only during exec below,
    // while both still exist.
    dialog->setAcceptCheck([this, d, exportVideo, &out] {
        ExportTargetCheck::Request request;
        request.startText = d->startTimeText();
        request.endText = d->endTimeText();
        request.folder = d->saveDir();
        request.fileName = d->fileName();
        // The limits are the timeline's, which dispatchRangeTask has just compared with the
        // processor's range.
        request.recordingBegin = m_timeSlider->minimum();
        request.recordingEnd = m_timeSlider->maximum();
        request.openRecording = m_openRecordingPath;
        request.ending = exportVideo ? QStringLiteral(".mp4") : QStringLiteral(".raw");
        const ExportTargetCheck::Result result = ExportTargetCheck::check(request);
        if (!result.passed()) {
            // The refusal text is translated in the context of ExportTargetCheck, where it was
            // declared.
            slotShowLeftBottomTips(QCoreApplication::translate("ExportTargetCheck", result.refusal), TrMessageWarning,
                                   QString());
            return false;
        }
        // The replace question is parented to the dialog, and declining it keeps the dialog open.
        if (result.exists && !confirmReplace(result.outputPath, d)) {
            return false;
        }
        // The field shows the name the check settled on, which becomes part of out.
        d->setFileName(result.fileName);
        out = result.outputPath;
        return true;
    });
    if (dialog->exec() != QDialog::Accepted) {
        return false;
    }
    start = dialog->startTime();
    end = dialog->endTime();
    folder = dialog->saveDir();
    return true;
}

// ---- Keys --------------------------------------------------------------------------------------

void MainWidget::keyPressEvent(QKeyEvent* event)
{
    // During the timed-save wait every key but Esc is swallowed, and Esc ends the wait.
    if (m_timedSaveWait != nullptr) {
        if (event->key() == Qt::Key_Escape) {
            endTimedSaveWait();
        }
        return;
    }
    switch (event->key()) {
    case Qt::Key_Space:
        // setChecked emits toggled but not clicked: the processors hear it, on_pb_play_clicked
        // does not, which is why the live code goes by the streaming flag.
        ui->pb_play->setChecked(!ui->pb_play->isChecked());
        break;
    case Qt::Key_Left:
        // Emitting pressed reaches the step connections of both processors just as a mouse press
        // would.
        emit ui->pb_prv->pressed();
        break;
    case Qt::Key_Right:
        emit ui->pb_next->pressed();
        break;
    default:
        QWidget::keyPressEvent(event);
        break;
    }
}

bool MainWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The window system's close of a window already closing never reaches closeEvent again.
    if (event->type() == QEvent::Close && m_timedSaveWait != nullptr && watched == windowHandle()) {
        endTimedSaveWait();
        return true;
    }
    // Space, Left and Right reach the window wherever the focus is inside it, except in fields
    // that edit text.
    if (event->type() != QEvent::KeyPress || watched == this) {
        return QWidget::eventFilter(watched, event);
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only widgets inside this window are redirected; dialogs and menus keep their keys.
    if (widget == nullptr || !isAncestorOf(widget)) {
        return QWidget::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Space && key->key() != Qt::Key_Left && key->key() != Qt::Key_Right) {
        return QWidget::eventFilter(watched, event);
    }
    const auto* combo = qobject_cast<QComboBox*>(widget);
    // Text fields, spin boxes and editable combo boxes keep these keys for editing.
    if (qobject_cast<QLineEdit*>(widget) != nullptr || qobject_cast<QAbstractSpinBox*>(widget) != nullptr ||
        (combo != nullptr && combo->isEditable())) {
        return QWidget::eventFilter(watched, event);
    }
    keyPressEvent(key);
    // Returning true stops the key from reaching the widget that had focus.
    return true;
}

// ---- Window chrome -----------------------------------------------------------------------------

QString MainWidget::titleBarStyleSheet(bool maximised)
{
    // The top corners are rounded by 6 px in a normal window and square when maximised; the bottom
    // ones are always square.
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
    // Restyled right away; changeEvent does the same for changes made by the agent.
    applyTitleBarLook();
}

void MainWidget::applyTitleBarLook()
{
    ui->widget_title_bar->setStyleSheet(titleBarStyleSheet(isMaximized()));
}

void MainWidget::on_pb_win_close_clicked()
{
    assertGuiThread("MainWidget::on_pb_win_close_clicked");
    // A close already under way would not reach closeEvent again.
    if (!endTimedSaveWait()) {
        close();
    }
}

// ---- Events ------------------------------------------------------------------------------------

void MainWidget::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (m_waitingWin != nullptr && m_waitingWin->isVisible()) {
        // A top-level waiting window does not follow the main window, so it is centred again on
        // every move.
        centreWaitingWindow();
    }
}

void MainWidget::setVisible(bool visible)
{
    // Placed before the window is mapped, at the first show before its native window is even made.
    // Moved while made but unmapped (as from showEvent), X11 can leave Qt with the place the window
    // manager's frame had while it took the window in; the menus, the dialogs and the waiting window
    // then open off the window for the whole session. A restore after minimising comes from the
    // window system, not through here, and keeps the operator's place.
    if (visible && !isVisible()) {
        placeOnPrimaryScreen();
    }
    QWidget::setVisible(visible);
}

void MainWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shown at most once, at the first show that finds a load problem.
    if (!m_loadProblemShown && m_appConfig != nullptr && !m_appConfig->loadProblem().isEmpty()) {
        m_loadProblemShown = true;
        emit signalShowLeftBottomTips(tr("The settings file could not be read; default settings are used."),
                                      TrMessageWarning, QString());
    }
}

void MainWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // Translated texts have new widths, so the clock's minimum is worked out again.
        keepRoomForRecordingClock();
        if (m_handRecording.savePending()) {
            // A pending save's label is rewritten in the new language.
            showRecordingClock(QString());
        }
    } else if (event->type() == QEvent::WindowStateChange) {
        // The agent maximises on a title-bar double click too; the corners follow either way.
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        // Only a change of the maximised bit restyles the title bar, not a change of activation or
        // focus.
        if ((change->oldState() ^ windowState()) & Qt::WindowMaximized) {
            applyTitleBarLook();
        }
    }
}

void MainWidget::closeEvent(QCloseEvent* event)
{
    // A second close while the first one waits ends the wait; the first one closes the window.
    if (!awaitTimedRecordingSave()) {
        // Ignoring keeps the window open while the first close is still waiting.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    // Qt's own quit on the last window is only posted, and showing any window (a tip that comes
    // late from a worker) takes it back; the program ends with this window whatever comes after.
    QCoreApplication::quit();
}

void MainWidget::placeOnPrimaryScreen()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Placement uses the primary screen's available area and the window's current size.
        move(WindowPlacement::centredTopLeft(screen->availableGeometry(), size()));
    }
}

// --- live cameras ---------------------------------------------------------------------------------
//
// The GUI thread opens cameras (behind the waiting window, the driver work on a WorkerThread),
// starts and stops their streams and owns every widget; the poll thread feeds the event processor;
// the driver's threads call the statistics and combined-camera callbacks. The streaming flag, not
// pb_play (which Space flips alone), tells whether a stream runs.

namespace {

// Compared with the description's product to choose the combined-camera mode.
const char* const kFusionProduct = "Kelvra";
// The firmware below which an opened combined camera earns a warning; it is still used.
const char* const kFusionMinimumFirmware = "Kelvra_V1.7.2";

} // namespace

void MainWidget::setUpLiveCameras()
{
    // Shared with each statistics callback by copy, so it outlives a callback running when the
    // window goes; shutDownLive closes it.
    m_statisticsGate = std::make_shared<CallbackGate>();
    m_connectionWatch = new QTimer(this);
    m_connectionWatch->setInterval(kConnectionWatchMs);
}

bool MainWidget::connectionWatchActive() const
{
    return m_connectionWatch->isActive();
}

MainWidget::FusionCallbackCounts MainWidget::fusionCallbackCounts() const
{
    // Counts of combined-camera callbacks forwarded so far, each read atomically on its own rather
    // than as one snapshot.
    return {m_framesReceived.load(), m_eventRangesReceived.load(), m_syncSignalsReceived.load()};
}

std::vector<tavrion::CameraDescription> MainWidget::discoverCameras()
{
    // A failing discovery gives an empty list, which the camera list simply shows with no rows.
    return guardedCameraCall("Camera discovery", [this] { return m_cameraManager.getCameraDescs(); },
                   std::vector<tavrion::CameraDescription>());
}

bool MainWidget::ethernetAddressesUsable(const tavrion::CameraDescription& camera)
{
    if (camera.cameraIp == camera.localIp) {
        emit signalShowLeftBottomTips(tr("There is a conflict between the camera ip and the local ip!"), TrMessageError,
                                      QString());
        return false;
    }
    // Both checks end the open; each tip reaches the GUI thread queued.
    if (!isSameSubnet(camera.cameraIp, camera.localIp, camera.subnetMask)) {
        emit signalShowLeftBottomTips(tr("The camera ip is not in the same network segment as the local ip!"),
                                      TrMessageError, QString());
        return false;
    }
    return true;
}

void MainWidget::slotOpenCamera()
{
    assertGuiThread("MainWidget::slotOpenCamera");
    // The running source stops before discovery, so a stream never runs while another camera
    // opens.
    stopCurrentSource();
    qDebug() << "Search cameras ...";
    const std::vector<tavrion::CameraDescription> cameras = discoverCameras();
    qDebug() << "Search end ... find: " << cameras.size();
    CamerasList list(cameras, this);
    if (list.exec() != QDialog::Accepted) {
        return;
    }
    int row = -1;
    // The index is checked against the list actually shown before it is used.
    if (list.selectedIndex(row) && row >= 0 && static_cast<size_t>(row) < cameras.size()) {
        const tavrion::CameraDescription& camera = cameras[static_cast<size_t>(row)];
        // Empty paths make both processors drop any recording before live pictures arrive.
        emit signalOpenRawFile(QString());
        emit signalOpenFusionFile(QString());
        ui->lb_viewer_file_name->clear();
        m_saveAsAction->setVisible(false);
        qDebug() << "Select camera: " << QString::fromStdString(camera.serial)
                 << " product: " << QString::fromStdString(camera.product);
        const std::string serial = camera.serial;
        m_mode = camera.product == kFusionProduct ? ModeFusionCamera : ModeEventCamera;
        if (camera.interfaceType == tavrion::ETHERNET && !ethernetAddressesUsable(camera)) {
            return;
        }
        WaitingWin waiting(ui->widget_show_image);
        // Set by the task itself: the worker deletes itself once finished.
        auto done = std::make_shared<std::atomic<bool>>(false);
        // serial and mode are copied in, so the task never reads members the GUI thread changes
        // meanwhile.
        auto* worker = new WorkerThread([this, serial, mode = m_mode, done] {
            // Its destructor sets the flag on every exit from the task, a thrown exception
            // included.
            const struct Mark {
                std::shared_ptr<std::atomic<bool>> flag;
                ~Mark() { flag->store(true); }
            } mark{done};
            openCameraTask(serial, mode);
        });
        // The finished task closes the waiting window, which ends the exec below.
        connect(worker, &WorkerThread::taskCompleted, &waiting, &QWidget::close);
        worker->start();
        // The task writes the camera handles: the GUI thread goes on only once it has returned,
        // even if the waiting window was closed early.
        while (!done->load()) {
            // Each exec runs a nested event loop, so tips and status updates queued by the task
            // are shown while it waits.
            waiting.exec();
        }
    }
    // Also reached when no row was selected; the icon then follows the mode left from before.
    if (m_mode == ModeEventCamera || m_mode == ModeFusionCamera) {
        m_viewerType = m_mode == ModeEventCamera ? tavrion::STREAM_EVENTS : tavrion::STREAM_FUSION;
        ui->pb_viewer_type->setStyleSheet(viewerTypeStyleSheet(m_viewerType));
    }
    // The panels are rebuilt for whatever mode and cameras there are now.
    setCameraToolsUI();
    setApsToolsUI();
}

void MainWidget::openCameraTask(const std::string& serial, int32_t mode)
{
    try {
        if (mode == ModeFusionCamera) {
            openFusionCameraTask(serial);
        } else {
            openEventCameraTask(serial);
        }
    } catch (const std::exception& e) {
        qDebug() << "Open camera failed:" << e.what();
        emit signalShowLeftBottomTips(tr("Open camera: ") + QString::fromStdString(serial) + tr("failed."),
                                      TrMessageError, QString());
    }
}

void MainWidget::openEventCameraTask(const std::string& serial)
{
    // The earlier handle goes before the new open, so one event camera is held at a time.
    m_dvsCamera.reset();
    std::shared_ptr<tavrion::DvsCamera> camera = guardedCameraCall(
        "Open camera", [&] { return m_cameraManager.openCamera(serial); }, std::shared_ptr<tavrion::DvsCamera>());
    if (!camera) {
        emit signalShowLeftBottomTips(tr("Open camera: ") + QString::fromStdString(serial) + tr("failed."),
                                      TrMessageError, QString());
        return;
    }
    m_dvsCamera = camera;
    // Runs on the driver's thread and goes through the gate, which stops every call into this
    // window once shutDownLive closes it.
    camera->setStatisticInfoCallback([this, gate = m_statisticsGate](tavrion::TrStatisticInfo info) {
        gate->pass([&] { onStatisticInfo(info); });
    });
    // The size is narrowed to 16 bits per side for the image form.
    emit signalImageReslotionChanged(static_cast<uint16_t>(camera->getWidth()),
                                     static_cast<uint16_t>(camera->getHeight()));
    // Arms trigger recording for the new camera; m_mode was set on the GUI thread before the task
    // started.
    initDvsCameraSettings();
    announceOpenedCamera(serial);
}

void MainWidget::openFusionCameraTask(const std::string& serial)
{
    // Cleared until the new camera's calibration is read, so applyManualCalibration refuses in
    // between.
    m_fusionCalibrationRead = false;
    if (m_fusionProcessor != nullptr) {
        m_fusionProcessor->clear();
        m_fusionProcessor->setCamera(nullptr);
    }
    // The earlier camera's callbacks are removed before its handle goes.
    removeFusionCallbacks();
    m_fusionCamera.reset();
    qDebug() << "Open fusion camera.";
    std::shared_ptr<tavrion::FusionCamera> camera =
        guardedCameraCall("Open fusion camera", [&] { return m_cameraManager.openFusionCamera(serial); },
                std::shared_ptr<tavrion::FusionCamera>());
    if (!camera) {
        emit signalShowLeftBottomTips(tr("Open camera: ") + QString::fromStdString(serial) + tr("failed."),
                                      TrMessageError, QString());
        return;
    }
    m_fusionCamera = camera;
    m_firmwareText.clear();
    // Read once here; Camera Info later shows this text without asking the device again.
    camera->getFirmwareVersion(m_firmwareText);
    // An old firmware only earns a warning; the open goes on.
    if (!isVersionAtLeast(m_firmwareText, kFusionMinimumFirmware)) {
        qDebug() << "The Kelvra camera firmware needs to be upgraded!";
        emit signalShowLeftBottomTips(tr("The Kelvra camera firmware needs to be upgraded!"), TrMessageWarning,
                                      QString());
    }
    takeFusionCalibration(camera);
    camera->setStatisticInfoCallback([this, gate = m_statisticsGate](tavrion::TrStatisticInfo info) {
        gate->pass([&] { onStatisticInfo(info); });
    });
    // Kept with the camera: the manager hands out the same object at the next open, which must not
    // deliver everything twice.
    m_fusionCallbacks.camera = camera;
    m_fusionCallbacks.frames = camera->addApsFrameCallback([this](tavrion::ApsFrame frame) {
        forwardApsFrame(std::move(frame));
    });
    m_fusionCallbacks.events = camera->addEventsStreamHandleCallback([this](tavrion::Event2D* begin, tavrion::Event2D* end) {
        forwardEvents(begin, end);
    });
    m_fusionCallbacks.sync = camera->addSyncSignalCallback([this](tavrion::EventTriggerIn trigger) {
        forwardSyncSignal(trigger);
    });
    if (m_fusionProcessor != nullptr) {
        // Attached last, after the callbacks that feed it are registered.
        m_fusionProcessor->setCamera(camera);
    }
    announceOpenedCamera(serial);
}

void MainWidget::announceOpenedCamera(const std::string& serial)
{
    // Emitted on the worker thread, so the auto connections made in wireUp deliver these on the
    // GUI thread.
    emit setShowCameraLiveUI(true);
    emit resetShowCameraFormTitle(true);
    emit toShowCameraSerial(QString::fromStdString(serial));
    // Queued, so the click happens on the GUI thread; click emits clicked, and
    // on_pb_play_clicked(true) then starts the stream.
    QMetaObject::invokeMethod(this, QueuedCall([this] {
        if (!ui->pb_play->isChecked()) {
            ui->pb_play->click();
        }
    }), Qt::QueuedConnection);
}

void MainWidget::removeFusionCallbacks()
{
    // The camera's callback tables hold their lock while calling: once removed, none runs.
    if (const auto camera = std::exchange(m_fusionCallbacks.camera, nullptr)) {
        camera->removeApsFrameCallback(m_fusionCallbacks.frames);
        camera->removeEventsStreamHandleCallback(m_fusionCallbacks.events);
        camera->removeSyncSignalCallback(m_fusionCallbacks.sync);
    }
}

void MainWidget::forwardApsFrame(tavrion::ApsFrame frame)
{
    // Called on driver threads; the counters are atomic.
    ++m_framesReceived;
    if (m_fusionProcessor != nullptr) {
        m_fusionProcessor->addApsData(std::move(frame));
    }
}

void MainWidget::forwardEvents(tavrion::Event2D* begin, tavrion::Event2D* end)
{
    ++m_eventRangesReceived;
    if (m_fusionProcessor != nullptr) {
        // Each range goes both to the accumulated picture and to the event data.
        m_fusionProcessor->accumulateEvents(begin, end);
        m_fusionProcessor->addDvsData(begin, end);
    }
}

void MainWidget::forwardSyncSignal(tavrion::EventTriggerIn trigger)
{
    ++m_syncSignalsReceived;
    if (m_fusionProcessor != nullptr) {
        m_fusionProcessor->addSyncSignal(trigger);
    }
}

void MainWidget::onStatisticInfo(tavrion::TrStatisticInfo info)
{
    // Formatted here, handed over by value: only the GUI thread touches the status texts.
    const LiveStatusText text = LiveStatusText::from(info);
    // Folds bursts together: only the first status after the GUI took the last one posts a call.
    // Three statuses arriving before it runs post once, and the third is shown.
    bool posted = false;
    {
        std::lock_guard lock(m_statusMutex);
        posted = m_pendingStatus.has_value();
        m_pendingStatus = text;
    }
    if (!posted) {
        // Invoked by name, so showNewestStatusLine must be a slot or invokable.
        QMetaObject::invokeMethod(this, "showNewestStatusLine", Qt::QueuedConnection);
    }
}

void MainWidget::showNewestStatusLine()
{
    assertGuiThread("MainWidget::showNewestStatusLine");
    std::optional<LiveStatusText> newest;
    {
        std::lock_guard lock(m_statusMutex);
        // The swap leaves the slot empty, so the next status posts a call again.
        newest.swap(m_pendingStatus);
    }
    if (!newest) {
        return;
    }
    const LiveStatusText& text = *newest;
    m_bandwidthText = text.bandwidth;
    m_eventRateText = text.eventRate;
    ui->lb_status_bar->setText(m_bandwidthText + m_eventRateText);
}

void MainWidget::stopCurrentSource()
{
    endHandRecording(false);
    // An event stream that ended on a lost connection still has a poll thread to join.
    const bool eventStreamLeft = m_mode == ModeEventCamera && (m_streaming.load() || m_pollThread.joinable());
    const bool fusionStreamLeft = m_mode == ModeFusionCamera && m_streaming.load();
    if (eventStreamLeft || fusionStreamLeft) {
        on_pb_play_clicked(false);
    } else if (ui->pb_play->isChecked()) {
        // A checked pb_play with nothing streaming is unchecked through click, which pauses a
        // playing recording.
        ui->pb_play->click();
    }
}

void MainWidget::on_pb_play_clicked(bool checked)
{
    assertGuiThread("MainWidget::on_pb_play_clicked");
    // Recordings (and nothing open) follow pb_play's toggled.
    if (m_mode == ModeEventCamera) {
        if (!m_dvsCamera || !m_dvsCamera->isConnected()) {
            qDebug() << "Please connect camera first.";
            // A poll thread that ended on a lost connection is still to be joined.
            if (m_streaming.load() || m_pollThread.joinable()) {
                stopEventStream();
            }
            // setChecked does not emit clicked, so this does not come back here.
            ui->pb_play->setChecked(false);
            return;
        }
        if (!checked) {
            stopEventStream();
        } else if (!m_streaming.load()) {
            startEventStream();
        }
        // Checked while streaming (Space unchecked the button): the stream runs on.
    } else if (m_mode == ModeFusionCamera) {
        if (!m_fusionCamera || !m_fusionCamera->isConnected()) {
            qDebug() << "Please connect camera first.";
            ui->pb_play->setChecked(false);
            return;
        }
        if (checked && !m_streaming.load()) {
            startFusionStream();
        } else if (!checked && m_streaming.load()) {
            stopFusionStream(false);
        }
    }
}

void MainWidget::startEventStream()
{
    // A poll thread that ended on a lost connection is joined before a new one starts.
    if (m_pollThread.joinable()) {
        m_pollThread.join();
    }
    const int result = guardedCameraCall("Camera start", [this] { return m_dvsCamera->start(); }, -1);
    if (result != 0) {
        qDebug() << "Please check the camera connection.";
        ui->pb_play->setChecked(false);
        return;
    }
    // The batch time held in the window is applied at every start.
    m_dvsCamera->setBatchEventsTime(m_batchEventsTime);
    // The flag is set before the thread starts, so its loop runs at least once.
    m_streaming = true;
    // The thread holds its own handle to the camera, which stays alive while it polls even if
    // m_dvsCamera is reset.
    m_pollThread = std::thread([this, camera = m_dvsCamera] { pollCameraEvents(camera); });
    ui->pb_play->setChecked(true);
}

void MainWidget::stopEventStream()
{
    // Cleared first, so the loop ends once the stop releases getNextBatch.
    m_streaming = false;
    // The stop releases a poll thread waiting for its next batch.
    if (m_dvsCamera) {
        guardedCameraCall("Camera stop", [this] { return m_dvsCamera->stop(); }, -1);
    }
    if (m_pollThread.joinable()) {
        m_pollThread.join();
    }
    ui->pb_play->setChecked(false);
    qDebug() << "stop camera.";
}

void MainWidget::startFusionStream()
{
    // Set before the start call and cleared again if the start fails.
    m_streaming = true;
    const int result = guardedCameraCall("Fusion camera start", [this] { return m_fusionCamera->start(tavrion::STREAM_FUSION); }, -1);
    if (result != 0) {
        m_streaming = false;
        qDebug() << "Please check the camera connection.";
        ui->pb_play->setChecked(false);
        return;
    }
    ui->pb_play->setChecked(true);
    qDebug() << "Fusion camera start";
    // Watched only after a successful start; checkFusionConnection stops the watch itself when it
    // no longer applies.
    m_connectionWatch->start();
}

void MainWidget::stopFusionStream(bool atExit)
{
    // stop(2) ends the camera's recordings: a recording by hand ends through the record path first.
    endHandRecording(atExit);
    m_connectionWatch->stop();
    guardedCameraCall("Fusion camera stop", [this] { return m_fusionCamera->stop(tavrion::STREAM_FUSION); }, -1);
    // Cleared only after the stop call returns.
    m_streaming = false;
    ui->pb_play->setChecked(false);
    qDebug() << "Fusion camera stop.";
    if (m_fusionProcessor != nullptr) {
        m_fusionProcessor->clear();
    }
}

void MainWidget::pollCameraEvents(std::shared_ptr<tavrion::DvsCamera> camera)
{
    bool lost = false;
    // Runs until the flag is cleared by a stop, by shutdown or by the connection check below.
    while (m_streaming.load()) {
        const auto t0 = std::chrono::steady_clock::now();
        // m_eventBatch is reused from batch to batch and touched by this thread alone.
        const bool got = guardedCameraCall("Next batch", [&] { return camera->getNextBatch(m_eventBatch); }, false);
        if (got && !m_eventBatch.empty()) {
            // One request at a time: batches counted meanwhile join the picture it asks for. Taken
            // before the batch is counted, so a request always finds events the last picture left.
            const bool requested = m_eventsToShowPending.exchange(true);
            m_eventProcessor->addEvents(m_eventBatch.data(), m_eventBatch.data() + m_eventBatch.size());
            if (!requested) {
                emit triggerEventsToShow();
            }
        }
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
        // Paces the loop: at a poll rate of 100 a round lasts 10 000 µs, so a round that took 3
        // 000 µs sleeps for 7 000.
        const int64_t wait = 1000000 / m_pollRate - elapsed;
        // No sleep once a stop is under way.
        if (wait > 0 && m_streaming.load()) {
            std::this_thread::sleep_for(std::chrono::microseconds(wait));
        }
        if (!camera->isConnected()) {
            qDebug() << "Camera connection lost.";
            // The thread stays joinable after this; stopEventStream or the next start joins it.
            m_streaming = false;
            lost = true;
        }
    }
    if (lost) {
        // The loss is told on the GUI thread once the loop has ended.
        QMetaObject::invokeMethod(this, QueuedCall([this] { onConnectionLost(); }), Qt::QueuedConnection);
    }
}

void MainWidget::checkFusionConnection()
{
    assertGuiThread("MainWidget::checkFusionConnection");
    // Stops itself once there is no longer a combined camera streaming to watch.
    if (m_mode != ModeFusionCamera || !m_streaming.load() || !m_fusionCamera) {
        m_connectionWatch->stop();
        return;
    }
    if (m_fusionCamera->isConnected()) {
        return;
    }
    qDebug() << "Camera connection lost.";
    m_connectionWatch->stop();
    m_streaming = false;
    onConnectionLost();
}

void MainWidget::onConnectionLost()
{
    assertGuiThread("MainWidget::onConnectionLost");
    // pb_play stays checked: the next click stops cleanly.
    emit signalShowLeftBottomTips(tr("Camera connection lost."), TrMessageError, QString());
    // The recording by hand ends and its outcome is told; pb_play is left alone.
    endHandRecording(false);
}

void MainWidget::endHandRecording(bool atExit)
{
    if (!m_recording.load()) {
        return;
    }
    // At exit the outcome is not told; otherwise it is.
    stopHandRecording(!atExit);
    syncRecordingClock();
}

void MainWidget::shutDownLive()
{
    // A stream runs by the flag (Space may have unchecked pb_play while it ran).
    endHandRecording(true);
    // A combined camera is stopped through stopFusionStream; any other stream left over is stopped
    // and joined here.
    if (m_mode == ModeFusionCamera && m_streaming.load() && m_fusionCamera) {
        stopFusionStream(true);
    } else if (m_streaming.load() || m_pollThread.joinable()) {
        m_streaming = false;
        if (m_dvsCamera) {
            guardedCameraCall("Camera stop", [this] { return m_dvsCamera->stop(); }, -1);
        }
        if (m_pollThread.joinable()) {
            m_pollThread.join();
        }
    }
    m_streaming = false;
    m_recording = false;
    m_connectionWatch->stop();
    // Nothing the cameras' threads call may outlive this point.
    m_statisticsGate->close();
    if (m_dvsCamera) {
        // Cleared after the gate is closed; callbacks already in flight find the gate shut.
        m_dvsCamera->setStatisticInfoCallback({});
    }
    if (m_fusionCamera) {
        m_fusionCamera->setStatisticInfoCallback({});
    }
    removeFusionCallbacks();
    // Destroyed only while the camera still answers.
    if (m_fusionCamera && m_fusionCamera->isConnected()) {
        guardedCameraCall("Fusion camera destroy", [this] { return m_fusionCamera->destroy(); }, -1);
    }
}

// --- fused view -----------------------------------------------------------------------------------
//
// The fused-view processor shows the combined camera live and plays fusion recordings; the APS
// panel holds the combined camera's frame-sensor tool and the manual calibration. The processor's
// signals reach widgets only through the queued (or auto, hence queued) connections of wireUp.

void MainWidget::setUpFusionView()
{
    // No parent; the destructor deletes it after the live callbacks that feed it have been
    // removed.
    m_fusionProcessor = new TrFusionCameraDataProcessor(nullptr);
}

void MainWidget::setApsToolsUI()
{
    assertGuiThread("MainWidget::setApsToolsUI");
    if (m_mode == ModeFusionCamera && m_fusionCamera) {
        m_apsSettingUI->setCamera(m_fusionCamera);
    }
    // An event camera opened after the combined camera keeps the latter's panel rebuilt.
    if (m_fusionCamera) {
        // The combined camera's frame tool, together with the manual-calibration box, is rebuilt
        // whenever such a camera is held.
        m_apsSettingUI->setApsToolUI(m_fusionCamera->getTool(tavrion::ToolType::ApsCtrl));
        m_apsSettingUI->addManualCalibrationBox();
    }
}

void MainWidget::takeFusionCalibration(const std::shared_ptr<tavrion::FusionCamera>& camera)
{
    if (m_fusionProcessor == nullptr) {
        return;
    }
    tavrion::CalibratorParameters calibration;
    const bool read = guardedCameraCall("readCalibrationParam", [&] { return camera->readCalibrationParam(calibration); },
                                        false);
    // Marked as read only when the camera gave a calibration and the processor took it.
    if (read && m_fusionProcessor->loadCalibrationParam(calibration)) {
        m_fusionCalibrationRead = true;
        return;
    }
    // The calibration held so far belongs to another camera (or a recording): not this one's.
    m_fusionProcessor->resetCalibration();
    qWarning() << "Calibration of the combined camera not read; the default calibration is used.";
    emit signalShowLeftBottomTips(tr("The camera's calibration could not be read; the default calibration is used."),
                                  TrMessageWarning, QString());
}

void MainWidget::applyManualCalibration()
{
    assertGuiThread("MainWidget::applyManualCalibration");
    // Without a camera the processor tells that nothing was written.
    if (m_fusionCamera && !m_fusionCalibrationRead.load()) {
        emit signalShowLeftBottomTips(tr("The calibration of this camera could not be read, so none is written to it."),
                                      TrMessageError, QString());
        // The panel is told about the refusal before it resets its rows; the signal is connected
        // direct for this reason.
        m_apsSettingUI->refuseApply();
        return;
    }
    // With no camera held, the processor itself reports that nothing was written.
    m_fusionProcessor->slotApplyOffset();
}

void MainWidget::onFusionPlayFinished()
{
    assertGuiThread("MainWidget::onFusionPlayFinished");
    // Stops both players through pb_play's toggled.
    ui->pb_play->setChecked(false);
}

// --- recording ------------------------------------------------------------------------------------
//
// Recordings by hand (the record button and its clock) and on trigger edges (the trigger recorder,
// armed by initDvsCameraSettings). The rules live in HandRecording, RecordingClock,
// RecordingFileName and TriggerRule; this part only connects them to the window. The recording
// flag is set while a recording by hand runs; exactly then a clock thread exists.

void MainWidget::setUpRecording()
{
    // No parent; shutDownRecording deletes it after disarming the trigger.
    m_fileRecorder = new TrFileRecorder(nullptr);
    m_saveWait = new QTimer(this);
    // The interval for polling a pending save, both for the save after a recording by hand and
    // during the timed-save wait.
    m_saveWait->setInterval(kSaveWaitMs);
}

void MainWidget::shutDownRecording()
{
    m_saveWait->stop();
    m_recording = false;
    // m_recording is cleared first, as syncRecordingClock also does before a join.
    m_recordingClock.join();
    // Disarmed before the recorder goes, so no trigger edge emits signalRecByTime toward it.
    disarmTrigger();
    // Its worker ends and stops only what it started.
    delete m_fileRecorder;
    m_fileRecorder = nullptr;
}

bool MainWidget::awaitTimedRecordingSave()
{
    if (endTimedSaveWait()) {
        return false; // the first close goes on and closes the window
    }
    // Edges may still arrive, and requests they queued may still be delivered during the wait:
    // neither starts a recording now.
    disarmTrigger();
    // Without a timed recording running, the close goes on at once.
    m_fileRecorder->refuseNewRecordings();
    if (!m_fileRecorder->isRecording()) {
        return true;
    }
    // Ended early, as at any end of the program; its worker stops the camera and waits for the save.
    m_fileRecorder->stopRecording();
    // Not modal: the title bar's close must still reach the window. The menus and the body are
    // off meanwhile, and keys do nothing but Esc.
    ui->frame_menu_button->setEnabled(false);
    // The waiting window sits in the image area; the disabled frames keep clicks away while the
    // loop runs.
    ui->frame_down->setEnabled(false);
    WaitingWin waiting(ui->widget_show_image);
    QEventLoop loop;
    // Marks the wait for keyPressEvent, eventFilter and the title bar's close, which end it
    // through endTimedSaveWait.
    m_timedSaveWait = &loop;
    // Esc in the waiting window rejects it, which ends the wait as well.
    connect(&waiting, &QDialog::rejected, &loop, [this] { endTimedSaveWait(); });
    QTimer check;
    check.setInterval(kSaveWaitMs);
    // Ends with the end of the save told (isRecording covers that), or by the operator.
    connect(&check, &QTimer::timeout, &loop, [this, &loop] {
        if (!m_fileRecorder->isRecording()) {
            loop.quit();
        }
    });
    check.start();
    waiting.show();
    // A nested event loop: the window keeps painting and taking the title bar's close while it
    // waits.
    loop.exec();
    m_timedSaveWait = nullptr;
    check.stop();
    ui->frame_menu_button->setEnabled(true);
    ui->frame_down->setEnabled(true);
    // Still recording means the operator ended the wait before the save was done.
    if (m_fileRecorder->isRecording()) {
        // The camera finishes the file and keeps it; the log names it on the way out. Not joined
        // here: a direct recording's stop may still be writing its queue out, and the window goes
        // first (the destructor joins).
        m_fileRecorder->beginShutdown();
    }
    // True either way: the window closes once the wait ends.
    return true;
}

bool MainWidget::endTimedSaveWait()
{
    if (m_timedSaveWait == nullptr) {
        return false;
    }
    // Quitting the nested loop returns from loop.exec in awaitTimedRecordingSave.
    m_timedSaveWait->quit();
    return true;
}

void MainWidget::on_pb_record_clicked()
{
    assertGuiThread("MainWidget::on_pb_record_clicked");
    // Only live modes record by hand; otherwise only the clock is synchronised.
    if (m_mode == ModeEventCamera || m_mode == ModeFusionCamera) {
        // A failing connection query counts as not connected.
        const bool connected =
            m_mode == ModeEventCamera
                ? m_dvsCamera && guardedCameraCall("isConnected", [this] { return m_dvsCamera->isConnected(); }, false)
                : m_fusionCamera &&
                      guardedCameraCall("isConnected", [this] { return m_fusionCamera->isConnected(); }, false);
        if (!connected) {
            qDebug() << "Please connect camera first.";
            ui->pb_record->setChecked(false);
            // The camera went while it recorded, before the clock found it gone.
            onHandRecordingCameraLost();
            return;
        }
        if (m_recording.load()) {
            // The same button stops a running recording and starts a new one.
            stopHandRecording(true);
        } else {
            startHandRecording();
        }
    }
    // Starts the clock thread when a recording began, or joins it when one ended.
    syncRecordingClock();
}

void MainWidget::startHandRecording()
{
    // The combined camera records what it streams, and the play button's stop ends its recording:
    // stopped, it would write a set without a frame.
    if (m_mode == ModeFusionCamera && !m_streaming.load()) {
        qDebug() << "Start the camera with the play button before recording.";
        emit signalShowLeftBottomTips(tr("Start the camera with the play button before recording."), TrMessageWarning,
                                      QString());
        ui->pb_record->setChecked(false);
        return;
    }
    // The timed recording's stop would end this one as well.
    if (m_fileRecorder->isRecording()) {
        qDebug() << "Currently being recorded.";
        emit signalShowLeftBottomTips(tr("Currently being recorded."), TrMessageWarning, QString());
        ui->pb_record->setChecked(false);
        return;
    }
    // Read at the start; it is kept in m_handRecordingFolder so the tips of this recording name
    // it.
    const QString folder = m_appConfig->outputRawFilePath;
    // The camera refuses to start while it still writes the last one; that one is still to be told,
    // and its losses are still being counted.
    if (m_handRecording.savePending()) {
        qDebug() << "The last recording is still being saved.";
        emit signalShowLeftBottomTips(tr("The last recording is still being saved."), TrMessageWarning, QString());
        ui->pb_record->setChecked(false);
        return;
    }
    qDebug() << "start recording...";
    const QDateTime now = QDateTime::currentDateTime();
    HandRecording::CameraCall start;
    RecordingWatch watch;
    HandRecording::Presence connected;
    if (m_mode == ModeEventCamera) {
        std::shared_ptr<tavrion::DvsCamera> camera = m_dvsCamera;
        const std::string path =
            RecordingFileName::eventCameraPath(folder, camera->getDescription().serial, now).toLocal8Bit().toStdString();
        // The calls hold their own handle to the camera, so they stay valid even if the window's
        // handle is reset meanwhile.
        start = [camera, path] { return camera->startRecording(path); };
        // Kept for stopHandRecording, which must stop through the same camera.
        m_handRecordingStop = [camera] { return camera->stopRecording(); };
        watch = RecordingWatch(RecordingWatch::sourceOf(camera));
        connected = [camera] { return camera->isConnected(); };
    } else {
        std::shared_ptr<tavrion::FusionCamera> camera = m_fusionCamera;
        const std::string dir = folder.toLocal8Bit().toStdString();
        const std::string name =
            RecordingFileName::fusionCameraName(folder, camera->getDescription().serial, now).toLocal8Bit().toStdString();
        start = [camera, dir, name] { return camera->startRecording(dir, name, tavrion::STREAM_FUSION); };
        m_handRecordingStop = [camera] { return camera->stopRecording(tavrion::STREAM_FUSION); };
        watch = RecordingWatch(RecordingWatch::sourceOf(camera));
        connected = [camera] { return camera->isConnected(); };
    }
    // Any outcome other than Started is a failure: the stored stop is dropped and the folder is
    // named in the tip.
    if (m_handRecording.start(start, std::move(watch), std::move(connected)) != HandRecording::Outcome::Started) {
        m_handRecordingStop = {};
        emit signalShowLeftBottomTips(tr("Failed to start recording."), TrMessageError, folder);
        ui->pb_record->setChecked(false);
        return;
    }
    m_handRecordingFolder = folder;
    // Set only after a successful start; on_pb_record_clicked then starts the clock thread.
    m_recording = true;
    ui->pb_record->setChecked(true);
}

void MainWidget::stopHandRecording(bool tell)
{
    qDebug() << "stop recording";
    // Cleared first; from here onTriggerInRecord may start a timed recording again.
    m_recording = false;
    ui->pb_record->setChecked(false);
    // Stops through the call stored at start, then drops it.
    const HandRecording::Outcome outcome = m_handRecording.stop(m_handRecordingStop);
    m_handRecordingStop = {};
    if (tell) {
        tellHandRecordingOutcome(outcome);
    }
}

void MainWidget::tellHandRecordingOutcome(HandRecording::Outcome outcome)
{
    switch (outcome) {
    case HandRecording::Outcome::Saving:
        // An empty text shows the saving text while the save is pending; the timer then polls for
        // the outcome.
        showRecordingClock(QString());
        m_saveWait->start();
        break;
    case HandRecording::Outcome::Saved:
        emit signalShowLeftBottomTips(tr("Save file success!"), TrMessageSuccess, m_handRecordingFolder);
        break;
    case HandRecording::Outcome::SaveFailed:
        emit signalShowLeftBottomTips(tr("Failed to save recording."), TrMessageError, m_handRecordingFolder);
        break;
    // Other outcomes earn no tip.
    default:
        break;
    }
}

void MainWidget::pollHandRecordingSave()
{
    assertGuiThread("MainWidget::pollHandRecordingSave");
    const HandRecording::Outcome outcome = m_handRecording.pollSave();
    // Polling goes on while the save is still under way.
    if (outcome != HandRecording::Outcome::Saving) {
        m_saveWait->stop();
        // No recording runs while a save is pending: the label is the save's until now.
        showRecordingClock(QString());
        tellHandRecordingOutcome(outcome);
    }
}

void MainWidget::onHandRecordingDiskFailure()
{
    assertGuiThread("MainWidget::onHandRecordingDiskFailure");
    // The recording may already have stopped between the post and this call.
    if (m_recording.load()) {
        stopHandRecording(true);
        syncRecordingClock();
    }
}

void MainWidget::onHandRecordingCameraLost()
{
    assertGuiThread("MainWidget::onHandRecordingCameraLost");
    // A running live stream watches its camera and tells the loss itself (and ends the recording
    // then); a stopped one watches nothing.
    const bool streamWatches = m_mode == ModeEventCamera ? m_pollThread.joinable()
                                                         : m_mode == ModeFusionCamera && m_connectionWatch->isActive();
    if (!m_recording.load() || streamWatches) {
        return;
    }
    qDebug() << "Camera connection lost.";
    onConnectionLost();
}

void MainWidget::syncRecordingClock()
{
    // Keeps one clock thread exactly while m_recording is set.
    if (m_recording.load() && !m_recordingClock.exists()) {
        m_recordingClock.start([this] { recordingTimeLoop(); });
    } else if (!m_recording.load() && m_recordingClock.exists()) {
        m_recordingClock.join();
    }
}

void MainWidget::recordingTimeLoop()
{
    // Runs on the clock thread; each update and each reported condition reaches the GUI thread as
    // a queued call.
    m_recordingClock.run(
        [this](const QString& text) {
            QMetaObject::invokeMethod(this, QueuedCall([this, text] { showRecordingClock(text); }),
                                      Qt::QueuedConnection);
        },
        [this] {
            if (m_handRecording.takeDiskFailure()) {
                QMetaObject::invokeMethod(this, QueuedCall([this] { onHandRecordingDiskFailure(); }), Qt::QueuedConnection);
            }
            if (m_handRecording.takeCameraLoss()) {
                QMetaObject::invokeMethod(this, QueuedCall([this] { onHandRecordingCameraLost(); }), Qt::QueuedConnection);
            }
        });
}

void MainWidget::initDvsCameraSettings()
{
    // Only a lone event camera is armed; any other mode leaves the trigger as it is.
    const std::shared_ptr<tavrion::DvsCamera> camera = m_mode == ModeEventCamera ? m_dvsCamera : nullptr;
    if (!camera) {
        return;
    }
    const AppConfigValues settings = AppConfig::instance()->snapshot();
    // Disarmed before re-arming, so at most one trigger callback is registered at a time.
    disarmTrigger();
    {
        std::lock_guard lock(m_triggerMutex);
        // Under the lock, because onTriggerInRecord reads the serial on the camera's callback
        // thread.
        m_triggerSerial = tavrion::serialForFileName(camera->getDescription().serial);
    }
    m_fileRecorder->setCamera(camera);
    // The cache is set to 0 first, so with trigger recording off the camera keeps no cache.
    guardedCameraCall("setFileCacheTime", [&] { camera->setFileCacheTime(0, "."); return 0; }, -1);
    if (!settings.triggerInRecEnable) {
        return;
    }
    const std::string cacheDir = settings.appDataPath.toLocal8Bit().toStdString();
    // The cache length is derived from the before-trigger seconds.
    const uint16_t seconds = TriggerRule::cacheSeconds(settings.beforeTriggerInSaveTime);
    guardedCameraCall("setFileCacheTime", [&] { camera->setFileCacheTime(seconds, cacheDir); return 0; }, -1);
    const uint32_t id = guardedCameraCall(
        "addTriggerInCallback",
        [&] { return camera->addTriggerInCallback([this](tavrion::EventTriggerIn t) { onTriggerInRecord(t); }); },
        kNoTriggerCallback);
    std::lock_guard lock(m_triggerMutex);
    m_triggerArming = {camera, id};
}

void MainWidget::disarmTrigger()
{
    TriggerArming armed;
    {
        std::lock_guard lock(m_triggerMutex);
        // The exchange leaves the member empty, so a second call removes nothing.
        armed = std::exchange(m_triggerArming, TriggerArming{});
    }
    // Outside the lock: the removal waits for a callback in flight, which takes the lock.
    if (armed.id != kNoTriggerCallback) {
        // Skipped once the camera is gone.
        if (const std::shared_ptr<tavrion::DvsCamera> camera = armed.camera.lock()) {
            guardedCameraCall("removeTriggerInCallback", [&] { return camera->removeTriggerInCallback(armed.id); }, false);
        }
    }
}

void MainWidget::onTriggerInRecord(tavrion::EventTriggerIn trigger)
{
    // A recording by hand holds these edges already; a timed one would end it.
    if (m_recording.load()) {
        return;
    }
    // Runs on the camera's callback thread and reads a fresh settings snapshot for each edge.
    const AppConfigValues settings = AppConfig::instance()->snapshot();
    // Only edges of the configured type start a recording.
    if (!TriggerRule::starts(settings.triggerInEdgeType, trigger.polarity)) {
        return;
    }
    std::string serial;
    {
        std::lock_guard lock(m_triggerMutex);
        serial = m_triggerSerial;
    }
    // The recorder receives the after-trigger seconds and a path named like a recording by hand.
    emit signalRecByTime(settings.afterTriggerInSaveTime,
                         RecordingFileName::eventCameraPath(settings.outputRawFilePath, serial,
                                                            QDateTime::currentDateTime()));
}
