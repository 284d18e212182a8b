#pragma once

#include "SettingPanelBase.h"
#include "TrMessageType.h"

#include "tavrion/ToolType.h"

#include <QVariant>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace tavrion {
class CameraTool;
class DvsCamera;
} // namespace tavrion
class AppConfig;
class SettingBaseWithLineEdit;
class SettingItemBox;

// The event sensor's panel "DVS Setting": one folded box per camera tool with a row per
// parameter, and for a lone event camera the buttons Default, Refresh, Load and Export.
//
// A change of a row goes to its tool at once (setParam); a value the tool took is written into the
// current parameter file (its tool's root), a refused one is not: the number row turns red, a
// switch or list goes back to what the tool holds. ROI numbers only reach the tool.
// Values from the camera: the panel's refresh gives each value to the rows of its own tool's box;
// values delivered by name (slotParamChangedDelivery, from the APS panel) reach every row of that
// name and type. GUI thread only; every tool and file call is synchronous.
class SidebarDvsSettingUI : public SettingPanelBase {
    Q_OBJECT
public:
    explicit SidebarDvsSettingUI(QWidget* parent = nullptr);
    ~SidebarDvsSettingUI() override;

    // A lone event camera: the buttons row on top, and the current parameter file loaded into it
    // (not for an Ethernet camera or the "Tavrion.320camera"). Empty: the camera is dropped and the
    // buttons row taken out.
    void setCamera(std::shared_ptr<tavrion::DvsCamera> camera);

    // Each rebuilds its tool's box; an empty tool removes it.
    void setBiasesToolUI(std::shared_ptr<tavrion::CameraTool> tool);
    void setTriggerInToolUI(std::shared_ptr<tavrion::CameraTool> tool);
    void setAntiFlickerToolUI(std::shared_ptr<tavrion::CameraTool> tool);
    void setEventRateControlToolUI(std::shared_ptr<tavrion::CameraTool> tool);
    void setEventTrailFilterToolUI(std::shared_ptr<tavrion::CameraTool> tool);
    // Ends with a refresh from the camera.
    void setROIToolUI(std::shared_ptr<tavrion::CameraTool> tool);
    // Takes the buttons row out and removes every box; the camera stays.
    void resetToolUIs();

    // For the tests and the main window: what the panel shows.
    SettingItemBox* box(tavrion::ToolType type) const;
    QWidget* buttonsRow() const { return m_buttonsRow; }
    const std::shared_ptr<tavrion::DvsCamera>& camera() const { return m_camera; }

signals:
    void signalSetValue(std::string name, int value);
    void signalSetValue(std::string name, bool value);
    void signalSetValue(std::string name, float value);
    void signalSetValue(std::string name, std::string value);
    void signalShowLeftBottomTips(QString tips, TrMessageType type = TrMessageSuccess, QString file_path = QString());

public slots:
    void slotParamChangedDelivery(std::string name, int value);
    void slotParamChangedDelivery(std::string name, bool value);
    void slotParamChangedDelivery(std::string name, float value);
    void slotParamChangedDelivery(std::string name, std::string value);

    void slotDefaultConfig();
    void slotRefreshConfig();
    void slotLoadConfig();
    void slotExportConfig();

private slots:
    void onBiasSliderValueChanged(std::string name, int value);
    void onTriggerInSliderValueChanged(std::string name, bool value);
    void onAntiFlickerSliderValueChanged(std::string name, int value);
    void onAntiFlickerSliderValueChanged(std::string name, bool value);
    void onAntiFlickerSliderFloatValueChanged(std::string name, int value);
    void onAntiFlickerSliderEnumValueChanged(std::string name, std::string value);
    void onEventRateControlSliderValueChanged(std::string name, int value);
    void onEventRateControlSliderValueChanged(std::string name, bool value);
    void onEventTrailFilterSliderValueChanged(std::string name, int value);
    void onEventTrailFilterSliderValueChanged(std::string name, bool en);
    void onEventTrailFilterSliderValueChanged(std::string name, std::string value);
    void onROISliderValueChanged(std::string name, int value);
    void onROISliderValueChanged(std::string name, bool value);
    void onROISliderValueChanged(std::string name, std::string value);

private:
    // The six boxes, in the order the main window builds them.
    enum Slot { Biases, TriggerIn, AntiFlicker, EventRateControl, EventTrailFilter, Roi, SlotCount };
    struct ToolBox {
        std::shared_ptr<tavrion::CameraTool> tool;
        SettingItemBox* box = nullptr; // in the column; null when the tool has no box
    };
    struct BoxSpec;

    QWidget* createButtonsRow();
    void takeButtonsRowOut();
    void buildBox(Slot slot, std::shared_ptr<tavrion::CameraTool> tool);
    void addRows(const BoxSpec& spec, tavrion::CameraTool& tool, SettingItemBox& box);
    // Refresh of one tool's rows from what the tool holds.
    void refreshBox(tavrion::CameraTool& tool, const std::string& toolName, SettingItemBox& box);
    bool roiValueChanged(const std::string& name, int value);
    // The loads of Default and Load: refresh, then the outcome tip.
    void loadIntoCamera(const QString& path);

    // Applies one row change to its tool; a value the tool took goes into the current file.
    template <class T>
    void applyChange(Slot slot, const std::string& name, const T& value, const QVariant& fileValue);
    // A refused change: the row that sent it shows it.
    void showRefused(tavrion::CameraTool& tool, const std::string& name, bool accepted);

    static const BoxSpec& specOf(Slot slot);
    static Slot slotOf(tavrion::ToolType type, bool* found);

    std::shared_ptr<tavrion::DvsCamera> m_camera;
    std::array<ToolBox, SlotCount> m_tools;
    QWidget* m_buttonsRow = nullptr;                   // a child of the column while it is placed, else owned here
    std::vector<SettingBaseWithLineEdit*> m_roiRows;   // owned by the ROI box
    AppConfig* m_appConfig = nullptr;                  // the settings singleton, not owned
};
