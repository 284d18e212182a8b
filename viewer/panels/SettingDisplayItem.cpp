/*
 * Validates and applies two editable lists: the accumulation time, turned into microseconds, and
 * the slow rate, turned into a frame rate. Every text change recolours the field through showLook.
 * Only a finished edit that passes the same check emits the value and sets the applied border, so
 * an invalid entry emits nothing. The static parsers are shared by both paths and hold all the
 * rules.
 */
#include "SettingDisplayItem.h"

#include "TRComboBoxBase.h"
#include "TrComboBox.h"
#include "ui_SettingDisplayItem.h"

#include <QLineEdit>

#include <cmath>
#include <limits>

namespace {

const QString kValidBorder = QStringLiteral("border: 1px solid #004B6A;");
const QString kInvalidBorder = QStringLiteral("border: 1px solid #FF6058;");
const QString kAppliedBorder = QStringLiteral("border: 1px solid #A7A7A7;");
const QString kValidHalo = QStringLiteral("#D7E7EE");
const QString kInvalidHalo = QStringLiteral("#FFDAD8");
// One second in microseconds, the largest accepted accumulation time.
constexpr uint64_t kMaxAccumulationUs = 1'000'000;

// Truncates toward zero; NaN and negatives give 0, values past the 64-bit range its largest value.
uint64_t toMicroseconds(float value)
{
    // Written as a negated test so NaN, which fails every comparison, lands here too.
    if (!(value >= 0.0F)) {
        return 0;
    }
    // 2^64 is exact as a float, and converting a float at or above it to uint64_t is undefined,
    // hence the clamp.
    constexpr float kTwoTo64 = 18446744073709551616.0F;
    if (value >= kTwoTo64) {
        return std::numeric_limits<uint64_t>::max();
    }
    // Truncates, so 33330.4 gives 33330.
    return static_cast<uint64_t>(value);
}

void showLook(TrComboBox* box, bool valid)
{
    box->setStyleProperty("border", valid ? kValidBorder : kInvalidBorder);
    box->setBorderColor(valid ? kValidHalo : kInvalidHalo);
    if (!valid) {
        box->update();
    }
}

} // namespace

SettingDisplayItem::SettingDisplayItem(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::SettingDisplayItem>())
{
    ui->setupUi(this);
    setMouseTracking(true);
    // The first item of each list becomes its shown value: 33.33ms and 1.
    ui->widget_combobox_accumulation_time->comboBox()->addItems({"33.33ms", "100ms", "10ms", "1ms"});
    ui->widget_combobox_frame_rate->comboBox()->addItems({"1", "2", "5", "10", "100", "1000"});

    TrComboBox* time = ui->widget_combobox_accumulation_time;
    TrComboBox* rate = ui->widget_combobox_frame_rate;
    connect(time, &TrComboBox::signalLineEditTextChanged, this, &SettingDisplayItem::slotAccumulationTimeTextChanged);
    connect(time, &TrComboBox::signalLineEditEditingFinished, this,
            &SettingDisplayItem::slotAccumulationTimeTextEditFinished);
    // Picks from the time list's drop-down are checked like typed text but only recoloured; the
    // value is emitted on a finished edit.
    connect(time->comboBox(), &QComboBox::currentTextChanged, this,
            &SettingDisplayItem::slotAccumulationTimeTextChanged);
    connect(rate, &TrComboBox::signalLineEditTextChanged, this, &SettingDisplayItem::slotFrameRateTextChanged);
    connect(rate, &TrComboBox::signalLineEditEditingFinished, this, &SettingDisplayItem::slotFrameRateEditTextFinished);
    time->setEditable(true);
    rate->setEditable(true);
}

SettingDisplayItem::~SettingDisplayItem()
{
    // The lists may report a last edit while they go.
    disconnect(ui->widget_combobox_accumulation_time, nullptr, this, nullptr);
    disconnect(ui->widget_combobox_accumulation_time->comboBox(), nullptr, this, nullptr);
    disconnect(ui->widget_combobox_frame_rate, nullptr, this, nullptr);
}

void SettingDisplayItem::setFrameRateEnabled(bool enabled)
{
    ui->widget_combobox_frame_rate->setEnabled(enabled);
}

uint64_t SettingDisplayItem::parseTimeText(const QString& text)
{
    const bool millis = text.endsWith("ms", Qt::CaseInsensitive);
    if (!millis && !text.endsWith("us", Qt::CaseInsensitive)) {
        return 0;
    }
    // "33.33ms" gives 33.33 × 1000, about 33330 µs; "abcus" gives 0.
    float number = text.chopped(2).toFloat(); // 0 when it does not parse
    if (millis) {
        number *= 1000.0F;
    }
    return toMicroseconds(number);
}

QString SettingDisplayItem::normalisedTimeText(const QString& text)
{
    if (text.endsWith("ms", Qt::CaseInsensitive) || text.endsWith("us", Qt::CaseInsensitive)) {
        return text;
    }
    // "100" becomes "100ms"; an empty text becomes "ms", which parses to 0 and so fails the check.
    return text + "ms";
}

std::optional<uint64_t> SettingDisplayItem::accumulationTime(const QString& text)
{
    const uint64_t value = parseTimeText(normalisedTimeText(text));
    // "1000ms" gives 1000000 and passes; "1001ms" fails, and so does "0.0005ms" (0.5 µs, truncated
    // to 0).
    if (value == 0 || value > kMaxAccumulationUs) {
        return std::nullopt;
    }
    return value;
}

std::optional<uint32_t> SettingDisplayItem::frameRateForSlowRate(const QString& text)
{
    bool ok = false;
    const double rate = text.toDouble(&ok);
    if (!ok || !(rate >= 0.03 && rate <= 1000.0)) {
        return std::nullopt;
    }
    // At most 30000, so it fits the 16 bits the players take.
    const auto fps = static_cast<uint16_t>(std::trunc(rate * 30.0));
    // 0.03 × 30 is 0.9, which truncates to 0, so rates below about 0.0334 are refused here; 0.05
    // gives 1, 1 gives 30 and 1000 gives 30000.
    if (fps == 0) {
        return std::nullopt; // a frame rate of 0 is no rate at all
    }
    return fps;
}

void SettingDisplayItem::slotAccumulationTimeTextChanged(const QString& text)
{
    showLook(ui->widget_combobox_accumulation_time, accumulationTime(text).has_value());
}

void SettingDisplayItem::slotAccumulationTimeTextEditFinished()
{
    QLineEdit* edit = ui->widget_combobox_accumulation_time->comboBox()->lineEdit();
    const QString text = edit->text();
    // setText moves the cursor to the end, so the saved position puts it back after the unit is
    // appended; "100" edited mid-text becomes "100ms" with the cursor where it was.
    const int cursor = edit->cursorPosition();
    const std::optional<uint64_t> value = accumulationTime(text);
    if (!value) {
        return;
    }
    edit->setText(normalisedTimeText(text));
    edit->setCursorPosition(cursor);
    // Set after setText, so the applied border is the last look even if the rewrite fires a
    // text-change recolour.
    ui->widget_combobox_accumulation_time->setStyleProperty("border", kAppliedBorder);
    emit signalCumulativeTimeChanged(*value);
}

void SettingDisplayItem::slotFrameRateTextChanged(const QString& text)
{
    showLook(ui->widget_combobox_frame_rate, frameRateForSlowRate(text).has_value());
}

void SettingDisplayItem::slotFrameRateEditTextFinished()
{
    const std::optional<uint32_t> fps =
        frameRateForSlowRate(ui->widget_combobox_frame_rate->comboBox()->lineEdit()->text());
    if (!fps) {
        return;
    }
    emit signalFpsChanged(*fps);
    ui->widget_combobox_frame_rate->setStyleProperty("border", kAppliedBorder);
}
