#pragma once

// Live cameras through the real main window, as an operator opens them: Device, "Open Camera",
// the camera list answered by choosing a row and pressing Open, then the waiting window until
// the open task has ended (slotOpenCamera returns only then).
//
//   LiveSimulation simulation;                  // the default simulated set, no script delays
//   MainWidget w;
//   ASSERT_TRUE(live::openCamera(w, "SIMK4-0001"));
//   ASSERT_TRUE(live::waitForStreaming(w));      // the posted pb_play click has started the stream
//   (or both at once: live::openAndStream(w, "SIMK4-0001"))
//   live::PictureCounter pictures(w);            // pictures the event processor hands the image view
//   ASSERT_TRUE(live::waitFor([&] { return pictures.count() >= 3; }));
//
// Serials of the default set: "SIMK4-0001", "SIMK5-0001", "SIMVARNEL-0001", "SIM320-0001" (USB
// event cameras), "SIMETH-0001" (Ethernet) and "SIMKELVRA-0001" (the combined camera, mode 2).
// Everything runs on the GUI thread; waits are bounded (a failure guard, not a timing).

#include "../FusionTestSupport.h"
#include "MainWidget.h"
#include "ModalAnswerer.h"
#include "TrEventProcessor.h"
#include "WaitingWin.h"

#include <tavrion/Simulation.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

// The simulated registry for one test: reset, script delays off and the default set loaded;
// reset again when it goes (after the window, so declare it before the window).
struct LiveSimulation {
    explicit LiveSimulation(bool defaultDevices = true)
    {
        tavrion::sim::reset();
        tavrion::sim::setDelayScale(0);
        if (defaultDevices) {
            tavrion::sim::addDefaultDevices();
        }
    }
    ~LiveSimulation() { tavrion::sim::reset(); }
    LiveSimulation(const LiveSimulation&) = delete;
    LiveSimulation& operator=(const LiveSimulation&) = delete;
};

namespace live {

// Runs the event loop until `condition` holds; false after `limitMs`. The default is a failure
// guard sized for a sanitizer build on a host running many test programs at once.
template <typename Condition>
bool waitFor(Condition condition, int limitMs = 60000)
{
    return fusiontest::waitFor(condition, limitMs);
}

// How the camera list is answered.
enum class ListAnswer { Open, Close };

// Device > "Open Camera"; in the list the row whose text is `serial` is made current and Open is
// pressed (`ListAnswer::Close`: Close is pressed). An empty serial presses Open on the list as it
// comes (row 0, or none for an empty list). True when the list came up and, for a serial, listed
// it; a serial not listed presses Close. `beforeAnswer` runs while the list is up, after the row
// was chosen (e.g. to unplug the camera between the list and the open).
inline bool openCamera(MainWidget& window, const QString& serial, ListAnswer answer = ListAnswer::Open,
                       std::function<void()> beforeAnswer = {})
{
    auto listed = std::make_shared<bool>(serial.isEmpty());
    ModalAnswerer answerer([serial, answer, listed, beforeAnswer](QWidget* modal) {
        auto* list = modal->findChild<QListWidget*>("listWidget_cameras");
        if (list != nullptr && !serial.isEmpty()) {
            for (int row = 0; row < list->count(); ++row) {
                if (list->item(row)->text() == serial) {
                    list->setCurrentRow(row);
                    *listed = true;
                }
            }
        }
        if (beforeAnswer) {
            beforeAnswer();
        }
        const bool open = answer == ListAnswer::Open && *listed;
        if (auto* button = modal->findChild<QPushButton*>(open ? "pb_open" : "pb_close")) {
            button->click();
        }
    });
    // The Device menu's first entry is "Open Camera".
    window.deviceMenu()->actions().at(0)->trigger();
    return answerer.answered() && answerer.modalName() == QLatin1String("CamerasList") && *listed;
}

// Until the window's live stream runs (the open task posts the click of pb_play).
inline bool waitForStreaming(MainWidget& window, int limitMs = 60000)
{
    return waitFor([&] { return window.isStreaming(); }, limitMs);
}

// openCamera and then waitForStreaming: the camera `serial` streams live in the window.
inline bool openAndStream(MainWidget& window, const QString& serial)
{
    return openCamera(window, serial) && waitForStreaming(window);
}

// The texts of the toasts on screen now.
inline QStringList toastTexts()
{
    QStringList texts;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->inherits("TrFilePathReminderForm")) {
            for (auto* label : widget->findChildren<QLabel*>()) {
                if (!label->text().isEmpty()) {
                    texts << label->text();
                }
            }
        }
    }
    return texts;
}

inline void closeToasts()
{
    closeAllToasts();
}

// A waiting window of the window's that is shown now, or none.
inline WaitingWin* shownWaitingWindow(MainWidget& window)
{
    for (WaitingWin* waiting : window.findChildren<WaitingWin*>()) {
        if (waiting->isVisible()) {
            return waiting;
        }
    }
    return nullptr;
}

// The simulated device of that serial in the registry, or none.
inline std::shared_ptr<tavrion::sim::SimulatedDevice> device(const std::string& serial)
{
    for (const auto& d : tavrion::sim::devices()) {
        if (d->identity().serial == serial) {
            return d;
        }
    }
    return nullptr;
}

// The event pictures the window's event processor hands to the image view (or the pictures of
// another sender's picture signal), counted as they arrive on the GUI thread; the last one is kept.
class PictureCounter {
public:
    explicit PictureCounter(MainWidget& window) : PictureCounter(window.eventProcessor(), &TrEventProcessor::signalEventImage) {}
    template <class Sender, class Signal>
    PictureCounter(Sender* sender, Signal signal)
    {
        QObject::connect(sender, signal, &context_, [this](const QImage& image) {
            ++count_;
            last_ = image;
        });
    }
    int count() const { return count_; }
    const QImage& last() const { return last_; }

private:
    QObject context_;
    int count_ = 0;
    QImage last_;
};

} // namespace live
