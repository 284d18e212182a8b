/*
 * Shared behaviour of the export and cut dialogs. The subclass passes its form's widgets through
 * attachFields, and from then on every setter, getter and button slot works on those pointers.
 * Times are written and read as decimal texts of microsecond counts and stepped one second at a
 * time. The primary button accepts only when the optional check passes; every other exit closes
 * the dialog.
 */
#include "TrRecordingRangeDialog.h"

#include "DesktopHooks.h"
#include "DialogChrome.h"
#include "DialogNumberText.h"
#include "GuiThread.h"

#include <QLineEdit>
#include <QPushButton>

#include <limits>

namespace {
// The ceiling for reading and stepping times: the full unsigned 64-bit range.
constexpr uint64_t kMaxTime = std::numeric_limits<uint64_t>::max();
}

TrRecordingRangeDialog::TrRecordingRangeDialog(QWidget* parent) : QDialog(parent) {}

TrRecordingRangeDialog::~TrRecordingRangeDialog() = default;

void TrRecordingRangeDialog::attachFields(const Fields& fields)
{
    // Every other member dereferences these pointers, so attachFields must run before any setter,
    // getter or slot; until then they are null.
    fields_ = fields;
    agent_ = DialogChrome::install(this, fields_.titleName, fields_.winClose);
    DialogChrome::clearAutoDefaults(this);
    DialogChrome::applyButtons({fields_.save}, {fields_.cancel}, fields_.save);
}

void TrRecordingRangeDialog::setStartTime(uint64_t t)
{
    fields_.startTime->setText(QString::number(t));
}

void TrRecordingRangeDialog::setEndTime(uint64_t t)
{
    fields_.endTime->setText(QString::number(t));
}

void TrRecordingRangeDialog::setSaveDir(const QString& dir)
{
    fields_.saveDir->setText(dir);
}

void TrRecordingRangeDialog::setFileName(const QString& name)
{
    fields_.fileName->setText(name);
}

uint64_t TrRecordingRangeDialog::startTime() const
{
    return DialogNumberText::lenient(fields_.startTime->text(), kMaxTime);
}

uint64_t TrRecordingRangeDialog::endTime() const
{
    return DialogNumberText::lenient(fields_.endTime->text(), kMaxTime);
}

QString TrRecordingRangeDialog::saveDir() const
{
    return fields_.saveDir->text();
}

QString TrRecordingRangeDialog::outputFilePath() const
{
    // Joined without any normalising: folder "/data" and name "a.raw" give "/data/a.raw", while a
    // folder that already ends in "/" gives a doubled separator.
    return fields_.saveDir->text() + QLatin1Char('/') + fields_.fileName->text();
}

QString TrRecordingRangeDialog::startTimeText() const
{
    return fields_.startTime->text();
}

QString TrRecordingRangeDialog::endTimeText() const
{
    return fields_.endTime->text();
}

QString TrRecordingRangeDialog::fileName() const
{
    return fields_.fileName->text();
}

void TrRecordingRangeDialog::setAcceptCheck(std::function<bool()> check)
{
    acceptCheck_ = std::move(check);
}

void TrRecordingRangeDialog::on_pb_save_clicked()
{
    assertGuiThread("TrRecordingRangeDialog::on_pb_save_clicked");
    // With no check installed the button accepts at once; a refusing check leaves the dialog open
    // with its fields as they are.
    if (acceptCheck_ && !acceptCheck_()) {
        return;
    }
    accept();
}

void TrRecordingRangeDialog::on_pb_cancel_clicked()
{
    assertGuiThread("TrRecordingRangeDialog::on_pb_cancel_clicked");
    close();
}

void TrRecordingRangeDialog::on_pb_win_close_clicked()
{
    assertGuiThread("TrRecordingRangeDialog::on_pb_win_close_clicked");
    close();
}

void TrRecordingRangeDialog::on_pb_select_dir_clicked()
{
    assertGuiThread("TrRecordingRangeDialog::on_pb_select_dir_clicked");
    // The chooser opens at the folder currently typed in the field, not at the one first offered.
    const QString dir = desktop::existingDirectory(this, chooserCaption(), fields_.saveDir->text());
    if (!dir.isEmpty()) {
        fields_.saveDir->setText(dir);
    }
}

void TrRecordingRangeDialog::step(QLineEdit* field, int64_t delta)
{
    if (const auto text = DialogNumberText::stepped(field->text(), kMaxTime, delta, false)) {
        field->setText(*text);
    }
}

void TrRecordingRangeDialog::on_pb_start_time_sub_clicked()
{
    assertGuiThread("TrRecordingRangeDialog::on_pb_start_time_sub_clicked");
    // A negative step of one second; kTimeStepUs is in microseconds.
    step(fields_.startTime, -kTimeStepUs);
}

void TrRecordingRangeDialog::on_pb_start_time_plus_clicked()
{
    assertGuiThread("TrRecordingRangeDialog::on_pb_start_time_plus_clicked");
    step(fields_.startTime, kTimeStepUs);
}

void TrRecordingRangeDialog::on_pb_end_time_sub_clicked()
{
    assertGuiThread("TrRecordingRangeDialog::on_pb_end_time_sub_clicked");
    step(fields_.endTime, -kTimeStepUs);
}

void TrRecordingRangeDialog::on_pb_end_time_plus_clicked()
{
    assertGuiThread("TrRecordingRangeDialog::on_pb_end_time_plus_clicked");
    step(fields_.endTime, kTimeStepUs);
}
