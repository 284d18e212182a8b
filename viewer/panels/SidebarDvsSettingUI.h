#pragma once

#include "ParamFileWriter.h"
#include "SettingPanelBase.h"

#include "tavrion/ToolType.h"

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
// switch or list goes back to what the tool holds. ROI numbers only reach the tool. The file is
// rewritten by the panel's writer thread, in the order of the changes; everything in the panel
// that reads a parameter file (the camera's load at setCamera, Default, Load, Export) first waits
// for the writes asked for before it.
// Values from the camera: the panel's refresh and a delivery with its tool (slotToolValueDelivery,
// from the APS panel) give each value to the rows of its own tool's box; values delivered by name
// alone (slotParamChangedDelivery) reach every row of that name and type. GUI thread only; every
// tool call is synchronous.
class SidebarDvsSettingUI : public SettingPanelBase {
    Q_OBJECT
public:
    explicit SidebarDvsSettingUI(QWidget* parent = nullptr);
    // `output` takes the current file's rewrites, for tests.
    explicit SidebarDvsSettingUI(ParamFileWriter::OutputFactory output, QWidget* parent = nullptr);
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
    const std::shared_ptr<tavrion::DvsCamera>& camera() const { return m_camera; }
    // The current file's writer: flush() before reading the file.
    ParamFileWriter& paramFileWriter() const { return *m_fileWriter; }

public slots:
    void slotParamChangedDelivery(std::string name, int value);
    void slotParamChangedDelivery(std::string name, bool value);
    void slotParamChangedDelivery(std::string name, float value);
    void slotParamChangedDelivery(std::string name, std::string value);
    // A value of one tool (the APS panel's refresh): only the rows of that tool's box take it.
    void slotToolValueDelivery(tavrion::ToolType tool, std::string name, SettingPanelBase::ParamValue value);

    void slotRefreshConfig() override;

protected:
    bool hasParamCamera() const override { return m_camera != nullptr; }
    QString defaultParamFile() const override;
    bool loadParamFile(const std::string& path) override;
    bool exportParamFile(const std::string& path) override;

private:
    // The six boxes, in the order the main window builds them.
    enum Slot { Biases, TriggerIn, AntiFlicker, EventRateControl, EventTrailFilter, Roi, SlotCount };
    struct ToolBox {
        std::shared_ptr<tavrion::CameraTool> tool;
        SettingItemBox* box = nullptr; // in the column; null when the tool has no box
    };
    struct BoxSpec;

    void buildBox(Slot slot, std::shared_ptr<tavrion::CameraTool> tool);
    void addRows(Slot slot, tavrion::CameraTool& tool, SettingItemBox& box);
    // Connects a row's changes to its box's tool and the panel's values to the row.
    template <class T, class Row>
    void connectRow(Slot slot, Row* row);
    bool roiValueChanged(const std::string& name, int value);
    // Gives a value read from a tool to the rows of that tool's box; nothing without a box.
    void showToolValue(tavrion::ToolType type, const std::string& name, const ParamValue& value);

    // Every row change of every box: applied to its box's tool; a value the tool took goes into
    // the current file under the tool's root.
    template <class T>
    void applyChange(Slot slot, QObject* row, const std::string& name, const T& value);

    static const BoxSpec& specOf(Slot slot);
    static Slot slotOf(tavrion::ToolType type, bool* found);

    std::shared_ptr<tavrion::DvsCamera> m_camera;
    std::array<ToolBox, SlotCount> m_tools;
    std::vector<SettingBaseWithLineEdit*> m_roiRows;   // owned by the ROI box
    AppConfig* m_appConfig = nullptr;                  // the settings singleton, not owned
    std::unique_ptr<ParamFileWriter> m_fileWriter;     // drained and joined with the panel
};
