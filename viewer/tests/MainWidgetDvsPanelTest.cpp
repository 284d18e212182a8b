// The DVS and display panels through the real main window on a streaming simulated IMX636 camera:
// a value changed in a row, as an operator changes it, reaches what the camera gives. Every effect
// is judged against a baseline measured in the same test, on the device's own time where it can be.
#include "AppConfig.h"
#include "EventCounters.h"
#include "LiveWindow.h"
#include "MainWidget.h"
#include "PanelRows.h"
#include "SettingBaseWithLineEdit.h"
#include "SettingBaseWithSwitchButton.h"
#include "SettingItemBox.h"
#include "SidebarCameraSettingUI.h"
#include "SidebarDvsSettingUI.h"
#include "TRComboBoxBase.h"
#include "TrComboBox.h"
#include "TrEventProcessor.h"
#include "TrLineEditBase.h"

#include <tavrion/DvsCamera.h>
#include <tavrion/Simulation.h>

#include <QFile>
#include <QLabel>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim = tavrion::sim;

namespace {

const QString kSerial = QStringLiteral("SIMK4-0001");
// The pictures are drawn in colours of the test's own, so that a pixel tells its polarity.
const EventCounters::Colours kColours{QColor(255, 0, 0), QColor(0, 0, 255), QColor(112, 112, 112)};

// Pixels of a picture by what they show.
struct Tally {
    int64_t on = 0;
    int64_t off = 0;
    int64_t events() const { return on + off; }
    double onShare() const { return events() == 0 ? 0.0 : double(on) / double(events()); }
    double offShare() const { return events() == 0 ? 0.0 : double(off) / double(events()); }
};

// The pixels of a picture inside `area` (first) and outside it (second), in one pass.
std::pair<Tally, Tally> tally(const QImage& picture, const QRect& area)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QRgb on = kColours.on.rgb();
    const QRgb off = kColours.off.rgb();
    std::pair<Tally, Tally> t;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            Tally& part = area.contains(x, y) ? t.first : t.second;
            part.on += line[x] == on ? 1 : 0;
            part.off += line[x] == off ? 1 : 0;
        }
    }
    return t;
}

SettingItemBox* boxTitled(MainWidget& w, const QString& title)
{
    for (auto* box : w.dvsSettingPanel()->findChildren<SettingItemBox*>()) {
        if (box->title() == title) {
            return box;
        }
    }
    return nullptr;
}

// As the operator does it: the field's text selected, the number typed, Return.
void typeAndReturn(SettingBaseWithLineEdit* row, const QString& text)
{
    auto* field = row->findChild<TrLineEditBase*>("le_tr_line_edit");
    ASSERT_NE(field, nullptr);
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// Clicks the switch when it does not show `on` yet.
void switchTo(SettingBaseWithSwitchButton* row, bool on)
{
    if (row->value() != on) {
        QTest::mouseClick(row->switchButton(), Qt::LeftButton);
    }
    EXPECT_EQ(row->value(), on) << row->key();
}

std::shared_ptr<sim::SimulatedDevice> deviceOf(const QString& serial)
{
    for (const auto& d : sim::devices()) {
        if (d->identity().serial == serial.toStdString()) {
            return d;
        }
    }
    return nullptr;
}

// Events the device emitted per microsecond of its own time, over `spanUs` of it from now.
double emittedRate(sim::SimulatedDevice& device, uint64_t spanUs)
{
    const uint64_t from = device.clock().nowUs();
    const uint64_t before = device.truth().emitted.events;
    if (!live::waitFor([&] { return device.clock().nowUs() >= from + spanUs; })) {
        return -1;
    }
    const uint64_t span = device.clock().nowUs() - from;
    return double(device.truth().emitted.events - before) / double(span);
}

// The event time the window's pictures have reached: the start of the last batch each one shows.
class PictureTime {
public:
    explicit PictureTime(MainWidget& w)
    {
        QObject::connect(w.eventProcessor(), &TrEventProcessor::signalRealTimeTimeStamp, &context_,
                         [this](uint64_t first) { last_ = std::max(last_, first); });
    }
    uint64_t last() const { return last_; }

private:
    QObject context_;
    uint64_t last_ = 0;
};

// The event-time spans (last event minus first) of the camera's batches, taken on a thread of
// its own beside the window's poll thread: each batch goes to one of the two.
class BatchSpans {
public:
    explicit BatchSpans(std::shared_ptr<tavrion::DvsCamera> camera)
        : camera_(std::move(camera)), thread_([this] { run(); })
    {
    }
    ~BatchSpans()
    {
        stop_ = true;
        thread_.join(); // a running camera completes a batch soon; a stopped one returns at once
    }
    BatchSpans(const BatchSpans&) = delete;
    BatchSpans& operator=(const BatchSpans&) = delete;

    size_t count() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return spans_.size();
    }
    std::vector<uint64_t> from(size_t index) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return {spans_.begin() + static_cast<std::ptrdiff_t>(std::min(index, spans_.size())), spans_.end()};
    }

private:
    void run()
    {
        std::vector<tavrion::Event2D> batch;
        while (!stop_.load()) {
            if (camera_->getNextBatch(batch) && !batch.empty()) {
                std::lock_guard<std::mutex> lock(mutex_);
                spans_.push_back(batch.back().timestamp - batch.front().timestamp);
            }
        }
    }

    std::shared_ptr<tavrion::DvsCamera> camera_;
    mutable std::mutex mutex_;
    std::vector<uint64_t> spans_;
    std::atomic<bool> stop_{false};
    std::thread thread_; // last: starts once the rest stands
};

class MainWidgetDvsPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        live::closeToasts();
        ASSERT_TRUE(dir.isValid());
        config = AppConfig::instance();
        saved = config->dvsCameraCurrentConfigPath;
        // The operator's current file starts as the shipped default one; the panel writes into a
        // copy of the test's own.
        current = dir.filePath("dvs_default_config.json");
        freshCurrentFile();
        config->dvsCameraCurrentConfigPath = current;
        device = deviceOf(kSerial);
        ASSERT_TRUE(device);
    }
    void freshCurrentFile()
    {
        panelrows::writeAll(current, panelrows::readAll(config->dvsDefaultConfigPath));
        ASSERT_FALSE(panelrows::readAll(current).isEmpty()) << config->dvsDefaultConfigPath.toStdString();
    }
    void TearDown() override
    {
        config->dvsCameraCurrentConfigPath = saved;
        live::closeToasts();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The camera opened through the list and streaming, its pictures in the test's colours. The
    // scene runs at a rate a sanitizer build on a loaded host generates in real time: a device that
    // falls behind skips time, which would cut every batch and picture short.
    void open(MainWidget& w)
    {
        sim::SceneSettings scene = device->scene();
        scene.eventRate = 400000;
        device->setScene(scene);
        w.eventProcessor()->setColourSource([] { return kColours; });
        ASSERT_TRUE(live::openAndStream(w, kSerial));
        ASSERT_TRUE(w.eventCamera());
        ASSERT_NE(boxTitled(w, "Biases"), nullptr);
    }

    template <class Row>
    Row* row(MainWidget& w, const char* box, const std::string& name)
    {
        Row* found = panelrows::rowOf<Row>(boxTitled(w, QString::fromLatin1(box)), name);
        EXPECT_NE(found, nullptr) << box << " / " << name;
        return found;
    }

    // What the pictures show once the device has run on `settleUs` past now and the pictures of
    // the time before have gone by: `pictures` pictures summed, inside and outside `area`.
    std::pair<Tally, Tally> picturesAfterNow(MainWidget& w, int pictures, const QRect& area,
                                             uint64_t settleUs = 100000)
    {
        const uint64_t since = device->clock().nowUs() + settleUs;
        PictureTime starts(w);
        EXPECT_TRUE(live::waitFor([&] { return starts.last() > since; })) << "no picture of the time after the change";
        live::PictureCounter counter(w);
        // The picture of a batch before that start may still be on its way.
        EXPECT_TRUE(live::waitFor([&] { return counter.count() >= 2; }));
        std::pair<Tally, Tally> sums;
        for (int i = 0; i < pictures; ++i) {
            const int seen = counter.count();
            EXPECT_TRUE(live::waitFor([&] { return counter.count() > seen; }));
            const auto [in, out] = tally(counter.last(), area);
            sums.first.on += in.on;
            sums.first.off += in.off;
            sums.second.on += out.on;
            sums.second.off += out.off;
        }
        return sums;
    }

    LiveSimulation simulation; // before every window
    QTemporaryDir dir;
    AppConfig* config = nullptr;
    QString saved;
    QString current;
    std::shared_ptr<sim::SimulatedDevice> device;
};

TEST_F(MainWidgetDvsPanel, AnRoiWindowLeavesBackgroundOutsideItInTheLivePicture)
{
    MainWidget w;
    open(w);
    auto* enable = row<SettingBaseWithSwitchButton>(w, "ROI", "enable");
    ASSERT_NE(enable, nullptr);
    const QRect window(320, 180, 640, 360);
    // The shipped file's window covers the sensor; the operator turns it off, narrows it, and on.
    switchTo(enable, false);
    const struct {
        const char* name;
        int value;
    } edges[] = {{"x", window.x()}, {"y", window.y()}, {"x_width", window.width()}, {"y_height", window.height()}};
    for (const auto& edge : edges) {
        auto* number = row<SettingBaseWithLineEdit>(w, "ROI", edge.name);
        ASSERT_NE(number, nullptr);
        typeAndReturn(number, QString::number(edge.value));
        EXPECT_EQ(number->value(), edge.value) << edge.name;
        EXPECT_FALSE(panelrows::borderOf(number).contains("#FF6058")) << edge.name;
    }
    const auto [insideOff, outsideOff] = picturesAfterNow(w, 3, window);
    EXPECT_GT(insideOff.events(), 0);
    EXPECT_GT(outsideOff.events(), 0) << "off, the window cuts nothing";

    switchTo(enable, true);
    const auto [inside, outside] = picturesAfterNow(w, 5, window);
    EXPECT_GT(inside.events(), 0);
    EXPECT_EQ(outside.events(), 0);

    switchTo(enable, false);
    EXPECT_GT(picturesAfterNow(w, 3, window).second.events(), 0) << "switched off, the whole sensor shows again";
}

TEST_F(MainWidgetDvsPanel, ALowEventRateLimitLowersTheStatusLineAndTheDeviceRate)
{
    MainWidget w;
    open(w);
    auto* label = w.findChild<QLabel*>("lb_status_bar");
    ASSERT_NE(label, nullptr);
    const QRegularExpression format(QStringLiteral(" Events: (\\d+\\.\\d) MEv/s $"));
    const auto shown = [&] {
        const auto match = format.match(label->text());
        return match.hasMatch() ? match.captured(1).toDouble() : -1.0;
    };
    ASSERT_TRUE(live::waitFor([&] { return shown() > 0; })) << label->text().toStdString();
    const double shownBefore = shown();
    const double emittedBefore = emittedRate(*device, 500000);
    ASSERT_GT(emittedBefore, 0);

    auto* rate = row<SettingBaseWithLineEdit>(w, "Event Rate Control", "max_event_rate");
    auto* enable = row<SettingBaseWithSwitchButton>(w, "Event Rate Control", "enable");
    ASSERT_TRUE(rate && enable);
    typeAndReturn(rate, "0");
    switchTo(enable, true);
    EXPECT_FALSE(panelrows::borderOf(rate).contains("#FF6058"));

    EXPECT_TRUE(live::waitFor([&] { return shown() >= 0 && shown() <= shownBefore / 2; }))
        << "before " << shownBefore << ", now " << label->text().toStdString();
    const double emittedAfter = emittedRate(*device, 500000);
    EXPECT_LE(emittedAfter, emittedBefore / 10) << "before " << emittedBefore << " events/us";
    // The value the camera took is in the operator's file.
    w.dvsSettingPanel()->paramFileWriter().flush();
    const QByteArray file = panelrows::readAll(current);
    EXPECT_TRUE(file.contains("\"max_event_rate\": 0")) << file.toStdString();
}

// A raised contrast threshold thins its own polarity; the other one keeps its share or gains.
TEST_F(MainWidgetDvsPanel, ARaisedThresholdLowersItsPolarityShareOfThePicture)
{
    const struct {
        const char* bias;
        bool on; // the polarity it thresholds
    } cases[] = {{"bias_diff_on", true}, {"bias_diff_off", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bias);
        // A camera and a file as they were before the other case.
        freshCurrentFile();
        sim::reset();
        sim::setDelayScale(0);
        sim::addDefaultDevices();
        device = deviceOf(kSerial);
        ASSERT_TRUE(device);
        MainWidget w;
        open(w);
        const QRect all(0, 0, w.eventCamera()->getWidth(), w.eventCamera()->getHeight());
        const Tally before = picturesAfterNow(w, 4, all).first;
        ASSERT_GT(before.events(), 1000);
        const double shareBefore = c.on ? before.onShare() : before.offShare();
        ASSERT_GT(shareBefore, 0.2);

        auto* threshold = row<SettingBaseWithLineEdit>(w, "Biases", c.bias);
        ASSERT_NE(threshold, nullptr);
        typeAndReturn(threshold, "230");
        EXPECT_EQ(threshold->value(), 230);
        int held = 0;
        ASSERT_TRUE(w.eventCamera()->getTool(tavrion::ToolType::Biases)->getParam(c.bias, held));
        EXPECT_EQ(held, 230);

        const Tally after = picturesAfterNow(w, 4, all).first;
        ASSERT_GT(after.events(), 0);
        const double shareAfter = c.on ? after.onShare() : after.offShare();
        EXPECT_LT(shareAfter, shareBefore / 2) << "before " << shareBefore << ", after " << shareAfter;
    }
}

TEST_F(MainWidgetDvsPanel, TriggerInOffStopsTheTriggerEdges)
{
    MainWidget w;
    open(w);
    std::atomic<uint64_t> edges{0};
    const auto camera = w.eventCamera();
    const uint32_t id = camera->addTriggerInCallback([&](tavrion::EventTriggerIn) { ++edges; });
    auto* enable = row<SettingBaseWithSwitchButton>(w, "Trigger In", "enable");
    ASSERT_NE(enable, nullptr);

    // The scene's edges come every 50 ms of device time once the input is on.
    switchTo(enable, true);
    EXPECT_TRUE(live::waitFor([&] { return edges.load() >= 4 && device->truth().emitted.triggers >= 4; }))
        << edges.load() << " edges reached the camera";

    switchTo(enable, false);
    const uint64_t emittedAtOff = device->truth().emitted.triggers;
    // A second of device time, twenty edges' worth, and pictures decoded past it.
    const uint64_t until = device->clock().nowUs() + 1000000;
    PictureTime starts(w);
    EXPECT_TRUE(live::waitFor([&] { return starts.last() > until; }));
    // At most the edge of a stretch the device had begun before the switch.
    EXPECT_LE(device->truth().emitted.triggers, emittedAtOff + 1);
    const uint64_t delivered = edges.load();
    EXPECT_LE(delivered, device->truth().emitted.triggers);
    const uint64_t later = device->clock().nowUs() + 500000;
    EXPECT_TRUE(live::waitFor([&] { return starts.last() > later; }));
    EXPECT_EQ(edges.load(), delivered);
    camera->removeTriggerInCallback(id);
}

// "10ms" picked in the display panel: the camera's batches span at most 10,000 us of event time
// from the next one on, while the stream runs on.
TEST_F(MainWidgetDvsPanel, TenMillisecondsMakesTheCameraBatchesTenThousandMicrosecondsAtOnce)
{
    MainWidget w;
    open(w);
    const auto camera = w.eventCamera();
    BatchSpans spans(camera);
    // The window's own 33,333 us (a device behind a loaded host skips time: its stretches of 20,000
    // us at most may cut a batch short, never all of them below 10,000 us).
    ASSERT_TRUE(live::waitFor([&] { return spans.count() >= 6; }));
    const std::vector<uint64_t> before = spans.from(0);
    EXPECT_GT(*std::max_element(before.begin(), before.end()), 10000U);

    auto* list = w.cameraSettingPanel()->findChild<TrComboBox*>("widget_combobox_accumulation_time");
    ASSERT_NE(list, nullptr);
    const int index = list->comboBox()->findText("10ms");
    ASSERT_GE(index, 0);
    list->comboBox()->setCurrentIndex(index);
    EXPECT_EQ(w.batchEventsTime(), 10000U);

    // A batch being cut as the change came may still have the old window.
    const size_t changedAt = spans.count() + 1;
    constexpr size_t kBatches = 8;
    ASSERT_TRUE(live::waitFor([&] { return spans.count() >= changedAt + kBatches; }));
    EXPECT_TRUE(w.isStreaming());
    EXPECT_EQ(w.eventCamera(), camera);
    std::vector<uint64_t> after = spans.from(changedAt);
    after.resize(kBatches);
    std::string seen;
    for (uint64_t span : after) {
        seen += std::to_string(span) + " ";
    }
    EXPECT_LE(*std::max_element(after.begin(), after.end()), 10000U) << seen;
    // Not a much shorter window either.
    std::sort(after.begin(), after.end());
    EXPECT_GT(after[kBatches / 2], 2000U) << seen;
}

} // namespace
