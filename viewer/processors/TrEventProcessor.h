#pragma once

#include "EventCounters.h"
#include "TrMessageType.h"

#include <tavrion/DvsFileInfo.h>
#include <tavrion/DvsFileReader.h>
#include <tavrion/Event2D.h>

#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Turns event data into the picture of the event view: live batches from the poll thread, or a
// raw recording it loads, plays, steps, seeks, cuts and exports on threads of its own.
//
// Threads: the render thread (for the instance's lifetime) is the only one that draws; the
// loader, play, cut and export threads each run one at a time. The GUI thread stops and joins
// the play thread before it touches the reader; while the loader runs nothing else touches it.
// Cut and export open readers of their own on the recording's path. Lock order: play mutex,
// then render mutex.
class TrEventProcessor : public QObject {
    Q_OBJECT
public:
    using ReaderFactory = std::function<std::unique_ptr<tavrion::DvsFileReader>(const std::string& path)>;
    using ColourSource = std::function<EventCounters::Colours()>;

    explicit TrEventProcessor(QObject* parent = nullptr);
    ~TrEventProcessor() override;

    // Where readers come from (DvsFileReader::createFileReader unless replaced).
    void setReaderFactory(ReaderFactory factory);
    // Where the scheme colours come from at every render (the settings snapshot unless replaced).
    void setColourSource(ColourSource source);

    // Live path (poll thread): count a range; then, on the GUI thread, updateImage().
    void addEvents(const tavrion::Event2D* begin, const tavrion::Event2D* end);
    void updateImage();
    void requestRender();
    void setResolution(int width, int height);

    // Read-outs for the main window and tests.
    std::uint64_t playPosition() const { return playPos_.load(); }
    std::uint64_t startPoint() const { return startPoint_.load(); }
    std::uint64_t endPoint() const { return endPoint_.load(); }
    std::uint64_t interval() const { return interval_.load(); }
    std::uint64_t accumulationTime() const { return accTime_.load(); }
    bool isPlaying() const { return playing_.load(); }
    bool isLoading() const { return loading_.load(); }
    bool hasRecording() const { return reader_ != nullptr && opened_.load(); }
    QString localTimeString(std::uint64_t position) const;

public slots:
    void loadFile(QString path);
    void preFrame();
    void nextFrame();
    void setPlayPos(uint64_t timestamp_us);
    void slotPlaybackCtrl(bool on);
    void slotPlaybackReset();
    void slotPlayLoop(bool on);
    void setFps(int fps);
    void setAccTime(uint64_t time_us);
    void slotSetLowerTimeStamp(uint64_t timestamp_us);
    void slotSetUpperTimeStamp(uint64_t timestamp_us);
    void slotExportVideo(QString qs_out_full_path, QString qs_out_dir, uint64_t start_ts, uint64_t end_ts);
    void slotCutRawFile(QString qs_out_full_path, QString qs_out_dir, uint64_t start_ts, uint64_t end_ts);

signals:
    void signalEventImage(QImage image);
    void signalRealTimeTimeStamp(uint64_t timestamp_us);
    void signalStartTimeStamp(uint64_t timestamp_us);
    void signalEndTimeStamp(uint64_t timestamp_us);
    void signalPlayStatus(bool playing);
    void signalLoadingStatus(bool loading);
    void signalShowLeftBottomTips(QString tips, TrMessageType type = TrMessageSuccess, QString file_path = QString());
    void signalLocalTime(QString text);
    void signalTriggerList(std::vector<std::pair<uint64_t, uint8_t>> triggers);

private:
    using ReaderPtr = std::shared_ptr<tavrion::DvsFileReader>;
    enum class Task { Cut, Export };

    // --- rendering ---
    void renderLoop();

    // --- recording ---
    bool refuseWithoutRecording() const;
    void stopPlayThread();
    void stopPlayingAndReport();
    void loadTask(ReaderPtr reader, QString path);
    void playLoop(ReaderPtr reader);
    // Counts one fetched window and shows it at `position`.
    void showWindow(const std::shared_ptr<std::vector<tavrion::Event2D>>& events, std::uint64_t position);
    void startTask(Task task, QString outPath, QString outDir, std::uint64_t t0, std::uint64_t t1);
    void runTask(Task task, std::string source, QString outPath, QString outDir, std::uint64_t t0, std::uint64_t t1);

    ReaderFactory factory_;
    ColourSource colours_;

    std::atomic<std::uint64_t> shownTimestamp_{0};
    QImage image_;
    EventCounters fill_;
    EventCounters render_;
    mutable std::mutex renderMutex_;
    std::condition_variable renderWake_;
    bool renderRunning_ = true;
    bool renderPending_ = false;
    int width_ = 1280;
    int height_ = 720;
    std::thread renderThread_;

    // GUI thread only.
    ReaderPtr reader_;
    std::string recordingPath_;
    tavrion::DvsFileInfo fileInfo_; // written by the loader before it clears `loading_`

    std::atomic<std::int64_t> fps_{33};
    std::atomic<std::uint64_t> interval_{30303};
    std::atomic<std::uint64_t> accTime_{33333};
    std::atomic<bool> loop_{false};
    std::atomic<bool> playing_{false};
    std::atomic<std::uint64_t> playPos_{0};
    std::atomic<std::uint64_t> endPoint_{0};
    std::atomic<std::uint64_t> startPoint_{0};
    std::mutex playMutex_;
    std::thread playThread_;

    std::atomic<bool> loading_{false};
    std::atomic<bool> opened_{false};
    std::atomic<bool> loadCancelled_{false};
    std::thread loaderThread_;
    std::thread exportThread_;
    std::thread cutThread_;
};
