#pragma once

#include "TimedRecording.h"
#include "TrMessageType.h"

#include "tavrion/DvsCamera.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

// Records the open event camera for a fixed time after a trigger edge (the camera's own file
// cache holds the seconds before it) and reports start and end as tips. The work happens in
// TimedRecording; this object only turns its tips into a signal.
class TrFileRecorder : public QObject {
    Q_OBJECT
public:
    explicit TrFileRecorder(std::shared_ptr<tavrion::DvsCamera> camera, QObject* parent = nullptr);
    ~TrFileRecorder() override;

    void setCamera(std::shared_ptr<tavrion::DvsCamera> camera);
    bool isRecording() const { return recorder_.isRecording(); }
    // The window closes: no new recording from here on.
    void refuseNewRecordings() { recorder_.refuseNewRecordings(); }
    // Ends the running recording without waiting for its save (which the camera finishes and
    // keeps), and logs it as still being saved.
    void shutdown() { recorder_.shutdown(); }
    // As shutdown, without waiting for the worker: the destructor joins it.
    void beginShutdown() { recorder_.beginShutdown(); }

public slots:
    bool recordingTime(uint32_t sec, QString file_path);
    // The cache goes to the settings' application-data folder.
    bool setCacheTime(int sec);
    bool startRecording(QString file_path);
    bool stopRecording();

signals:
    void signalShowLeftBottomTips(QString tips, TrMessageType type = TrMessageSuccess, QString file_path = QString());

private:
    TimedRecording recorder_;
};
