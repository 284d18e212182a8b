#pragma once

#include "LiveStatusText.h"
#include "TrMessageType.h"
// --- recording ---
#include "HandRecording.h"
#include "RecordingClock.h"

#include <tavrion/DvsCamera.h>
#include <tavrion/DvsCameraManager.h>
#include <tavrion/FusionCamera.h>

#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class AppConfig;
class CallbackGate;
class LabelElider;
class QEventLoop;
class QTimer;
class TrFusionCameraDataProcessor;
class QAction;
class QMenu;
class QPushButton;
class SidebarApsSettingUI;
class SidebarCameraSettingUI;
class SidebarDvsSettingUI;
class TrEventProcessor;
class TrFileRecorder;
class TrThreeHandleSlider;
class TrWindowAgent;
class WaitingWin;
class Ui_Widget;

Q_DECLARE_METATYPE(tavrion::STREAM_TYPE)

// The viewer's only main window: frameless, with its own title bar and menus, the picture area,
// the play bar with its timeline, the side bar and the status line of its form. It is the one
// place where the viewer's parts are wired together (wireUp). GUI thread only.
//
// Sections added by other parts of the viewer carry a comment header of their own.
class MainWidget : public QWidget {
    Q_OBJECT
public:
    // The source shown; the window is always in exactly one.
    enum Mode : int32_t { ModeNone = 0, ModeEventCamera = 1, ModeFusionCamera = 2, ModeRawFile = 3, ModeFusionFile = 4 };

    explicit MainWidget(QWidget* parent = nullptr);
    ~MainWidget() override;

    // The settings singleton the window works with.
    AppConfig* settings() const { return m_appConfig; }

    // The title bar's look for a maximised window (square top corners) or a normal one.
    static QString titleBarStyleSheet(bool maximised);
    // The look of pb_viewer_type for a viewer type (0 events, 1 frames, 2 fused).
    static QString viewerTypeStyleSheet(int type);

    // The replace question for an export or cut target. True when `outputPath` does not exist, or
    // when the operator answered "Replace" to the question asked with `parent` as the box's
    // parent; false after "Cancel". Every writer of an export or cut target asks through this one
    // function (the window with itself as parent, the dialogs' accept check with the dialog).
    static bool confirmReplace(const QString& outputPath, QWidget* parent);

    // Minutes (at least two digits, not wrapped into hours), seconds and microseconds:
    // "MM:SS:uuuuuu".
    static QString formatMinSecMicros(uint64_t us);
    // The folder a toast offers for a path; empty when nothing of it exists.
    static QString resolveExistingDir(const QString& path);

    // Read-outs for tests and the screenshot tool.
    int32_t mode() const { return m_mode; }
    int viewerType() const { return m_viewerType; }
    TrEventProcessor* eventProcessor() const { return m_eventProcessor; }
    TrThreeHandleSlider* timeSlider() const { return m_timeSlider; }
    QMenu* fileMenu() const { return m_fileMenu; }
    QMenu* deviceMenu() const { return m_deviceMenu; }
    QMenu* settingMenu() const { return m_settingMenu; }
    QMenu* toolsMenu() const { return m_toolsMenu; }
    QMenu* helpMenu() const { return m_helpMenu; }
    QMenu* viewerSettingMenu() const { return m_viewerSettingMenu; }
    QAction* saveAsAction() const { return m_saveAsAction; }
    QAction* cutRecordingAction() const { return m_cutRecordingAction; }
    QAction* startEndPointAction() const { return m_startEndPointAction; }
    QWidget* displayPanel() const { return m_displayPanel; }
    QWidget* apsPanel() const { return m_apsPanel; }
    QWidget* dvsPanel() const { return m_dvsPanel; }

    // --- settings panels ---
    SidebarCameraSettingUI* cameraSettingPanel() const { return m_cameraSettingUI; }
    SidebarDvsSettingUI* dvsSettingPanel() const { return m_dvsSettingUI; }
    // Hands the open camera's tools to the DVS panel: in mode 1 the event camera (with the camera
    // itself), in mode 2 the combined camera's event-sensor tools (the panel holds no camera then);
    // otherwise every box goes. While a camera is held the slow rate is disabled.
    void setCameraToolsUI();
    // The live batch window (µs): kept for the next start and applied to a held event camera at once.
    void applyBatchEventsTime(uint64_t time_us);
    uint64_t batchEventsTime() const { return m_batchEventsTime; }

    // --- live cameras ---
    // Read-outs of the live road for tests, benchmarks and the screenshot tool (GUI thread).
    bool isStreaming() const { return m_streaming.load(); }
    std::shared_ptr<tavrion::DvsCamera> eventCamera() const { return m_dvsCamera; }
    std::shared_ptr<tavrion::FusionCamera> fusionCamera() const { return m_fusionCamera; }
    const std::string& firmwareText() const { return m_firmwareText; }
    bool pollThreadJoinable() const { return m_pollThread.joinable(); }
    bool connectionWatchActive() const;
    // What the combined camera's three data callbacks have received since construction.
    struct FusionCallbackCounts {
        uint64_t frames = 0;
        uint64_t eventRanges = 0;
        uint64_t syncSignals = 0;
    };
    FusionCallbackCounts fusionCallbackCounts() const;
    // While the combined camera streams, its connection is checked this often on the GUI thread.
    static constexpr int kConnectionWatchMs = 1000;
    // The cameras' statistics callback, from any thread: the status line is formatted here and
    // handed to the GUI thread by value.
    void onStatisticInfo(tavrion::TrStatisticInfo info);

    // --- fused view ---
    SidebarApsSettingUI* apsSettingPanel() const { return m_apsSettingUI; }
    TrFusionCameraDataProcessor* fusionProcessor() const { return m_fusionProcessor; }

    // --- recording ---
    TrFileRecorder* fileRecorder() const { return m_fileRecorder; }
    bool isRecordingByHand() const { return m_recording.load(); }
    bool recordingClockRuns() const { return m_recordingClock.exists(); }
    // How often the end of a cached recording's save is looked for (GUI timer).
    static constexpr int kSaveWaitMs = 100;
    // Id of no trigger callback.
    static constexpr uint32_t kNoTriggerCallback = 0xFFFFFFFF;

public slots:
    // Applies the trigger-recording settings to the open event camera: the trigger recorder gets
    // the camera, the pre-trigger cache is set and the trigger callback armed. Runs on the GUI
    // thread or on the open task's thread while the GUI thread waits; reads the settings snapshot.
    void initDvsCameraSettings();
    // Showing it from the program centres it on the primary screen first.
    void setVisible(bool visible) override;

private slots:
    void on_pb_record_clicked();

signals:
    void triggerEventsToShow();
    void resetShowCameraFormTitle(bool);
    void toShowCameraSerial(QString serial);
    void setShowCameraLiveUI(bool live);
    void signalSetViewerShowType(tavrion::STREAM_TYPE type);
    void signalShowLeftBottomTips(QString tips, TrMessageType type = TrMessageSuccess, QString file_path = QString());
    void signalOpenRawFile(QString path);
    void signalOpenFusionFile(QString path);
    void signalExportVideo(QString out_path, QString out_dir, uint64_t start_ts, uint64_t end_ts);
    void signalCutRawFile(QString out_path, QString out_dir, uint64_t start_ts, uint64_t end_ts);
    void signalRecByTime(uint32_t seconds, QString path);
    void signalImageReslotionChanged(int width, int height);

public slots:
    void openActionSlot(QAction* action);
    void slotStartEndPointEditable(bool editable);
    void setShowTitleInfo(bool);
    void showCameraSerial(QString serial);
    void showTimeStamp(uint64_t ts);
    void showLocalTime(QString text);
    void showCameraPlayingUI(bool live);
    void slotShowLeftBottomTips(QString tips, TrMessageType type = TrMessageSuccess, QString file_path = QString());
    void slotSetWaitWinStatus(bool show);
    void slotShowCameraInfo();
    void slotShowToolIPConfig();
    void getEventsToShow();

    // Files.
    void slotOpenRecording();
    void slotSaveAs();
    void slotCutRecording();

    // Camera menu entries; the live-camera part fills them.
    void slotOpenCamera();

private slots:
    // Connected by name.
    void on_pb_fold_setting_clicked(bool checked);
    void on_pb_fold_dvs_setting_clicked(bool checked);
    void on_pb_fold_aps_setting_clicked(bool checked);
    void on_pb_fold_general_setting_clicked();
    void on_pb_viewer_type_clicked();
    void on_pb_viewer_setting_clicked(bool checked);
    void on_pb_play_clicked(bool checked);
    void on_pb_win_min_clicked();
    void on_pb_win_max_clicked();
    void on_pb_win_close_clicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Construction, in order.
    void setUpForm();
    void setUpWindowAgent();
    void setUpMenuTextsAndProcessors();
    void setUpTimeline();
    void setUpWaitingWindow();
    void setUpLayoutAndLook();
    void keepRoomForRecordingClock();
    // What the clock's label shows while the last recording by hand is still being saved.
    static QString savingText();
    // GUI thread: the clock's text, or the save's text once the clock is emptied while a save is pending.
    void showRecordingClock(const QString& text);
    void setUpPlayBarTips();
    void setUpViewerSettingMenu();
    void setUpMenus();
    void setUpSidePanels();
    void setUpLiveCameras();
    void wireUp();
    void setUpSettings();

    QMenu* makeMenu(QPushButton* button, QWidget* parent, bool separatorMargins);
    void showSidePanel(QWidget* panel, QPushButton* button, bool checked);
    void showTriggerMarkers(const std::vector<std::pair<uint64_t, uint8_t>>& triggers);
    // Export or cut of the slider's range into `folder` (mode 3 only).
    void dispatchRangeTask(bool exportVideo);
    void applyTitleBarLook();
    void placeOnPrimaryScreen();
    void centreWaitingWindow();

    // --- live cameras ---
    // Runs on the worker thread while the GUI thread waits in the waiting window: opens the chosen
    // camera for `mode`, registers its callbacks and asks the GUI thread to start the stream.
    // Meanwhile the GUI thread touches neither camera handle (the connection watch is stopped).
    void openCameraTask(const std::string& serial, int32_t mode);
    void openEventCameraTask(const std::string& serial);
    void openFusionCameraTask(const std::string& serial);
    // After either open: the play bar goes live, the title shows the serial and the GUI thread is
    // asked to click pb_play (worker thread; all of it queued).
    void announceOpenedCamera(const std::string& serial);
    std::vector<tavrion::CameraDescription> discoverCameras();
    // Whether an Ethernet camera may be opened; false after its toast.
    bool ethernetAddressesUsable(const tavrion::CameraDescription& camera);
    // Ends the live stream of either camera (by the streaming flag, so also after Space unchecked
    // pb_play) or the playback of a recording, before the source changes.
    void stopCurrentSource();
    void startEventStream();
    void stopEventStream();
    void startFusionStream();
    void stopFusionStream(bool atExit);
    void pollCameraEvents(std::shared_ptr<tavrion::DvsCamera> camera);
    // Invoked by name: the posting thread makes no object that the GUI thread then uses.
    Q_INVOKABLE void showNewestStatusLine();
    void forwardApsFrame(tavrion::ApsFrame frame);
    void forwardEvents(tavrion::Event2D* begin, tavrion::Event2D* end);
    void forwardSyncSignal(tavrion::EventTriggerIn trigger);
    // Removes the combined camera's data callbacks from the camera they were registered on.
    void removeFusionCallbacks();
    void checkFusionConnection();
    // The combined camera went while streaming, or the poll thread ended on a lost connection.
    void onConnectionLost();
    // Destruction steps: streams stopped, threads joined, callbacks removed, combined camera destroyed.
    void shutDownLive();
    // Hook of the recording part: ends a recording by hand through the record path before the
    // source changes (another camera or recording, a lost camera, the window closing; no toast
    // when `atExit`). Does nothing while no recording by hand runs.
    void endHandRecording(bool atExit);

    // --- fused view ---
    // Construction step 4: the fused-view processor (no parent), deleted after shutDownLive().
    void setUpFusionView();
    // After a camera opened: the APS panel gets the combined camera in mode 2 and, while one is
    // held, its frame-sensor tool and the manual calibration box.
    void setApsToolsUI();
    // The end of a fusion recording unchecks pb_play.
    void onFusionPlayFinished();
    // Open task: the fused view takes the calibration read from `camera`, or, when none could be
    // read, goes back to the default calibration and the operator is told.
    void takeFusionCalibration(const std::shared_ptr<tavrion::FusionCamera>& camera);
    // "Apply" of the APS panel: refused for a held camera whose own calibration was not read.
    void applyManualCalibration();

    // --- recording ---
    // Construction: the trigger recorder (no parent, an empty camera) and the save-wait timer.
    void setUpRecording();
    // The body of the recording clock's thread.
    void recordingTimeLoop();
    // The trigger-input callback, on the driver's decoding thread: reads only the settings
    // snapshot and the serial copy, and asks the trigger recorder (queued) for a timed recording.
    void onTriggerInRecord(tavrion::EventTriggerIn trigger);
    void startHandRecording();
    // Flag cleared, pb_record unchecked, the camera's stop; the outcome told when `tell`.
    void stopHandRecording(bool tell);
    void tellHandRecordingOutcome(HandRecording::Outcome outcome);
    void pollHandRecordingSave();
    // The clock found the failed bytes grown (a full disk): the recording ends as failed.
    void onHandRecordingDiskFailure();
    // The clock (or a click) found the recording camera gone: unless a running live stream tells
    // it, the loss is told and the recording ends as at any loss of the camera.
    void onHandRecordingCameraLost();
    // A clock thread exactly while the flag is set.
    void syncRecordingClock();
    // Removes the trigger callback from the camera it was registered on.
    void disarmTrigger();
    // Destruction: save wait stopped, clock joined, trigger disarmed, the recorder deleted.
    void shutDownRecording();
    // At the close: no trigger edge starts a recording any more; a running timed recording is
    // ended and its save waited for behind the waiting window (the GUI thread keeps painting), so
    // its end is told once the file is written. Meanwhile only the title bar's buttons answer, and
    // the wait is the operator's to end: a second close or Esc leaves the save to the camera.
    bool awaitTimedRecordingSave();
    // Ends that wait, if it runs; true then.
    bool endTimedSaveWait();

    // --- dialogs ---
    void showGeneralSetting(QWidget* parent);
    // The export or cut dialog over the range; true with `out` and `folder` set to the operator's
    // target once it passed the check (the replace question included).
    bool askRangeTarget(bool exportVideo, QString& folder, const QString& name, uint64_t& start,
                        uint64_t& end, QString& out);

    // Menu texts, translated at construction; they identify the actions in openActionSlot.
    struct MenuTexts {
        QString openRecording, saveAs, cutRecording, quit;
        QString openCamera, cameraInfo;
        QString generalSetting, language;
        QString ipConfiguration;
        QString aboutUs;
        QString toggleStartEnd;
    };

    std::unique_ptr<Ui_Widget> ui;
    tavrion::DvsCameraManager m_cameraManager;
    std::shared_ptr<tavrion::DvsCamera> m_dvsCamera;
    std::shared_ptr<tavrion::FusionCamera> m_fusionCamera;
    QString m_openRecordingPath; // the raw recording an export or cut reads
    std::atomic<bool> m_streaming{false};
    std::atomic<bool> m_recording{false};
    int32_t m_mode = ModeNone;
    int m_viewerType = tavrion::STREAM_FUSION;
    MenuTexts m_texts;

    TrWindowAgent* m_windowAgent = nullptr;      // child of the window
    LabelElider* m_cameraSerialText = nullptr;  // child of label_show_camera_info
    TrThreeHandleSlider* m_timeSlider = nullptr; // child of the play bar
    WaitingWin* m_waitingWin = nullptr;          // child of the picture area
    TrEventProcessor* m_eventProcessor = nullptr; // no parent, deleted by the destructor
    QMenu* m_fileMenu = nullptr;
    QMenu* m_deviceMenu = nullptr;
    QMenu* m_settingMenu = nullptr; // no parent, deleted by the destructor
    QMenu* m_toolsMenu = nullptr;
    QMenu* m_helpMenu = nullptr; // no parent, deleted by the destructor
    QMenu* m_viewerSettingMenu = nullptr;
    QAction* m_saveAsAction = nullptr;
    QAction* m_cutRecordingAction = nullptr;
    QAction* m_startEndPointAction = nullptr;
    // Side panels, children of the side bar; the display, APS and DVS panels.
    QWidget* m_displayPanel = nullptr;
    QWidget* m_apsPanel = nullptr;
    QWidget* m_dvsPanel = nullptr;
    // --- settings panels ---
    SidebarCameraSettingUI* m_cameraSettingUI = nullptr; // the display panel (m_displayPanel)
    SidebarDvsSettingUI* m_dvsSettingUI = nullptr;       // the DVS panel (m_dvsPanel)
    uint64_t m_batchEventsTime = 33333;
    QString m_bandwidthText;
    QString m_eventRateText;
    bool m_loadProblemShown = false;
    AppConfig* m_appConfig = nullptr; // the settings singleton, not owned
    // --- live cameras ---
    // The fused-view processor the combined camera's callbacks feed; the fused-view part creates
    // it (no parent) and deletes it after shutDownLive(). Null: the callbacks only count.
    TrFusionCameraDataProcessor* m_fusionProcessor = nullptr;
    std::thread m_pollThread;          // joined before a start, at a stop and in the destructor
    uint16_t m_pollRate = 33;          // polls per second of the poll thread
    std::vector<tavrion::Event2D> m_eventBatch; // poll thread only
    std::atomic<bool> m_eventsToShowPending{false}; // a picture request is on its way to the GUI thread
    std::string m_firmwareText;
    // The combined camera's data callbacks, kept with the camera they were registered on.
    struct FusionCallbacks {
        std::shared_ptr<tavrion::FusionCamera> camera;
        uint32_t frames = 0;
        uint32_t events = 0;
        uint32_t sync = 0;
    } m_fusionCallbacks;
    std::atomic<uint64_t> m_framesReceived{0};
    std::atomic<uint64_t> m_eventRangesReceived{0};
    std::atomic<uint64_t> m_syncSignalsReceived{0};
    // Statistics callbacks are called outside the driver's lock: they pass this gate, closed first
    // at destruction.
    std::shared_ptr<CallbackGate> m_statisticsGate;
    QTimer* m_connectionWatch = nullptr; // child of the window
    // --- fused view ---
    SidebarApsSettingUI* m_apsSettingUI = nullptr; // the APS panel (m_apsPanel)
    // The fused view holds the calibration read from the held combined camera (set by the open task).
    std::atomic<bool> m_fusionCalibrationRead{false};
    // --- recording ---
    TrFileRecorder* m_fileRecorder = nullptr; // no parent, deleted by the destructor
    HandRecording m_handRecording;
    HandRecording::CameraCall m_handRecordingStop; // the stop of the camera that records by hand
    QString m_handRecordingFolder;
    RecordingClock m_recordingClock{m_recording};
    QTimer* m_saveWait = nullptr; // child of the window
    QEventLoop* m_timedSaveWait = nullptr; // while the close waits for a timed recording's save
    // What the trigger callback reads on the decoding thread, and the arming it belongs to.
    // The newest status line of the statistics callback, until the GUI thread shows it: a call is
    // posted only when none waits, so a fast reporter cannot flood the event queue, and the line
    // crosses threads under this lock rather than inside Qt's queue alone.
    std::mutex m_statusMutex;
    std::optional<LiveStatusText> m_pendingStatus;
    std::mutex m_triggerMutex;
    std::string m_triggerSerial; // the camera's serial made safe for a file name
    struct TriggerArming {
        std::weak_ptr<tavrion::DvsCamera> camera; // not kept alive by its arming
        uint32_t id = kNoTriggerCallback;
    } m_triggerArming;
};
