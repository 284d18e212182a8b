/*
 * The frame-sensor panel turns the frame-sensor tool's parameters into rows, keeps two manual
 * calibration offsets, and reads every tool of the combined camera on refresh. setCamera places or
 * takes out the buttons row. setApsToolUI and addManualCalibrationBox each rebuild one box through
 * removeBox and placeBox, so calling either again replaces its box. A row change reaches
 * applyChange, which sets the parameter on the held tool and lets showRefused mark the row. The
 * offsets live in m_offsetX and m_offsetY, and onApplyPressed zeroes them unless a directly
 * connected receiver calls refuseApply during signalApplyCaliOffset.
 */
#include "SidebarApsSettingUI.h"

#include "AppConfig.h"
#include "GuiThread.h"
#include "SettingBaseWithLineEdit.h"
#include "SettingBaseWithSwitchButton.h"
#include "SettingItemBox.h"

#include "tavrion/CameraTool.h"
#include "tavrion/FusionCamera.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <type_traits>
#include <variant>

using tavrion::CameraTool;
using tavrion::ToolParameterType;
using tavrion::ToolType;

namespace {

// Style sheet of the Apply button: a rounded filled button with darker shades on hover and press.
const char* const kApplySheet = "\n    QPushButton {\n        border: none;\n        border-radius: 10px;\n"
                                "        background: #004B6A;\n        color: rgb(255, 255, 255);\n"
                                "        font: 10px \"Noto Sans SC Medium\";\n    }\n    QPushButton:hover {\n"
                                "        background: #004460;\n    }\n    QPushButton:pressed {\n"
                                "        background: #002D40;\n    }\n";

// Both offset rows get the range -kOffsetLimit to kOffsetLimit, that is -100 to 100.
constexpr int kOffsetLimit = 100;

} // namespace

SidebarApsSettingUI::SidebarApsSettingUI(QWidget* parent)
    : SettingPanelBase(QStringLiteral("SidebarApsSettingUI"), tr("APS Setting"), parent)
{
    // The row is created hidden here and only enters the column once setCamera gets a camera.
    createButtonsRow();
    // defaultParamFile reads the fused default path from this singleton, so it has to be set
    // before the Default button can act.
    m_appConfig = AppConfig::instance();
}

SidebarApsSettingUI::~SidebarApsSettingUI() = default;

// ---- Camera and boxes --------------------------------------------------------------------------

void SidebarApsSettingUI::setCamera(std::shared_ptr<tavrion::FusionCamera> camera)
{
    assertGuiThread("SidebarApsSettingUI::setCamera");
    // An empty camera only drops the camera and hides the buttons; the boxes and m_apsTool stay
    // until resetToolUIs.
    if (!camera) {
        m_camera.reset();
        takeButtonsRowOut();
        return;
    }
    // Before the stretch: on another camera the old boxes, rebuilt next, come after it again.
    placeButtonsRow(RowPlace::BeforeLast);
    m_camera = std::move(camera);
}

void SidebarApsSettingUI::setApsToolUI(std::shared_ptr<CameraTool> tool)
{
    assertGuiThread("SidebarApsSettingUI::setApsToolUI");
    // The old box goes first, so no call leaves stale rows; an empty tool returns below with
    // m_apsTool unchanged.
    removeBox(m_apsBox);
    if (!tool) {
        qDebug().noquote() << "camera device is null .";
        return;
    }
    // Kept even when the tool has no parameters, so applyChange and the refresh still use it while
    // no box is shown.
    m_apsTool = tool;
    if (tool->getAllParamInfo().empty()) {
        qDebug().noquote() << "camera aps infos is null .";
        return;
    }
    auto* box = new SettingItemBox();
    box->setTitle(tr("APS"));
    addApsRows(*tool, *box);
    placeBox(box);
    // Stored only after placing, so m_apsBox stays null whenever the tool produced no box.
    m_apsBox = box;
}

void SidebarApsSettingUI::addApsRows(CameraTool& tool, SettingItemBox& box)
{
    // A parameter whose detailed info cannot be read gets no row, and neither do String and Enum
    // parameters.
    for (const auto& [name, basic] : tool.getAllParamInfo()) {
        const QString tip = QString::fromStdString(basic.description);
        switch (basic.type) {
        case ToolParameterType::Int: {
            tavrion::IntParameterInfo info;
            if (tool.getParamInfo(name, info)) {
                // Int rows start at the parameter's default, not at what the tool holds; a refresh
                // shows the held values.
                auto* row = numberRow(name, tip, info, info.defaultValue);
                connect(row, &SettingBaseWithLineEdit::signalItemValueChanged, this,
                        &SidebarApsSettingUI::onApsSliderValueChanged);
                box.addWidget(row);
            }
            break;
        }
        case ToolParameterType::Float: {
            tavrion::FloatParameterInfo info;
            if (tool.getParamInfo(name, info)) {
                // The row shows whole numbers, and its changes come back through the float slot as
                // a float of that whole number: a range 0.5 to 9.8 shows as 0 to 9.
                auto* row = floatRow(name, tip, info);
                connect(row, &SettingBaseWithLineEdit::signalItemValueChanged, this,
                        &SidebarApsSettingUI::onApsSliderFloatValueChanged);
                box.addWidget(row);
            }
            break;
        }
        case ToolParameterType::Bool: {
            tavrion::BoolParameterInfo info;
            if (tool.getParamInfo(name, info)) {
                auto* row = switchRow(name, tip);
                // The switch starts at the parameter's default.
                row->setValue(info.defaultValue);
                connect(row, &SettingBaseWithSwitchButton::signalItemValueChanged, this,
                        &SidebarApsSettingUI::onApsBoolValueChanged);
                box.addWidget(row);
            }
            break;
        }
        case ToolParameterType::String:
        case ToolParameterType::Enum:
        default:
            break;
        }
    }
}

void SidebarApsSettingUI::addManualCalibrationBox()
{
    assertGuiThread("SidebarApsSettingUI::addManualCalibrationBox");
    // A new box shows 0 in both rows: offsets kept from the last box would go out with the next
    // change of either row, and "Apply" would write them into the camera's calibration.
    removeCalibrationBox();
    auto* box = new SettingItemBox();
    box->setTitle(tr("APS Manual Calibration"));
    // Each row is bound by reference to its own member offset, which lives as long as the panel.
    m_offsetXRow = addOffsetRow(*box, "Offset X", tr("Set aps offset x."), m_offsetX);
    m_offsetYRow = addOffsetRow(*box, "Offset Y", tr("Set aps offset y."), m_offsetY);
    addApplyButton(*box);
    placeBox(box);
    m_calibrationBox = box;
}

SettingBaseWithLineEdit* SidebarApsSettingUI::addOffsetRow(SettingItemBox& box, const char* key, const QString& tip,
                                                           double& offset)
{
    tavrion::IntParameterInfo range;
    range.min = -kOffsetLimit;
    range.max = kOffsetLimit;
    // Rows start at 0, which matches the offsets zeroed by removeCalibrationBox just before.
    auto* row = numberRow(key, tip, range, 0);
    // The row is the connection's context, so the lambda goes when the row is deleted with its
    // box. Every change of either row emits both offsets: X set to 5 with Y at -3 emits (5, -3).
    connect(row, &SettingBaseWithLineEdit::signalItemValueChanged, row, [this, &offset](std::string, int value) {
        offset = static_cast<double>(value);
        emit signalManualCaliOffsetXY(m_offsetX, m_offsetY);
    });
    box.addWidget(row);
    return row;
}

void SidebarApsSettingUI::addApplyButton(SettingItemBox& box)
{
    // A margin-free holder puts the fixed-size button on the right, 9 px from the edge.
    auto* holder = new QWidget();
    holder->setContentsMargins(0, 0, 0, 0);
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 9, 0);
    line->addStretch();
    m_applyButton = new QPushButton(tr("Apply"), holder);
    m_applyButton->setFixedSize(60, 20);
    m_applyButton->setStyleSheet(kApplySheet);
    line->addWidget(m_applyButton);
    // Reacts on press, not on release.
    connect(m_applyButton, &QPushButton::pressed, this, &SidebarApsSettingUI::onApplyPressed);
    box.addWidget(holder);
}

void SidebarApsSettingUI::onApplyPressed()
{
    // Cleared before the emission so that only a refuseApply made while it is delivered counts for
    // this press.
    m_applyRefused = false;
    emit signalApplyCaliOffset();
    // The calibration has folded the offsets in; keeping them here would send them a second time
    // with the next change of either row. A refused Apply folded nothing: the offsets are still
    // in use, and rows at 0 would drop one row's shift at the next change of the other.
    if (!m_applyRefused) {
        zeroOffsets();
    }
}

void SidebarApsSettingUI::refuseApply()
{
    m_applyRefused = true;
}

void SidebarApsSettingUI::zeroOffsets()
{
    m_offsetX = 0.0;
    m_offsetY = 0.0;
    // The rows are null without a calibration box; the blocker keeps setValue from sending the
    // offsets out again.
    for (SettingBaseWithLineEdit* row : {m_offsetXRow, m_offsetYRow}) {
        if (row != nullptr) {
            const QSignalBlocker quiet(row);
            row->setValue(0);
        }
    }
}

void SidebarApsSettingUI::resetToolUIs()
{
    assertGuiThread("SidebarApsSettingUI::resetToolUIs");
    takeButtonsRowOut();
    // Removes the "APS" box but keeps m_apsTool.
    setApsToolUI(nullptr);
    removeCalibrationBox();
}

void SidebarApsSettingUI::removeCalibrationBox()
{
    // removeBox nulls only the box pointer; the row and button pointers are cleared here because
    // they went with the box.
    removeBox(m_calibrationBox);
    m_offsetXRow = nullptr;
    m_offsetYRow = nullptr;
    m_applyButton = nullptr;
    m_offsetX = 0.0;
    m_offsetY = 0.0;
}

// ---- Values from the camera --------------------------------------------------------------------

void SidebarApsSettingUI::slotRefreshConfig()
{
    assertGuiThread("SidebarApsSettingUI::slotRefreshConfig");
    if (m_camera) {
        // Every tool of the camera is read, not just the frame sensor's.
        for (const tavrion::ToolInfo& info : m_camera->getAllToolsInfo()) {
            const std::shared_ptr<CameraTool> tool = m_camera->getTool(info.type);
            if (!tool) {
                continue;
            }
            // Only the tool that is the very object held in m_apsTool feeds the own box; other
            // tools' values leave by signal only.
            SettingItemBox* ownRows = tool == m_apsTool ? m_apsBox : nullptr;
            const ToolType type = info.type;
            readValues(*tool, info.name, [this, ownRows, type](const std::string& name, const ParamValue& value) {
                // std::visit picks the signalSetValue overload of the held alternative, so an int
                // value reaches only int slots.
                std::visit([this, &name](const auto& v) { emit signalSetValue(name, v); }, value);
                emit signalSetToolValue(type, name, value);
                if (ownRows != nullptr) {
                    showInRows(*ownRows, name, value);
                }
            });
        }
    }
    // Repaints even without a camera, which is all Refresh does then.
    update();
}

// ---- Buttons -----------------------------------------------------------------------------------

QString SidebarApsSettingUI::defaultParamFile() const
{
    return m_appConfig->fusionDefaultConfigPath;
}

bool SidebarApsSettingUI::loadParamFile(const std::string& path)
{
    // Without a camera the call fails, so the button reports failure.
    return m_camera && m_camera->loadCameraConfigParams(path);
}

bool SidebarApsSettingUI::exportParamFile(const std::string& path)
{
    return m_camera && m_camera->exportCameraConfigParams(path);
}

// ---- Changes from the rows ---------------------------------------------------------------------

template <class T>
void SidebarApsSettingUI::applyChange(const std::string& name, const T& value)
{
    // Taken first: sender() is the row only while this runs inside a slot called by the row's
    // signal.
    QObject* row = sender();
    if (!m_apsTool) {
        return;
    }
    // The setParam overload is chosen by T: int, float or bool.
    const bool accepted = m_apsTool->setParam(name, value);
    showRefused(*m_apsTool, name, accepted, row);
}

void SidebarApsSettingUI::onApsBoolValueChanged(std::string name, bool value)
{
    applyChange(name, value);
}

void SidebarApsSettingUI::onApsSliderValueChanged(std::string name, int value)
{
    applyChange(name, value);
}

void SidebarApsSettingUI::onApsSliderFloatValueChanged(std::string name, int value)
{
    // The float row reports a whole number, e.g. 3 becomes 3.0f for the tool.
    applyChange(name, static_cast<float>(value));
}
