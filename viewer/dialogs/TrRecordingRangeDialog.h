#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>

class QLineEdit;
class QPushButton;
class QWidget;
class TrWindowAgent;

// The shared part of the export and cut dialogs: a range of the open recording, a folder and a
// file name in the form's line edits. The dialog performs nothing; it accepts after its primary
// button when the installed check (if any) passes, and rejects after Cancel, the title-bar close
// button or Escape.
class TrRecordingRangeDialog : public QDialog {
    Q_OBJECT
public:
    ~TrRecordingRangeDialog() override;

    void setStartTime(uint64_t t);
    void setEndTime(uint64_t t);
    void setSaveDir(const QString& dir);
    void setFileName(const QString& name);

    // The times as unsigned 64-bit decimals; 0 for a text that does not parse.
    uint64_t startTime() const;
    uint64_t endTime() const;
    QString saveDir() const;
    // Folder, "/", file name, joined as they stand.
    QString outputFilePath() const;

    // The field texts as typed, for a check that must tell "0" from a text that does not parse.
    QString startTimeText() const;
    QString endTimeText() const;
    QString fileName() const;

    // Run when the primary button is pressed; the dialog accepts only when it returns true.
    void setAcceptCheck(std::function<bool()> check);
    TrWindowAgent* windowAgent() const { return agent_; }

    // One press of a time field's plus or minus button: one second.
    static constexpr int64_t kTimeStepUs = 1'000'000;

protected:
    struct Fields {
        QLineEdit* startTime;
        QLineEdit* endTime;
        QLineEdit* saveDir;
        QLineEdit* fileName;
        QWidget* titleName;
        QPushButton* winClose;
        QPushButton* save;
        QPushButton* cancel;
    };

    explicit TrRecordingRangeDialog(QWidget* parent);
    // Called by the twin once its form is set up.
    void attachFields(const Fields& fields);
    // The folder chooser's caption, translated in the twin's context.
    virtual QString chooserCaption() const = 0;

private slots:
    void on_pb_save_clicked();
    void on_pb_cancel_clicked();
    void on_pb_win_close_clicked();
    void on_pb_select_dir_clicked();
    void on_pb_start_time_sub_clicked();
    void on_pb_start_time_plus_clicked();
    void on_pb_end_time_sub_clicked();
    void on_pb_end_time_plus_clicked();

private:
    void step(QLineEdit* field, int64_t delta);

    Fields fields_{};
    TrWindowAgent* agent_ = nullptr;
    std::function<bool()> acceptCheck_;
};
