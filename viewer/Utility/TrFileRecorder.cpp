/*
 * Qt face of TimedRecording: each call goes on to the recorder, and its notifications come back
 * out as signalShowLeftBottomTips.
 */
#include "TrFileRecorder.h"

#include "AppConfig.h"

#include <utility>

TrFileRecorder::TrFileRecorder(std::shared_ptr<tavrion::DvsCamera> camera, QObject* parent)
    : QObject(parent),
      recorder_(std::move(camera), [this](const QString& tips, TrMessageType type, const QString& path) {
          // Emitted on whichever thread notified, which is the worker thread for the start-failure
          // and end tips.
          emit signalShowLeftBottomTips(tips, type, path);
      })
{
}

TrFileRecorder::~TrFileRecorder()
{
    // The worker emits through this object, so it ends while the object is whole.
    recorder_.shutdown();
}

void TrFileRecorder::setCamera(std::shared_ptr<tavrion::DvsCamera> camera)
{
    recorder_.setCamera(std::move(camera));
}

bool TrFileRecorder::recordingTime(uint32_t sec, QString file_path)
{
    return recorder_.recordFor(sec, file_path);
}

bool TrFileRecorder::setCacheTime(int sec)
{
    // The cache folder is the configured app data path, read from the config snapshot at each
    // call.
    return recorder_.setCacheTime(sec, AppConfig::instance()->snapshot().appDataPath);
}

bool TrFileRecorder::startRecording(QString file_path)
{
    return recorder_.start(file_path);
}

bool TrFileRecorder::stopRecording()
{
    return recorder_.stop();
}
