// Picture display as playback and live view drive it: one picture handed to the image view,
// then the view repainted at 1000 x 560. At 60 pictures a second the target (p99 <= 4 ms) keeps
// the GUI thread three quarters free.
#include "LatencySamples.h"
#include "ShowImageForm.h"
#include "TrGraphicsView.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// A busy picture of the renderer's size; `seed` varies it so no two frames are alike.
QImage picture(QImage::Format format, int seed)
{
    QImage image(1280, 720, format);
    uint32_t state = 2463534242u + static_cast<uint32_t>(seed);
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int i = 0; i < 3 * image.width(); ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            row[i] = static_cast<uchar>(state);
        }
    }
    return image;
}

void showPictures(benchmark::State& state, QImage::Format format)
{
    ShowImageForm form;
    form.resize(1000, 560);
    form.show();
    QApplication::processEvents();
    // Grow the form by its margins so that the view itself is 1000 x 560.
    form.resize(form.size() + (QSize(1000, 560) - form.view()->size()));
    QApplication::processEvents();
    if (form.view()->viewport()->size() != QSize(1000, 560)) {
        state.SkipWithError("the view is not 1000 x 560");
        return;
    }
    const QImage frames[2] = {picture(format, 1), picture(format, 2)};
    LatencySamples samples;
    int64_t shown = 0;
    for (auto _ : state) {
        samples.start();
        form.slotShowImage(frames[shown % 2]);
        form.view()->viewport()->repaint();
        samples.stop(state);
        ++shown;
    }
    samples.report(state);
    state.SetItemsProcessed(shown);
    state.SetLabel("pictures/s");
}

void BM_ShowPictureRgb888(benchmark::State& state)
{
    showPictures(state, QImage::Format_RGB888);
}

void BM_ShowPictureBgr888(benchmark::State& state)
{
    showPictures(state, QImage::Format_BGR888);
}

} // namespace

BENCHMARK(BM_ShowPictureRgb888)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ShowPictureBgr888)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
