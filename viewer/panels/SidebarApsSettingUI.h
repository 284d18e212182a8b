#pragma once

#include "SettingPanelBase.h"

#include "tavrion/ToolType.h"

#include <memory>
#include <string>

namespace tavrion {
class CameraTool;
class FusionCamera;
} // namespace tavrion
class AppConfig;
class QPushButton;
class SettingBaseWithLineEdit;
class SettingItemBox;

// The frame sensor's panel "APS Setting" of the combined camera: the buttons Default, Refresh,
// Load and Export on the camera's parameter files, the box "APS" with a row per parameter of the
// frame-sensor tool, and the box "APS Manual Calibration" with the two offsets and "Apply".
//
// A row change goes to the tool at once and nothing is written into a parameter file; a refused
// value shows on its row (a red number field, a switch set back). The refresh reads every tool of
// the camera: each value leaves by name through signalSetValue and with its tool through
// signalSetToolValue (to the DVS panel's rows of that tool), and the frame-sensor tool's values
// reach the rows of the "APS" box as well. A value that cannot be read
// is skipped. After "Apply" the offsets, which the calibration has just taken in, start again at 0;
// after an Apply refused by its receiver they stay.
// GUI thread only; every tool and camera call is synchronous.
class SidebarApsSettingUI : public SettingPanelBase {
    Q_OBJECT
public:
    explicit SidebarApsSettingUI(QWidget* parent = nullptr);
    ~SidebarApsSettingUI() override;

    // The buttons row just before the trailing stretch, and the camera kept. Empty: the camera is
    // dropped and the buttons row taken out.
    void setCamera(std::shared_ptr<tavrion::FusionCamera> camera);
    // Rebuilds the "APS" box; an empty tool removes it and keeps the tool held before.
    void setApsToolUI(std::shared_ptr<tavrion::CameraTool> tool);
    // Rebuilds the "APS Manual Calibration" box; its rows and both offsets start at 0, silently.
    void addManualCalibrationBox();
    // Takes the buttons row out, removes both boxes and sets the offsets to 0 silently; the tool
    // and the camera stay.
    void resetToolUIs();
    // Called by a receiver of signalApplyCaliOffset (directly connected, while it runs) that
    // writes nothing: the offsets stay in the rows, as they stay in use.
    void refuseApply();

    // For the tests and the main window: what the panel shows.
    SettingItemBox* apsBox() const { return m_apsBox; }
    SettingItemBox* calibrationBox() const { return m_calibrationBox; }
    SettingBaseWithLineEdit* offsetRow(bool y) const { return y ? m_offsetYRow : m_offsetXRow; }
    QPushButton* applyButton() const { return m_applyButton; }
    const std::shared_ptr<tavrion::FusionCamera>& camera() const { return m_camera; }
    double offsetX() const { return m_offsetX; }
    double offsetY() const { return m_offsetY; }

signals:
    void signalManualCaliOffsetXY(double dx, double dy);
    void signalApplyCaliOffset();
    // Each value of a refresh with the tool it was read from, so that it reaches only that tool's
    // rows (several tools share a parameter name, "enable" among them).
    void signalSetToolValue(tavrion::ToolType tool, std::string name, SettingPanelBase::ParamValue value);

public slots:
    void onApsBoolValueChanged(std::string name, bool value);
    void onApsSliderValueChanged(std::string name, int value);
    void onApsSliderFloatValueChanged(std::string name, int value);
    void slotRefreshConfig() override;

protected:
    bool hasParamCamera() const override { return m_camera != nullptr; }
    QString defaultParamFile() const override;
    bool loadParamFile(const std::string& path) override;
    bool exportParamFile(const std::string& path) override;

private:
    void addApsRows(tavrion::CameraTool& tool, SettingItemBox& box);
    SettingBaseWithLineEdit* addOffsetRow(SettingItemBox& box, const char* key, const QString& tip, double& offset);
    void addApplyButton(SettingItemBox& box);
    void onApplyPressed();
    // Both offsets and their rows back to 0, reporting nothing.
    void zeroOffsets();
    // The calibration box deleted with its rows, and both offsets at 0, reporting nothing.
    void removeCalibrationBox();
    template <class T>
    void applyChange(const std::string& name, const T& value);

    std::shared_ptr<tavrion::FusionCamera> m_camera;
    std::shared_ptr<tavrion::CameraTool> m_apsTool;
    SettingItemBox* m_apsBox = nullptr;         // in the column; null when absent
    SettingItemBox* m_calibrationBox = nullptr; // in the column; null when absent
    SettingBaseWithLineEdit* m_offsetXRow = nullptr; // owned by the calibration box
    SettingBaseWithLineEdit* m_offsetYRow = nullptr;
    QPushButton* m_applyButton = nullptr;
    AppConfig* m_appConfig = nullptr; // the settings singleton, not owned
    double m_offsetX = 0.0;
    double m_offsetY = 0.0;
    bool m_applyRefused = false; // set by refuseApply while signalApplyCaliOffset is delivered
};
