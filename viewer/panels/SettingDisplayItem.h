#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

namespace Ui {
class SettingDisplayItem;
}

// The Display box's content: the accumulation time (event time per picture) and the slow rate of
// playback, both typed or picked in editable lists. A valid value is emitted at once (typing
// applies intermediate values); an invalid one turns its field red and the last valid value
// stays in force downstream.
class SettingDisplayItem : public QWidget {
    Q_OBJECT
public:
    explicit SettingDisplayItem(QWidget* parent = nullptr);
    ~SettingDisplayItem() override;

    // Enables or disables the slow rate only.
    void setFrameRateEnabled(bool enabled);

    // "…ms" (any case) -> the number × 1000, "…us" -> the number, in microseconds; anything else,
    // an unparsable number, a negative or a value that is not a number gives 0, and a value beyond
    // the 64-bit range gives its largest value.
    static uint64_t parseTimeText(const QString& text);
    // A text without a unit means milliseconds.
    static QString normalisedTimeText(const QString& text);
    // The accumulation time in microseconds when valid (1 µs to 1 s).
    static std::optional<uint64_t> accumulationTime(const QString& text);
    // The frame rate for a slow rate r: trunc(r × 30) when 0.03 ≤ r ≤ 1000 and that is at least 1.
    static std::optional<uint32_t> frameRateForSlowRate(const QString& text);

signals:
    void signalCumulativeTimeChanged(uint64_t time_us);
    void signalFpsChanged(uint32_t fps);

public slots:
    void slotAccumulationTimeTextChanged(const QString& text);
    void slotAccumulationTimeTextEditFinished();
    void slotFrameRateTextChanged(const QString& text);
    void slotFrameRateEditTextFinished();

private:
    std::unique_ptr<Ui::SettingDisplayItem> ui;
};
