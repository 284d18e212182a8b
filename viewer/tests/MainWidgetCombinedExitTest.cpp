// Closing the window while a combined recording's video is still being finished, as on a host
// whose encoder is seconds behind: in a child run of this program the window runs on the
// application's own event loop, its recording by hand has been stopped and waits for its video,
// and the close comes then. The window goes at once, the process ends once the video is finished,
// and this process finds the set whole.
#include "AppConfig.h"
#include "ChildRun.h"
#include "ExitGuard.h"
#include "KelvraVideoAccess.h"
#include "LiveWindow.h"
#include "MainWidget.h"
#include "RecordingReadBack.h"

#include <tavrion/ApsFileReader.h>
#include <tavrion/KelvraCamera.h>

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

const char* const kHomeVariable = "TAVSCOPE_TEST_COMBINED_EXIT_HOME";
const char* const kSerial = "SIMKELVRA-0001";
constexpr std::chrono::milliseconds kEncoderHeld{120000};

QString recordingsOf(const QString& home)
{
    return home + QStringLiteral("/recordings");
}

// On the window's hide: notes whether the video was still being finished (the guard then lets the
// encoder go).
class HideWatch : public QObject {
public:
    HideWatch(MainWidget& window, tavrion::KelvraCamera& camera, ExitGuard& guard)
        : window_(window), camera_(camera), guard_(guard)
    {
        window.installEventFilter(this);
    }
    bool savingWhenHidden() const { return savingWhenHidden_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_ && event->type() == QEvent::Hide) {
            savingWhenHidden_ = camera_.isSavingRecording();
            guard_.markHidden();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    MainWidget& window_;
    tavrion::KelvraCamera& camera_;
    ExitGuard& guard_;
    bool savingWhenHidden_ = false;
};

} // namespace

TEST(CombinedExitChild, ClosesWhileTheVideoIsFinished)
{
    const QString home = qEnvironmentVariable(kHomeVariable);
    if (home.isEmpty()) {
        GTEST_SKIP() << "runs only as the child of CombinedExit";
    }
    ExitGuard::useHome(home);
    ASSERT_TRUE(QDir().mkpath(recordingsOf(home)));
    AppConfig* config = AppConfig::instance();
    config->outputRawFilePath = recordingsOf(home);
    config->triggerInRecEnable = false;
    config->publish();

    LiveSimulation simulation;
    ExitGuard guard("CombinedExitChild");
    bool savingWhenHidden = false;
    int verdicts = 0;
    {
        MainWidget w;
        w.show();
        QObject::connect(&w, &MainWidget::signalShowLeftBottomTips, &w, [&](const QString& text) {
            verdicts += text == "Save file success!" || text == "Failed to save recording." ? 1 : 0;
        });
        ASSERT_TRUE(live::openAndStream(w, QString::fromLatin1(kSerial)));
        const auto kelvra = std::dynamic_pointer_cast<tavrion::KelvraCamera>(w.fusionCamera());
        ASSERT_TRUE(kelvra);
        auto* record = w.findChild<QPushButton*>("pb_record");
        record->click();
        ASSERT_TRUE(w.isRecordingByHand());
        const MainWidget::FusionCallbackCounts before = w.fusionCallbackCounts();
        ASSERT_TRUE(live::waitFor([&] { return w.fusionCallbackCounts().frames >= before.frames + 3; }));
        auto& video = tavrion::KelvraCameraTestAccess::video(*kelvra);
        video.setEncodeDelay(kEncoderHeld);
        const uint64_t queued = video.framesQueued();
        ASSERT_TRUE(live::waitFor([&] { return video.framesQueued() >= queued + 2; }));
        record->click();
        ASSERT_FALSE(w.isRecordingByHand());
        ASSERT_TRUE(kelvra->isSavingRecording());

        const HideWatch hideWatch(w, *kelvra, guard);
        QTimer::singleShot(0, &w, [&] { w.findChild<QPushButton*>("pb_win_close")->click(); });
        // The encoder is let go once the window has gone; the event loop must end soon after.
        const int code = guard.exec([&] { video.setEncodeDelay(std::chrono::milliseconds(0)); });
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(w.isVisible());
        savingWhenHidden = hideWatch.savingWhenHidden();
    }
    // The window went while the video was still being finished, without telling a verdict for it.
    EXPECT_TRUE(savingWhenHidden);
    EXPECT_EQ(verdicts, 0);
}

TEST(CombinedExit, ClosingWhileItsVideoIsFinishedEndsTheProgramWithTheSetWhole)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir().mkpath(home.filePath("Documents")));
    const ChildRun child = ChildRun::of(QStringLiteral("CombinedExitChild.*"), {{kHomeVariable, home.path()}});
    ASSERT_TRUE(child.passed("CombinedExitChild.ClosesWhileTheVideoIsFinished")) << child.output;

    const QDir recordings(recordingsOf(home.path()));
    const QStringList raws = recordings.entryList({"*.raw"}, QDir::Files);
    ASSERT_EQ(raws.size(), 1) << raws.join(", ").toStdString();
    EXPECT_EQ(unreadableRecordingFiles(recordings.path()).join(", ").toStdString(), "");
    const QString base = recordings.filePath(QFileInfo(raws[0]).completeBaseName());
    auto video = tavrion::ApsFileReader::createFileReader((base + ".mp4").toStdString());
    std::vector<tavrion::u64> times;
    ASSERT_TRUE(video && video->loadFile() && video->getTimeStamps(times));
    EXPECT_GE(times.size(), 2u) << "the frames that waited for the encoder are in the video";
    EXPECT_GT(recordedEvents(base + ".raw"), 0);
}
