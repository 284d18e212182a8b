/*
 * The event-sensor panel builds one box per tool slot from a fixed table of specs that decides
 * which parameter types get rows and where they go. Every set...ToolUI call goes through buildBox.
 * An accepted row change is set on the slot's tool and recorded through ParamFileWriter in the
 * current parameter file under the tool's root, while ROI rows go through a value callback and are
 * not written. Values come by name through signalSetValue, which reaches every row of that type,
 * or by tool through slotToolValueDelivery and the refresh, which reach only that tool's box. The
 * writer is flushed before the camera loads or exports, so the file holds every change made so
 * far.
 */
#include "SidebarDvsSettingUI.h"

#include "AppConfig.h"
#include "GuiThread.h"
#include "SettingBaseWithComboBox.h"
#include "SettingBaseWithLineEdit.h"
#include "SettingBaseWithSwitchButton.h"
#include "SettingItemBox.h"

#include "tavrion/CameraTool.h"
#include "tavrion/DvsCamera.h"

#include <QDebug>
#include <QFileInfo>
#include <QVariant>
#include <QVBoxLayout>

#include <type_traits>

using tavrion::CameraTool;
using tavrion::ToolParameterType;
using tavrion::ToolType;

namespace {

// Where a row of one parameter type goes in its box; None: the type gets no row.
enum class Place { None, Append, First, Second };

// First and Second insert at a fixed index, so each later row placed there pushes the earlier ones
// down, and the final order follows the key order of the parameters.
void place(SettingItemBox& box, QWidget* row, Place where)
{
    switch (where) {
    case Place::First:
        box.insertWidget(row, 0);
        break;
    case Place::Second:
        box.insertWidget(row, 1);
        break;
    case Place::Append:
    // addRows never places a None row; here it would simply be appended.
    case Place::None:
        box.addWidget(row);
        break;
    }
}

// How a value is written into the current file: a float as a floating-point number, so the next
// load hands it to the float setter.
QVariant fileValueOf(int value)
{
    return QVariant(value);
}
QVariant fileValueOf(bool value)
{
    return QVariant(value);
}
QVariant fileValueOf(float value)
{
    // Stored as a double, so that the number reads back as a floating-point value.
    return QVariant(static_cast<double>(value));
}
QVariant fileValueOf(const std::string& value)
{
    return QVariant(QString::fromStdString(value));
}

} // namespace

// What each box shows and where its rows go.
struct SidebarDvsSettingUI::BoxSpec {
    ToolType type;
    const char* title;
    // The group under which applyChange writes this tool's values in the current file.
    const char* root;
    Place intRow;
    Place floatRow;
    Place boolRow;
    Place enumRow;
};

const SidebarDvsSettingUI::BoxSpec& SidebarDvsSettingUI::specOf(Slot slot)
{
    // Indexed by Slot, so the entries have to stay in the order of the Slot values, SlotCount of
    // them.
    static const BoxSpec specs[SlotCount] = {
        {ToolType::Biases, QT_TRANSLATE_NOOP("SidebarDvsSettingUI", "Biases"), "Biases", Place::Append, Place::None,
         Place::None, Place::None},
        {ToolType::TriggerIn, QT_TRANSLATE_NOOP("SidebarDvsSettingUI", "Trigger In"), "TriggerIn", Place::None,
         Place::None, Place::Append, Place::None},
        {ToolType::AntiFlicker, QT_TRANSLATE_NOOP("SidebarDvsSettingUI", "Anti Flicker"), "AntiFlicker",
         Place::Append, Place::Append, Place::First, Place::Second},
        {ToolType::EventRateControl, QT_TRANSLATE_NOOP("SidebarDvsSettingUI", "Event Rate Control"),
         "EventRateControl", Place::Append, Place::None, Place::Append, Place::None},
        {ToolType::EventTrailFilter, QT_TRANSLATE_NOOP("SidebarDvsSettingUI", "Event Trail Filter"),
         "EventTrailFilter", Place::Append, Place::None, Place::Append, Place::Append},
        // ROI numbers go through the ROI value callback, not the current file.
        {ToolType::ROI, QT_TRANSLATE_NOOP("SidebarDvsSettingUI", "ROI"), "ROI", Place::Append, Place::None,
         Place::Append, Place::None},
    };
    return specs[slot];
}

SidebarDvsSettingUI::Slot SidebarDvsSettingUI::slotOf(ToolType type, bool* found)
{
    // Linear search, and the first spec with that type wins; when none matches the returned Biases
    // must not be used, as box() does by checking found.
    for (int slot = 0; slot < SlotCount; ++slot) {
        if (specOf(static_cast<Slot>(slot)).type == type) {
            *found = true;
            return static_cast<Slot>(slot);
        }
    }
    *found = false;
    return Biases;
}

// ---- Construction ------------------------------------------------------------------------------

SidebarDvsSettingUI::SidebarDvsSettingUI(QWidget* parent)
    : SidebarDvsSettingUI(ParamFileWriter::OutputFactory(), parent)
{
}

// The writer gets the output factory; the one-argument constructor passes a default-constructed
// one.
SidebarDvsSettingUI::SidebarDvsSettingUI(ParamFileWriter::OutputFactory output, QWidget* parent)
    : SettingPanelBase(QStringLiteral("SidebarDvsSettingUI"), tr("DVS Setting"), parent),
      m_fileWriter(std::make_unique<ParamFileWriter>(std::move(output)))
{
    // Hidden until setCamera places it at the top of the column.
    createButtonsRow();
    m_appConfig = AppConfig::instance();
}

SidebarDvsSettingUI::~SidebarDvsSettingUI() = default;

// ---- Camera and boxes --------------------------------------------------------------------------

void SidebarDvsSettingUI::setCamera(std::shared_ptr<tavrion::DvsCamera> camera)
{
    assertGuiThread("SidebarDvsSettingUI::setCamera");
    if (!camera) {
        m_camera.reset();
        takeButtonsRowOut();
        return;
    }
    placeButtonsRow(RowPlace::Top);

    m_camera = std::move(camera);
    const tavrion::CameraDescription description = m_camera->getDescription();
    // For a camera on an Ethernet interface, or of the one named product, the saved current file
    // is not loaded.
    if (description.interfaceType == tavrion::ETHERNET || description.product == "Tavrion.320camera") {
        return;
    }
    const QString path = m_appConfig->dvsCameraCurrentConfigPath;
    m_fileWriter->flush(); // the camera gets every change made so far
    // Without the file nothing is loaded and no tip is shown.
    if (!QFileInfo::exists(path)) {
        return;
    }
    // The path is handed over in the local 8-bit encoding.
    if (!m_camera->loadCameraConfigParams(path.toLocal8Bit().toStdString())) {
        // The operator has to learn that the camera did not get the saved values.
        emit signalShowLeftBottomTips(tr("Failed to load camera parameters."), TrMessageError, path);
    }
}

void SidebarDvsSettingUI::setBiasesToolUI(std::shared_ptr<CameraTool> tool)
{
    buildBox(Biases, std::move(tool));
}

void SidebarDvsSettingUI::setTriggerInToolUI(std::shared_ptr<CameraTool> tool)
{
    buildBox(TriggerIn, std::move(tool));
}

void SidebarDvsSettingUI::setAntiFlickerToolUI(std::shared_ptr<CameraTool> tool)
{
    buildBox(AntiFlicker, std::move(tool));
}

void SidebarDvsSettingUI::setEventRateControlToolUI(std::shared_ptr<CameraTool> tool)
{
    buildBox(EventRateControl, std::move(tool));
}

void SidebarDvsSettingUI::setEventTrailFilterToolUI(std::shared_ptr<CameraTool> tool)
{
    buildBox(EventTrailFilter, std::move(tool));
}

void SidebarDvsSettingUI::setROIToolUI(std::shared_ptr<CameraTool> tool)
{
    // Taken before the move, since the tool is empty afterwards; only a built ROI box triggers the
    // refresh that fills every box from the camera.
    const bool built = tool != nullptr;
    buildBox(Roi, std::move(tool));
    if (built) {
        slotRefreshConfig();
    }
}

void SidebarDvsSettingUI::resetToolUIs()
{
    assertGuiThread("SidebarDvsSettingUI::resetToolUIs");
    takeButtonsRowOut();
    // Each call removes its box and logs the empty tool; the tools held in m_tools stay.
    setBiasesToolUI(nullptr);
    setTriggerInToolUI(nullptr);
    setAntiFlickerToolUI(nullptr);
    setEventRateControlToolUI(nullptr);
    setEventTrailFilterToolUI(nullptr);
    setROIToolUI(nullptr);
}

SettingItemBox* SidebarDvsSettingUI::box(ToolType type) const
{
    bool found = false;
    const Slot slot = slotOf(type, &found);
    // A type that is not in the table, or a slot without a built box, gives null.
    return found ? m_tools[slot].box : nullptr;
}

void SidebarDvsSettingUI::buildBox(Slot slot, std::shared_ptr<CameraTool> tool)
{
    assertGuiThread("SidebarDvsSettingUI::buildBox");
    const BoxSpec& spec = specOf(slot);
    // The ROI rows are forgotten along with their box, so roiValueChanged never reaches a deleted
    // row.
    removeBox(m_tools[slot].box);
    if (slot == Roi) {
        m_roiRows.clear();
    }
    const QString title = tr(spec.title);
    if (!tool) {
        qDebug().noquote() << "Tool is null: " + title;
        return;
    }
    // Kept even without parameters, so changes and values still find the tool.
    m_tools[slot].tool = tool;
    if (tool->getAllParamInfo().empty()) {
        qDebug().noquote() << "Tool has no parameters: " + title;
        return;
    }
    auto* box = new SettingItemBox();
    box->setTitle(title);
    addRows(slot, *tool, *box);
    placeBox(box);
    m_tools[slot].box = box;
}

void SidebarDvsSettingUI::addRows(Slot slot, CameraTool& tool, SettingItemBox& box)
{
    const BoxSpec& spec = specOf(slot);
    const bool roi = slot == Roi;
    for (const auto& [name, basic] : tool.getAllParamInfo()) {
        const QString tip = QString::fromStdString(basic.description);
        switch (basic.type) {
        case ToolParameterType::Int: {
            tavrion::IntParameterInfo info;
            // A type marked None in the spec, or an int without readable info, gets no row.
            if (spec.intRow == Place::None || !tool.getParamInfo(name, info)) {
                break;
            }
            int start = info.defaultValue;
            // Biases rows start at 0 instead of the default, and ROI rows start at the tool's
            // current value, or 0 when it cannot be read.
            if (spec.type == ToolType::Biases) {
                start = 0;
            } else if (roi) {
                start = 0;
                tool.getParam(name, start);
            }
            auto* row = numberRow(name, tip, info, start);
            if (roi) {
                // ROI rows use the callback instead of connectRow, so they skip applyChange and
                // the file and do not receive signalSetValue.
                row->setValueCallback([this](std::string key, int value) { return roiValueChanged(key, value); });
                m_roiRows.push_back(row);
            } else {
                connectRow<int>(slot, row);
            }
            place(box, row, spec.intRow);
            break;
        }
        case ToolParameterType::Float: {
            tavrion::FloatParameterInfo info;
            if (spec.floatRow == Place::None || !tool.getParamInfo(name, info)) {
                break;
            }
            auto* row = floatRow(name, tip, info);
            connectRow<float>(slot, row);
            place(box, row, spec.floatRow);
            break;
        }
        case ToolParameterType::Bool: {
            tavrion::BoolParameterInfo info;
            if (spec.boolRow == Place::None || !tool.getParamInfo(name, info)) {
                break;
            }
            auto* row = switchRow(name, tip);
            // Only an ROI switch shows the tool's current value; any other switch keeps the row's
            // initial state.
            if (roi) {
                bool on = false;
                tool.getParam(name, on);
                row->setValue(on);
            }
            connectRow<bool>(slot, row);
            place(box, row, spec.boolRow);
            break;
        }
        case ToolParameterType::Enum: {
            tavrion::EnumParameterInfo info;
            if (spec.enumRow == Place::None || !tool.getParamInfo(name, info)) {
                break;
            }
            // The options are added in the tool's order; no entry is selected here.
            auto* row = new SettingBaseWithComboBox(name);
            row->setHoverTip(tip);
            for (const std::string& option : info.options) {
                row->addItem(QString::fromStdString(option));
            }
            connectRow<std::string>(slot, row);
            place(box, row, spec.enumRow);
            break;
        }
        case ToolParameterType::String:
        default:
            break;
        }
    }
}

template <class T, class Row>
void SidebarDvsSettingUI::connectRow(Slot slot, Row* row)
{
    // A float row reports the whole number it shows.
    using Reported = std::conditional_t<std::is_same_v<T, float>, int, T>;
    // e.g. a float row reporting 3 gives applyChange 3.0f.
    connect(row, &Row::signalItemValueChanged, this, [this, slot, row](std::string name, Reported value) {
        applyChange(slot, row, name, static_cast<T>(value));
    });
    // Each row of type T receives every signalSetValue of that type, whatever tool the name
    // belongs to.
    connect(this, qOverload<std::string, T>(&SidebarDvsSettingUI::signalSetValue), row,
            qOverload<std::string, T>(&Row::slotItemValueChanged));
}

// ---- Values from the camera --------------------------------------------------------------------

void SidebarDvsSettingUI::slotRefreshConfig()
{
    assertGuiThread("SidebarDvsSettingUI::slotRefreshConfig");
    if (m_camera) {
        for (const tavrion::ToolInfo& info : m_camera->getAllToolsInfo()) {
            // Only tools with a built box are read, so a refresh costs nothing for the others.
            if (box(info.type) == nullptr) {
                continue; // a tool without a box (Sync) has no rows to show its values
            }
            if (const std::shared_ptr<CameraTool> tool = m_camera->getTool(info.type)) {
                const ToolType type = info.type;
                readValues(*tool, info.name, [this, type](const std::string& name, const ParamValue& value) {
                    showToolValue(type, name, value);
                });
            }
        }
    }
    update();
}

void SidebarDvsSettingUI::slotToolValueDelivery(ToolType tool, std::string name, ParamValue value)
{
    assertGuiThread("SidebarDvsSettingUI::slotToolValueDelivery");
    showToolValue(tool, name, value);
}

void SidebarDvsSettingUI::showToolValue(ToolType type, const std::string& name, const ParamValue& value)
{
    if (SettingItemBox* rows = box(type)) {
        showInRows(*rows, name, value);
    }
}

// Passes a named value from outside to every row of that type.
void SidebarDvsSettingUI::slotParamChangedDelivery(std::string name, int value)
{
    emit signalSetValue(name, value);
}

void SidebarDvsSettingUI::slotParamChangedDelivery(std::string name, bool value)
{
    emit signalSetValue(name, value);
}

void SidebarDvsSettingUI::slotParamChangedDelivery(std::string name, float value)
{
    emit signalSetValue(name, value);
}

void SidebarDvsSettingUI::slotParamChangedDelivery(std::string name, std::string value)
{
    emit signalSetValue(name, value);
}

// ---- Buttons -----------------------------------------------------------------------------------

QString SidebarDvsSettingUI::defaultParamFile() const
{
    return m_appConfig->dvsDefaultConfigPath;
}

// Either file may be the current one.
bool SidebarDvsSettingUI::loadParamFile(const std::string& path)
{
    // Flushed first, so a load of the current file reads every change made so far.
    m_fileWriter->flush();
    return m_camera && m_camera->loadCameraConfigParams(path);
}

bool SidebarDvsSettingUI::exportParamFile(const std::string& path)
{
    // Flushed first, so the writer has no changes left to add after the export.
    m_fileWriter->flush();
    return m_camera && m_camera->exportCameraConfigParams(path);
}

// ---- Changes from the rows ---------------------------------------------------------------------

template <class T>
void SidebarDvsSettingUI::applyChange(Slot slot, QObject* row, const std::string& name, const T& value)
{
    // The copy keeps the tool alive through setParam and showRefused.
    const std::shared_ptr<CameraTool> tool = m_tools[slot].tool;
    if (!tool) {
        return;
    }
    const bool accepted = tool->setParam(name, value);
    showRefused(*tool, name, accepted, row);
    const QString root = QString::fromLatin1(specOf(slot).root);
    const QVariant fileValue = fileValueOf(value);
    if (!accepted) {
        // Only values the camera took go into the file.
        qWarning() << "Parameter refused by the camera, not saved:" << root << QString::fromStdString(name)
                   << fileValue;
        return;
    }
    // The current path is read at each change, so a changed path takes effect at the next change.
    m_fileWriter->update(m_appConfig->dvsCameraCurrentConfigPath, root, QString::fromStdString(name), fileValue);
}

bool SidebarDvsSettingUI::roiValueChanged(const std::string& name, int value)
{
    const std::shared_ptr<CameraTool> tool = m_tools[Roi].tool;
    // Without an ROI tool the value counts as refused.
    const bool accepted = tool && tool->setParam(name, value);
    // Every ROI row shows this one outcome, not only the row that changed.
    for (SettingBaseWithLineEdit* row : m_roiRows) {
        row->setValid(accepted);
    }
    // The row's callback gets the outcome back.
    return accepted;
}
