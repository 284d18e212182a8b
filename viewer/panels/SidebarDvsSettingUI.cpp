#include "SidebarDvsSettingUI.h"

#include "AppConfig.h"
#include "DesktopHooks.h"
#include "GuiThread.h"
#include "SettingBaseWithComboBox.h"
#include "SettingBaseWithLineEdit.h"
#include "SettingBaseWithSwitchButton.h"
#include "SettingItemBox.h"
#include "UpdateJsonValue.h"

#include "tavrion/CameraTool.h"
#include "tavrion/DvsCamera.h"

#include <QDebug>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

using tavrion::CameraTool;
using tavrion::ToolParameterType;
using tavrion::ToolType;

namespace {

// Where a row of one parameter type goes in its box; None: the type gets no row.
enum class Place { None, Append, First, Second };

// Toward zero, as the row's range takes it; out-of-range values stop at the int bounds.
int truncateToInt(float value)
{
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483647.0F) {
        return INT_MAX;
    }
    if (value <= -2147483648.0F) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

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
    case Place::None:
        box.addWidget(row);
        break;
    }
}

const char* const kButtonsRowSheet =
    "QPushButton{border: none; border-radius: 10px; color: #004B6A; font: 10px \"Noto Sans SC Medium\";}\n"
    "QPushButton#default_button{text-align: right; background-image: url(:/img/assets/btn_Setting_Default.svg);"
    " background-position: left; background-repeat: no-repeat;}\n"
    "QPushButton#default_button:hover, QPushButton#default_button:pressed{"
    "background-image: url(:/img/assets/btn_Setting_Default_pressed.svg);}\n"
    "QPushButton#import_button{icon: url(:/img/assets/btn_Setting_Load.svg);}\n"
    "QPushButton#import_button:hover, QPushButton#import_button:pressed{"
    "icon: url(:/img/assets/btn_Setting_Load_pressed.svg);}\n"
    "QPushButton#export_button{icon: url(:/img/assets/btn_Setting_Export.svg);}\n"
    "QPushButton#export_button:hover, QPushButton#export_button:pressed{"
    "icon: url(:/img/assets/btn_Setting_Export_pressed.svg);}\n"
    "QPushButton#refresh_button{icon: url(:/img/assets/btn_Setting_Refresh.svg);}\n"
    "QPushButton#refresh_button:hover, QPushButton#refresh_button:pressed{"
    "icon: url(:/img/assets/btn_Setting_Refresh_pressed.svg);}";

QFrame* horizontalRule()
{
    auto* rule = new QFrame();
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    rule->setStyleSheet("background-color: #004B6A; min-height: 2px;max-height: 2px;");
    return rule;
}

} // namespace

// What each box shows and where its rows' changes go.
struct SidebarDvsSettingUI::BoxSpec {
    using IntSlot = void (SidebarDvsSettingUI::*)(std::string, int);
    using BoolSlot = void (SidebarDvsSettingUI::*)(std::string, bool);
    using TextSlot = void (SidebarDvsSettingUI::*)(std::string, std::string);

    ToolType type;
    const char* title;
    const char* root;
    Place intRow;
    Place floatRow;
    Place boolRow;
    Place enumRow;
    IntSlot intSlot;   // null for ROI numbers, which go through the ROI callback
    IntSlot floatSlot; // the float rows report the row's int
    BoolSlot boolSlot;
    TextSlot textSlot;
};

const SidebarDvsSettingUI::BoxSpec& SidebarDvsSettingUI::specOf(Slot slot)
{
    using S = SidebarDvsSettingUI;
    static const BoxSpec specs[SlotCount] = {
        {ToolType::Biases, QT_TRANSLATE_NOOP("SidebarDvsSettingUI", "Biases"), "Biases", Place::Append, Place::None,
         Place::None, Place::None, qOverload<std::string, int>(&S::onBiasSliderValueChanged), nullptr, nullptr,
         nullptr},
        {ToolType::TriggerIn, QT_TRANSLATE_NOOP("SidebarDvsSettingUI", "Trigger In"), "TriggerIn", Place::None,
         Place::None, Place::Append, Place::None, nullptr, nullptr,
         qOverload<std::string, bool>(&S::onTriggerInSliderValueChanged), nullptr},
        {ToolType::AntiFlicker, QT_TRANSLATE_NOOP("SidebarDvsSettingUI", "Anti Flicker"), "AntiFlicker",
         Place::Append, Place::Append, Place::First, Place::Second,
         qOverload<std::string, int>(&S::onAntiFlickerSliderValueChanged), &S::onAntiFlickerSliderFloatValueChanged,
         qOverload<std::string, bool>(&S::onAntiFlickerSliderValueChanged), &S::onAntiFlickerSliderEnumValueChanged},
        {ToolType::EventRateControl, QT_TRANSLATE_NOOP("SidebarDvsSettingUI", "Event Rate Control"),
         "EventRateControl", Place::Append, Place::None, Place::Append, Place::None,
         qOverload<std::string, int>(&S::onEventRateControlSliderValueChanged), nullptr,
         qOverload<std::string, bool>(&S::onEventRateControlSliderValueChanged), nullptr},
        {ToolType::EventTrailFilter, QT_TRANSLATE_NOOP("SidebarDvsSettingUI", "Event Trail Filter"),
         "EventTrailFilter", Place::Append, Place::None, Place::Append, Place::Append,
         qOverload<std::string, int>(&S::onEventTrailFilterSliderValueChanged), nullptr,
         qOverload<std::string, bool>(&S::onEventTrailFilterSliderValueChanged),
         qOverload<std::string, std::string>(&S::onEventTrailFilterSliderValueChanged)},
        {ToolType::ROI, QT_TRANSLATE_NOOP("SidebarDvsSettingUI", "ROI"), "ROI", Place::Append, Place::None,
         Place::Append, Place::None, nullptr, nullptr, qOverload<std::string, bool>(&S::onROISliderValueChanged),
         nullptr},
    };
    return specs[slot];
}

SidebarDvsSettingUI::Slot SidebarDvsSettingUI::slotOf(ToolType type, bool* found)
{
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
    : SettingPanelBase(QStringLiteral("SidebarDvsSettingUI"), tr("DVS Setting"), parent)
{
    m_buttonsRow = createButtonsRow();
    m_appConfig = AppConfig::instance();
}

SidebarDvsSettingUI::~SidebarDvsSettingUI()
{
    if (m_buttonsRow->parent() == nullptr) {
        delete m_buttonsRow; // never placed in the column
    }
}

QWidget* SidebarDvsSettingUI::createButtonsRow()
{
    auto* row = new QWidget();
    row->setStyleSheet(kButtonsRowSheet);
    auto* outer = new QVBoxLayout(row);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(3);
    auto* buttons = new QWidget(row);
    auto* line = new QHBoxLayout(buttons);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    const struct {
        const char* name;
        QString text;
        void (SidebarDvsSettingUI::*slot)();
    } entries[] = {
        {"default_button", tr("Default"), &SidebarDvsSettingUI::slotDefaultConfig},
        {"refresh_button", tr("Refresh"), &SidebarDvsSettingUI::slotRefreshConfig},
        {"import_button", tr("Load"), &SidebarDvsSettingUI::slotLoadConfig},
        {"export_button", tr("Export"), &SidebarDvsSettingUI::slotExportConfig},
    };
    for (const auto& entry : entries) {
        auto* button = new QPushButton(entry.text, buttons);
        button->setObjectName(entry.name);
        button->setFixedSize(60, 20);
        connect(button, &QPushButton::clicked, this, entry.slot);
        line->addWidget(button);
    }
    outer->addWidget(horizontalRule());
    outer->addWidget(buttons);
    outer->addWidget(horizontalRule());
    row->hide();
    return row;
}

// ---- Camera and boxes --------------------------------------------------------------------------

void SidebarDvsSettingUI::setCamera(std::shared_ptr<tavrion::DvsCamera> camera)
{
    assertGuiThread("SidebarDvsSettingUI::setCamera");
    if (!camera) {
        m_camera.reset();
        takeButtonsRowOut();
        return;
    }
    columnLayout()->removeWidget(m_buttonsRow);
    columnLayout()->insertWidget(0, m_buttonsRow);
    m_buttonsRow->show();
    ensureTrailingStretch();
    update();

    m_camera = std::move(camera);
    const tavrion::CameraDescription description = m_camera->getDescription();
    if (description.interfaceType == tavrion::ETHERNET || description.product == "Tavrion.320camera") {
        return;
    }
    const QString path = m_appConfig->dvsCameraCurrentConfigPath;
    if (!QFileInfo::exists(path)) {
        return;
    }
    if (!m_camera->loadCameraConfigParams(path.toLocal8Bit().toStdString())) {
        // The operator has to learn that the camera did not get the saved values.
        emit signalShowLeftBottomTips(tr("Failed to load camera parameters."), TrMessageError, path);
    }
}

void SidebarDvsSettingUI::takeButtonsRowOut()
{
    // Hidden as well: a widget taken out of a layout stays painted and clickable.
    columnLayout()->removeWidget(m_buttonsRow);
    m_buttonsRow->hide();
    columnLayout()->update();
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
    return found ? m_tools[slot].box : nullptr;
}

void SidebarDvsSettingUI::buildBox(Slot slot, std::shared_ptr<CameraTool> tool)
{
    assertGuiThread("SidebarDvsSettingUI::buildBox");
    const BoxSpec& spec = specOf(slot);
    removeBox(m_tools[slot].box);
    if (slot == Roi) {
        m_roiRows.clear();
    }
    const QString title = tr(spec.title);
    if (!tool) {
        qDebug().noquote() << "Tool is null: " + title;
        return;
    }
    m_tools[slot].tool = tool;
    if (tool->getAllParamInfo().empty()) {
        qDebug().noquote() << "Tool has no parameters: " + title;
        return;
    }
    auto* box = new SettingItemBox();
    box->setTitle(title);
    addRows(spec, *tool, *box);
    placeBox(box);
    m_tools[slot].box = box;
}

void SidebarDvsSettingUI::addRows(const BoxSpec& spec, CameraTool& tool, SettingItemBox& box)
{
    const bool roi = spec.type == ToolType::ROI;
    for (const auto& [name, basic] : tool.getAllParamInfo()) {
        const QString tip = QString::fromStdString(basic.description);
        switch (basic.type) {
        case ToolParameterType::Int: {
            tavrion::IntParameterInfo info;
            if (spec.intRow == Place::None || !tool.getParamInfo(name, info)) {
                break;
            }
            auto* row = new SettingBaseWithLineEdit(name);
            row->setHoverTip(tip);
            row->setRange(info.min, info.max);
            int start = info.defaultValue;
            if (spec.type == ToolType::Biases) {
                start = 0;
            } else if (roi) {
                start = 0;
                tool.getParam(name, start);
            }
            row->setValue(start);
            row->setUnit(info.unit);
            if (roi) {
                row->setValueCallback([this](std::string key, int value) { return roiValueChanged(key, value); });
                m_roiRows.push_back(row);
            } else {
                connect(row, &SettingBaseWithLineEdit::signalItemValueChanged, this, spec.intSlot);
                connect(this, qOverload<std::string, int>(&SidebarDvsSettingUI::signalSetValue), row,
                        qOverload<std::string, int>(&SettingBaseWithLineEdit::slotItemValueChanged));
            }
            place(box, row, spec.intRow);
            break;
        }
        case ToolParameterType::Float: {
            tavrion::FloatParameterInfo info;
            if (spec.floatRow == Place::None || !tool.getParamInfo(name, info)) {
                break;
            }
            auto* row = new SettingBaseWithLineEdit(name);
            row->setHoverTip(tip);
            row->setRange(truncateToInt(info.min), truncateToInt(info.max));
            row->setValue(truncateToInt(info.defaultValue));
            row->setUnit(info.unit);
            connect(row, &SettingBaseWithLineEdit::signalItemValueChanged, this, spec.floatSlot);
            connect(this, qOverload<std::string, float>(&SidebarDvsSettingUI::signalSetValue), row,
                    qOverload<std::string, float>(&SettingBaseWithLineEdit::slotItemValueChanged));
            place(box, row, spec.floatRow);
            break;
        }
        case ToolParameterType::Bool: {
            tavrion::BoolParameterInfo info;
            if (spec.boolRow == Place::None || !tool.getParamInfo(name, info)) {
                break;
            }
            auto* row = new SettingBaseWithSwitchButton(name);
            row->setHoverTip(tip);
            if (roi) {
                bool on = false;
                tool.getParam(name, on);
                row->setValue(on);
            }
            connect(row, &SettingBaseWithSwitchButton::signalItemValueChanged, this, spec.boolSlot);
            connect(this, qOverload<std::string, bool>(&SidebarDvsSettingUI::signalSetValue), row,
                    &SettingBaseWithSwitchButton::slotItemValueChanged);
            place(box, row, spec.boolRow);
            break;
        }
        case ToolParameterType::Enum: {
            tavrion::EnumParameterInfo info;
            if (spec.enumRow == Place::None || !tool.getParamInfo(name, info)) {
                break;
            }
            auto* row = new SettingBaseWithComboBox(name);
            row->setHoverTip(tip);
            for (const std::string& option : info.options) {
                row->addItem(QString::fromStdString(option));
            }
            connect(row, &SettingBaseWithComboBox::signalItemValueChanged, this, spec.textSlot);
            connect(this, qOverload<std::string, std::string>(&SidebarDvsSettingUI::signalSetValue), row,
                    &SettingBaseWithComboBox::slotItemValueChanged);
            place(box, row, spec.enumRow);
            break;
        }
        case ToolParameterType::String:
        default:
            break;
        }
    }
}

// ---- Values from the camera --------------------------------------------------------------------

void SidebarDvsSettingUI::slotRefreshConfig()
{
    assertGuiThread("SidebarDvsSettingUI::slotRefreshConfig");
    if (m_camera) {
        for (const tavrion::ToolInfo& info : m_camera->getAllToolsInfo()) {
            bool found = false;
            const Slot slot = slotOf(info.type, &found);
            if (!found || m_tools[slot].box == nullptr) {
                continue; // a tool without a box (Sync) has no rows to show its values
            }
            if (const std::shared_ptr<CameraTool> tool = m_camera->getTool(info.type)) {
                refreshBox(*tool, info.name, *m_tools[slot].box);
            }
        }
    }
    update();
}

void SidebarDvsSettingUI::refreshBox(CameraTool& tool, const std::string& toolName, SettingItemBox& box)
{
    const auto unread = [&toolName](const std::string& name) {
        qDebug().noquote() << "Refresh: cannot read" << QString::fromStdString(toolName + "." + name) << ", skipped";
    };
    for (const auto& [name, basic] : tool.getAllParamInfo()) {
        switch (basic.type) {
        case ToolParameterType::Int: {
            int value = 0;
            if (!tool.getParam(name, value)) {
                unread(name);
                break;
            }
            for (auto* row : box.findChildren<SettingBaseWithLineEdit*>()) {
                row->slotItemValueChanged(name, value);
            }
            break;
        }
        case ToolParameterType::Float: {
            float value = 0.0F;
            if (!tool.getParam(name, value)) {
                unread(name);
                break;
            }
            for (auto* row : box.findChildren<SettingBaseWithLineEdit*>()) {
                row->slotItemValueChanged(name, value);
            }
            break;
        }
        case ToolParameterType::Bool: {
            bool value = false;
            if (!tool.getParam(name, value)) {
                unread(name);
                break;
            }
            for (auto* row : box.findChildren<SettingBaseWithSwitchButton*>()) {
                row->slotItemValueChanged(name, value);
            }
            break;
        }
        case ToolParameterType::Enum: {
            std::string value;
            if (!tool.getParam(name, value)) {
                unread(name);
                break;
            }
            for (auto* row : box.findChildren<SettingBaseWithComboBox*>()) {
                row->slotItemValueChanged(name, value);
            }
            break;
        }
        case ToolParameterType::String:
        default:
            break;
        }
    }
}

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

void SidebarDvsSettingUI::slotDefaultConfig()
{
    assertGuiThread("SidebarDvsSettingUI::slotDefaultConfig");
    const QString path = m_appConfig->dvsDefaultConfigPath;
    if (!m_camera || !QFileInfo::exists(path)) {
        emit signalShowLeftBottomTips(tr("Camera parameters loaded failed."), TrMessageError, QString());
        return;
    }
    const bool loaded = m_camera->loadCameraConfigParams(path.toLocal8Bit().toStdString());
    slotRefreshConfig(); // the rows show what the camera now holds, whether or not every value applied
    if (loaded) {
        emit signalShowLeftBottomTips(tr("Camera parameters loaded successfully."), TrMessageSuccess, QString());
    } else {
        emit signalShowLeftBottomTips(tr("Camera parameters loaded failed."), TrMessageError, QString());
    }
}

void SidebarDvsSettingUI::slotLoadConfig()
{
    assertGuiThread("SidebarDvsSettingUI::slotLoadConfig");
    const QString path = desktop::openFileName(nullptr, tr("Select a JSON file"), QString(), tr("Json file (*.json)"));
    if (path.isEmpty()) {
        return;
    }
    bool loaded = false;
    if (m_camera) {
        loaded = m_camera->loadCameraConfigParams(path.toLocal8Bit().toStdString());
        slotRefreshConfig();
    }
    if (loaded) {
        emit signalShowLeftBottomTips(tr("Camera parameters loaded successfully."), TrMessageSuccess, QString());
    } else {
        emit signalShowLeftBottomTips(tr("Failed to load camera parameters."), TrMessageError, QString());
    }
}

void SidebarDvsSettingUI::slotExportConfig()
{
    assertGuiThread("SidebarDvsSettingUI::slotExportConfig");
    const QString path = desktop::saveFileName(nullptr, tr("Select a JSON file"), QString(), tr("Json file (*.json)"));
    if (path.isEmpty()) {
        return;
    }
    if (m_camera && m_camera->exportCameraConfigParams(path.toLocal8Bit().toStdString())) {
        emit signalShowLeftBottomTips(tr("Camera parameters exported successfully."), TrMessageSuccess, QString());
    } else {
        emit signalShowLeftBottomTips(tr("Failed to export camera parameters."), TrMessageError, QString());
    }
}

// ---- Changes from the rows ---------------------------------------------------------------------

template <class T>
void SidebarDvsSettingUI::applyChange(Slot slot, const std::string& name, const T& value, const QVariant& fileValue)
{
    const std::shared_ptr<CameraTool> tool = m_tools[slot].tool;
    if (!tool) {
        return;
    }
    const bool accepted = tool->setParam(name, value);
    showRefused(*tool, name, accepted);
    const QString root = QString::fromLatin1(specOf(slot).root);
    if (!accepted) {
        // Only values the camera took go into the file.
        qWarning() << "Parameter refused by the camera, not saved:" << root << QString::fromStdString(name)
                   << fileValue;
        return;
    }
    updateJsonValue(m_appConfig->dvsCameraCurrentConfigPath, root, QString::fromStdString(name), fileValue);
}

void SidebarDvsSettingUI::showRefused(CameraTool& tool, const std::string& name, bool accepted)
{
    QObject* from = sender();
    if (auto* number = qobject_cast<SettingBaseWithLineEdit*>(from)) {
        number->setValid(accepted);
        return;
    }
    if (accepted) {
        return;
    }
    // A switch or list goes back to what the tool holds, without reporting it again.
    if (auto* toggle = qobject_cast<SettingBaseWithSwitchButton*>(from)) {
        bool held = false;
        if (tool.getParam(name, held)) {
            const QSignalBlocker quiet(toggle);
            toggle->setValue(held);
        }
    } else if (auto* list = qobject_cast<SettingBaseWithComboBox*>(from)) {
        std::string held;
        if (tool.getParam(name, held)) {
            const QSignalBlocker quiet(list);
            list->slotItemValueChanged(name, held);
        }
    }
}

bool SidebarDvsSettingUI::roiValueChanged(const std::string& name, int value)
{
    const std::shared_ptr<CameraTool> tool = m_tools[Roi].tool;
    const bool accepted = tool && tool->setParam(name, value);
    for (SettingBaseWithLineEdit* row : m_roiRows) {
        row->setValid(accepted);
    }
    return accepted;
}

void SidebarDvsSettingUI::onBiasSliderValueChanged(std::string name, int value)
{
    applyChange(Biases, name, value, QVariant(value));
}

void SidebarDvsSettingUI::onTriggerInSliderValueChanged(std::string name, bool value)
{
    applyChange(TriggerIn, name, value, QVariant(value));
}

void SidebarDvsSettingUI::onAntiFlickerSliderValueChanged(std::string name, int value)
{
    applyChange(AntiFlicker, name, value, QVariant(value));
}

void SidebarDvsSettingUI::onAntiFlickerSliderValueChanged(std::string name, bool value)
{
    applyChange(AntiFlicker, name, value, QVariant(value));
}

void SidebarDvsSettingUI::onAntiFlickerSliderFloatValueChanged(std::string name, int value)
{
    // Written as a floating-point number, so the next load hands it to the float setter.
    const auto number = static_cast<float>(value);
    applyChange(AntiFlicker, name, number, QVariant(static_cast<double>(number)));
}

void SidebarDvsSettingUI::onAntiFlickerSliderEnumValueChanged(std::string name, std::string value)
{
    applyChange(AntiFlicker, name, value, QVariant(QString::fromStdString(value)));
}

void SidebarDvsSettingUI::onEventRateControlSliderValueChanged(std::string name, int value)
{
    applyChange(EventRateControl, name, value, QVariant(value));
}

void SidebarDvsSettingUI::onEventRateControlSliderValueChanged(std::string name, bool value)
{
    applyChange(EventRateControl, name, value, QVariant(value));
}

void SidebarDvsSettingUI::onEventTrailFilterSliderValueChanged(std::string name, int value)
{
    applyChange(EventTrailFilter, name, value, QVariant(value));
}

void SidebarDvsSettingUI::onEventTrailFilterSliderValueChanged(std::string name, bool en)
{
    applyChange(EventTrailFilter, name, en, QVariant(en));
}

void SidebarDvsSettingUI::onEventTrailFilterSliderValueChanged(std::string name, std::string value)
{
    applyChange(EventTrailFilter, name, value, QVariant(QString::fromStdString(value)));
}

void SidebarDvsSettingUI::onROISliderValueChanged(std::string name, int value)
{
    applyChange(Roi, name, value, QVariant(value));
}

void SidebarDvsSettingUI::onROISliderValueChanged(std::string name, bool value)
{
    applyChange(Roi, name, value, QVariant(value));
}

void SidebarDvsSettingUI::onROISliderValueChanged(std::string name, std::string value)
{
    applyChange(Roi, name, value, QVariant(QString::fromStdString(value)));
}
