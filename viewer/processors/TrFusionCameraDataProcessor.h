#pragma once

#include "Calibrator.h"
#include "DvsApsFusionProccessor.h"
#include "EventCounters.h"
#include "FrameReadAhead.h"
#include "RecordedExposures.h"
#include "TrMessageType.h"

#include <tavrion/ApsFileReader.h>
#include <tavrion/ApsFrame.h>
#include <tavrion/CalibratorParameters.h>
#include <tavrion/DvsFileInfo.h>
#include <tavrion/DvsFileReader.h>
#include <tavrion/Event2D.h>
#include <tavrion/EventTriggerIn.h>
#include <tavrion/FusionCamera.h>

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Every picture of the combined camera: live pairs of frame and events, or a recording set
// (base + ".raw", ".mp4", optional ".json") loaded and played along a time base.
//
// Threads: the camera threads only count events and hand pairs over; the picture thread (for
// the instance's lifetime) warps, draws and emits live pictures. Recordings: the loader works on
// readers of its own and hands a loaded set to the GUI thread, which alone installs or drops the
// readers; the play thread is the only other user of them, and every GUI-thread file operation
// stops and joins it first. Each picture of a recording shows the frame whose exposure its events
// close, as live pictures do (RecordedExposures). A picture's events are read on a thread of their
// own while its frames are chosen, and waited for before the picture is made. After a step that
// moved on, the frame after the next one is read ahead: from then until that read is taken or
// cancelled the frame reader is the read-ahead's alone, and whichever of the two threads steps or
// seeks takes or cancels it before it touches the reader.
class TrFusionCameraDataProcessor : public QObject {
    Q_OBJECT
public:
    enum STREAM_TYPE { EVENTS = 0, FRAMES = 1, FUSED = 2 };
    using FrameReaderFactory = std::function<std::unique_ptr<tavrion::ApsFileReader>(const std::string& path)>;
    using EventReaderFactory = std::function<std::unique_ptr<tavrion::DvsFileReader>(const std::string& path)>;
    using ColourSource = std::function<EventCounters::Colours()>;
    using CameraPtr = std::shared_ptr<tavrion::FusionCamera>;

    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;
    static constexpr std::uint16_t kCountCap = 10;
    static constexpr int kPicturesInFlight = 2;

    explicit TrFusionCameraDataProcessor(QObject* parent = nullptr);
    ~TrFusionCameraDataProcessor() override;

    void setFrameReaderFactory(FrameReaderFactory factory);
    void setEventReaderFactory(EventReaderFactory factory);
    void setColourSource(ColourSource source);
    // Runs on the picture thread before each live picture is emitted (tests slow it down).
    void setPictureHook(std::function<void()> hook);

    void setCamera(CameraPtr camera);
    bool loadCalibrationParam(tavrion::CalibratorParameters& parameters);
    // The default calibration, offsets 0 (a camera whose own calibration could not be read).
    void resetCalibration();
    void addApsData(tavrion::ApsFrame frame);
    void addDvsData(const tavrion::Event2D* begin, const tavrion::Event2D* end);
    void addSyncSignal(const tavrion::EventTriggerIn& trigger);
    void accumulateEvents(const tavrion::Event2D* begin, const tavrion::Event2D* end);
    void clear();

    // Read-outs for the main window and tests.
    tavrion::Calibrator& calibrator() { return calibrator_; }
    tavrion::DvsApsFusionProccessor& pairing() { return pairing_; }
    std::uint64_t timeBase() const { return timeBase_.load(); }
    std::uint64_t startPoint() const { return startPoint_.load(); }
    std::uint64_t endPoint() const { return endPoint_.load(); }
    std::uint64_t interval() const { return interval_.load(); }
    std::uint64_t accumulationTime() const { return accTime_.load(); }
    int viewerType() const { return viewType_.load(); }
    bool isPlaying() const { return playing_.load(); }
    bool isLoading() const { return loading_.load(); }
    bool hasRecording() const { return frameReader_ && eventReader_; }
    std::uint64_t replacedPairs() const { return replacedPairs_.load(); }
    std::uint64_t droppedPictures() const { return droppedPictures_.load(); }
    std::uint64_t livePictures() const { return livePictures_.load(); }

public slots:
    void slotSetViewerType(int type);
    bool slotReadFusionFile(QString path);
    void slotSetLowerTimeStamp(uint64_t timestamp_us);
    void slotSetUpperTimeStamp(uint64_t timestamp_us);
    void slotSetReplayFlag(bool on);
    void slotPlaybackCtrl(bool on);
    void slotPlaybackReset();
    void preFrame();
    void nextFrame();
    void setPlayPos(uint64_t timestamp_us);
    void setFps(int fps);
    void setAccTime(uint64_t time_us);
    void slotSetApsOffset(double dx, double dy);
    void slotApplyOffset();

signals:
    void signalFusionImage(QImage image);
    void signalFusionPixMap(QPixmap pixmap);
    void triggerFusionImage();
    void signalTimeStamp(uint64_t timestamp_us);
    void signalLocalTime(QString text);
    void signalStartTimeStamp(uint64_t timestamp_us);
    void signalEndTimeStamp(uint64_t timestamp_us);
    void signalPalyFileFinished();
    void signalPlayStatus(bool playing);
    void signalLoadingStatus(bool loading);
    void signalShowLeftBottomTips(QString tips, TrMessageType type = TrMessageSuccess, QString file_path = QString());

private:
    using FramePtr = std::shared_ptr<tavrion::ApsFileReader>;
    using EventPtr = std::shared_ptr<tavrion::DvsFileReader>;
    struct LoadedSet;

    // --- live ---
    void onFusionPair(tavrion::ApsFrame& frame, const tavrion::DvsApsFusionProccessor::Batch& batch);
    void pictureLoop();
    void makeLivePicture(tavrion::ApsFrame& frame, const tavrion::DvsApsFusionProccessor::Batch& batch);
    // Emits off the GUI thread unless two pictures still wait there.
    void emitQueuedPicture(const QImage& picture, std::uint64_t timestamp);
    // Invoked by name from the picture thread: no functor is made there for the GUI thread to free.
    Q_INVOKABLE void emitHandedOverPicture();
    CameraPtr camera() const;

    // --- pictures ---
    QImage pictureOf(const tavrion::ApsFrame& warped) const;
    void drawEvents(QImage& picture, const tavrion::Event2D* begin, const tavrion::Event2D* end) const;

    // --- recordings ---
    bool readyForFile() const;
    void stopPlayThread();
    void stopPlayingAndReport();
    void cancelLoad();
    void loadTask(std::uint64_t request, std::string base, QString path);
    void installLoaded(std::uint64_t request, std::shared_ptr<LoadedSet> set, QString path);
    void renderFusionFrame(bool fromPlayThread);
    // The picture of the current frame with the window's events drawn over it.
    using EventsPtr = std::shared_ptr<std::vector<tavrion::Event2D>>;
    void emitPicture(std::uint64_t tb, const EventsPtr& events, bool fromPlayThread);
    // The frame of video time t (given), or the one after the reader's position.
    bool readWarped(bool given, std::uint64_t t, tavrion::ApsFrame& out);
    // The frame after the next one, read on a thread of its own from the reader's position.
    void startReadAhead();
    // The frame that follows the next one: the one read ahead when there is one, else read now.
    bool readFollowing(tavrion::ApsFrame& out);
    // One interval on from tb, never past the end point.
    std::uint64_t stepForward(std::uint64_t tb) const;
    void playLoop();

    FrameReaderFactory frameFactory_;
    EventReaderFactory eventFactory_;
    ColourSource colours_;
    std::function<void()> pictureHook_;

    mutable std::mutex cameraMutex_;
    CameraPtr camera_;
    std::atomic<int> viewType_{FUSED};

    // Live events-only counters: filled on the event thread, drawn on the picture thread.
    std::mutex countMutex_;
    EventCounters fill_;
    EventCounters draw_;

    // One-pair hand-over to the picture thread.
    mutable std::mutex slotMutex_;
    std::condition_variable slotWake_;
    std::optional<tavrion::ApsFrame> pendingFrame_;
    tavrion::DvsApsFusionProccessor::Batch pendingBatch_;
    bool pictureRunning_ = true;
    std::atomic<std::uint64_t> replacedPairs_{0};
    std::atomic<int> inFlight_{0};
    // Live pictures cross to the GUI thread under this lock, not inside Qt's event queue alone,
    // whose own locking ThreadSanitizer cannot see.
    std::mutex handOverMutex_;
    std::list<std::pair<QImage, std::uint64_t>> handedOver_;
    std::atomic<std::uint64_t> droppedPictures_{0};
    std::atomic<std::uint64_t> livePictures_{0};

    // Recording state: GUI thread, or the play thread while it runs.
    std::mutex pictureMutex_;
    FramePtr frameReader_;
    EventPtr eventReader_;
    tavrion::DvsFileInfo fileInfo_;
    std::uint64_t offset_ = 0;
    std::uint64_t eventStart_ = 0;
    RecordedExposures exposures_;
    // The frame shown and the one after it. While there is a next frame, the reader stands right
    // after it (or the read-ahead reads on from there).
    tavrion::ApsFrame current_;
    tavrion::ApsFrame next_;
    bool haveCurrent_ = false;
    bool haveNext_ = false;
    std::atomic<std::uint64_t> startPoint_{0};
    std::atomic<std::uint64_t> endPoint_{0};
    std::atomic<std::uint64_t> timeBase_{0};
    std::atomic<std::uint64_t> interval_{33333};
    std::atomic<std::uint64_t> accTime_{33333};
    std::atomic<bool> playing_{false};
    std::atomic<bool> replay_{false};
    std::thread playThread_;
    FrameReadAhead readAhead_;

    std::atomic<bool> loading_{false};
    std::uint64_t request_ = 0; // GUI thread
    struct Loader {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Loader> loaders_;

    tavrion::Calibrator calibrator_;
    tavrion::DvsApsFusionProccessor pairing_;
    std::thread pictureThread_;
};
