#pragma once

#include "GeneralSettingsCheck.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TrGeneralSetting;
}
class AppConfig;
class QLineEdit;
class TrWindowAgent;

// "General Settings": the default folders, trigger-started recording and the colour scheme.
// Nothing takes effect before Save, which stores only values that pass the Save check, writes the
// settings file and emits signalTriggerInSaveFileParamChanged once; Cancel and the title-bar close
// button leave the settings untouched. exec() returns rejected either way.
class TrGeneralSetting : public QDialog {
    Q_OBJECT
public:
    explicit TrGeneralSetting(QWidget* parent = nullptr);
    // On a given settings object instead of the process-wide one.
    TrGeneralSetting(AppConfig* config, QWidget* parent);
    ~TrGeneralSetting() override;

    TrWindowAgent* windowAgent() const { return agent_; }

signals:
    void signalTriggerInSaveFileParamChanged();

private slots:
    void on_pb_win_close_clicked();
    void on_pb_cancel_clicked();
    void on_pb_save_clicked();
    void on_pb_select_dir_clicked();
    void on_pb_select_video_save_path_clicked();
    void on_pb_add_trigger_in_before_time_clicked();
    void on_pb_sub_trigger_in_before_time_clicked();
    void on_pb_add_trigger_in_after_time_clicked();
    void on_pb_sub_trigger_in_after_time_clicked();
    void on_lw_general_setting_items_currentRowChanged(int row);

private:
    void fill();
    void step(QLineEdit* field, int delta);
    void chooseFolder(QLineEdit* field, const QString& storedFolder);
    void clearMarks();
    void markRefused(const GeneralSettingsCheck::Result& result);

    std::unique_ptr<Ui::TrGeneralSetting> ui;
    AppConfig* config_ = nullptr;
    TrWindowAgent* agent_ = nullptr;
};
