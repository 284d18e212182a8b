// The timeline with a recording's trigger markers: one paint with 0, 1,000 and 100,000 markers
// in range (target for 100,000: p99 <= 8 ms), and the loader's burst of addMarker calls followed
// by one turn of the event loop, which paints once (target for 100,000: <= 50 ms).
#include "LatencySamples.h"
#include "TrThreeHandleSlider.h"

#include <QApplication>
#include <QColor>
#include <QEvent>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

constexpr uint64_t kStart = 1000000;           // a recording from 1 s
constexpr uint64_t kEnd = kStart + 600000000;  // to 10 min 1 s

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// A shown timeline as the main window has it while a recording plays.
std::unique_ptr<TrThreeHandleSlider> timeline()
{
    auto slider = std::make_unique<TrThreeHandleSlider>(nullptr, 1, 1);
    slider->resize(1000, 30);
    slider->setMinimum(kStart);
    slider->setMaximum(kEnd);
    slider->setCenterValue(kStart + (kEnd - kStart) / 3);
    slider->show();
    QApplication::processEvents();
    return slider;
}

// Triggers spread over the recording, both polarities.
void addTriggers(TrThreeHandleSlider& slider, int64_t count)
{
    const QColor rising("#FF6058");
    const QColor falling("#58DB6D");
    const uint64_t step = count > 0 ? (kEnd - kStart) / static_cast<uint64_t>(count) : 0;
    for (int64_t i = 0; i < count; ++i) {
        slider.addMarker(kStart + static_cast<uint64_t>(i) * step + step / 2, i % 2 ? falling : rising);
    }
}

void BM_TimelinePaint(benchmark::State& state)
{
    auto slider = timeline();
    addTriggers(*slider, state.range(0));
    QApplication::processEvents();
    LatencySamples samples;
    for (auto _ : state) {
        samples.start();
        slider->repaint();
        samples.stop(state);
    }
    samples.report(state);
    state.counters["markers"] = static_cast<double>(state.range(0));
}

void BM_TimelineAddMarkersThenOneTurn(benchmark::State& state)
{
    LatencySamples samples;
    for (auto _ : state) {
        auto slider = timeline(); // markers stay for a slider's lifetime: a fresh one each time
        PaintCounter counter;
        slider->installEventFilter(&counter);
        samples.start();
        addTriggers(*slider, state.range(0));
        QApplication::processEvents();
        samples.stop(state);
        if (counter.paints != (state.range(0) > 0 ? 1 : 0)) {
            state.SkipWithError("the burst did not cost exactly one paint");
            return;
        }
    }
    samples.report(state);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    state.counters["markers"] = static_cast<double>(state.range(0));
}

} // namespace

BENCHMARK(BM_TimelinePaint)->Arg(0)->Arg(1000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimelineAddMarkersThenOneTurn)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
