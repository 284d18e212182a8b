/*
 * Builds the common frame of a camera settings panel: a titled scroll area whose column holds
 * foldable boxes above a trailing stretch. An optional row of Default, Refresh, Load and Export
 * buttons can sit at the top or the bottom. Loading, defaults and export go through
 * hasParamCamera, loadParamFile and exportParamFile, and report through signalShowLeftBottomTips.
 * The row factories set up number, float and switch rows, and readValues walks a camera tool's
 * parameters. showInRows fans a value out to the rows of its type, and showRefused updates a row
 * after the camera accepted or refused its value.
 */
#include "SettingPanelBase.h"

#include "DesktopHooks.h"
#include "GuiThread.h"
#include "SettingBaseWithComboBox.h"
#include "SettingBaseWithLineEdit.h"
#include "SettingBaseWithSwitchButton.h"
#include "SettingItemBox.h"
#include "ui_SettingPanelForm.h"

#include "tavrion/CameraTool.h"

#include <QDebug>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

using tavrion::CameraTool;
using tavrion::ToolParameterType;

namespace {

// The object names in these selectors must match those set in createButtonsRow, or the buttons
// lose their icons.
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
    // Created without a parent; the layout it is added to reparents it to the buttons row.
    auto* rule = new QFrame();
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    rule->setStyleSheet("background-color: #004B6A; min-height: 2px;max-height: 2px;");
    return rule;
}

// Toward zero, as the row's range takes it; out-of-range values stop at the int bounds.
int truncateToInt(float value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // 2147483647 is not a float, so the literal rounds to 2^31; every float at or above 2^31,
    // which int cannot hold, clamps to INT_MAX.
    if (value >= 2147483647.0F) {
        return INT_MAX;
    }
    if (value <= -2147483648.0F) {
        return INT_MIN;
    }
    // 2.9 gives 2 and -2.9 gives -2.
    return static_cast<int>(value);
}

} // namespace

SettingPanelBase::SettingPanelBase(const QString& objectName, const QString& title, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::SettingPanelForm>())
{
    ui->setupUi(this);
    setObjectName(objectName);
    ui->lb_setting_ui->setText(title);

    column_ = new QWidget();
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setContentsMargins(0, 0, 0, 0);
    ui->scroll_area_setting->setWidget(column_); // replaces and deletes scrollAreaWidgetContents
    // Kept as the last item; boxes and the buttons row are inserted before it, so they pack at the
    // top.
    columnLayout_->addStretch(1);

    ui->scroll_area_setting->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->scroll_area_setting->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both bars are hidden, and widgetResizable makes the column follow the viewport's size.
    ui->scroll_area_setting->setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

SettingPanelBase::~SettingPanelBase()
{
    // A placed row has column_ as parent and is deleted with it, even after takeButtonsRowOut,
    // because removeWidget does not reparent; only a row never placed is still parentless.
    if (buttonsRow_ != nullptr && buttonsRow_->parent() == nullptr) {
        delete buttonsRow_; // not in the column now
    }
}

QLabel* SettingPanelBase::titleLabel() const
{
    return ui->lb_setting_ui;
}

QScrollArea* SettingPanelBase::scrollArea() const
{
    return ui->scroll_area_setting;
}

void SettingPanelBase::ensureTrailingStretch()
{
    const int count = columnLayout_->count();
    // Adds a stretch when the column is empty or its last item is not a spacer.
    if (count == 0 || columnLayout_->itemAt(count - 1)->spacerItem() == nullptr) {
        columnLayout_->addStretch(1);
    }
}

// Takes the caller's pointer by reference and nulls it, so removing a box twice is a no-op the
// second time.
void SettingPanelBase::removeBox(SettingItemBox*& box)
{
    if (box == nullptr) {
        return;
    }
    columnLayout_->removeWidget(box);
    delete box;
    box = nullptr;
    columnLayout_->update();
}

void SettingPanelBase::placeBox(SettingItemBox* box)
{
    box->setFold(true);
    // count - 1 is the slot before the trailing stretch; in an empty column max gives 0 and the
    // stretch is added after.
    columnLayout_->insertWidget(std::max(0, columnLayout_->count() - 1), box);
    ensureTrailingStretch();
    update();
}

// ---- Buttons row -------------------------------------------------------------------------------

void SettingPanelBase::createButtonsRow()
{
    // Runs once; later calls keep the first row.
    if (buttonsRow_ != nullptr) {
        return;
    }
    auto* row = new QWidget();
    row->setStyleSheet(kButtonsRowSheet);
    auto* outer = new QVBoxLayout(row);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(3);
    auto* buttons = new QWidget(row);
    auto* line = new QHBoxLayout(buttons);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    // Each entry ties an object name, which the style sheet keys on, to its label and slot.
    const struct {
        const char* name;
        QString text;
        void (SettingPanelBase::*slot)();
    } entries[] = {
        {"default_button", tr("Default"), &SettingPanelBase::slotDefaultConfig},
        {"refresh_button", tr("Refresh"), &SettingPanelBase::slotRefreshConfig},
        {"import_button", tr("Load"), &SettingPanelBase::slotLoadConfig},
        {"export_button", tr("Export"), &SettingPanelBase::slotExportConfig},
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
    // Hidden until placeButtonsRow shows it.
    row->hide();
    buttonsRow_ = row;
}

void SettingPanelBase::placeButtonsRow(RowPlace where)
{
    // Removing first lets the row move without a duplicate entry. The index is taken after that,
    // so [row, box, stretch] placed at the bottom gives [box, row, stretch]. buttonsRow_ must have
    // been set by createButtonsRow.
    columnLayout_->removeWidget(buttonsRow_);
    const int index = where == RowPlace::Top ? 0 : std::max(0, columnLayout_->count() - 1);
    columnLayout_->insertWidget(index, buttonsRow_);
    buttonsRow_->show();
    ensureTrailingStretch();
    update();
}

void SettingPanelBase::takeButtonsRowOut()
{
    columnLayout_->removeWidget(buttonsRow_);
    buttonsRow_->hide();
    columnLayout_->update();
}

void SettingPanelBase::slotRefreshConfig()
{
    // Here this only repaints.
    update();
}

void SettingPanelBase::slotDefaultConfig()
{
    assertGuiThread("SettingPanelBase::slotDefaultConfig");
    const QString path = defaultParamFile();
    // A missing camera and a missing default file give the same failure message.
    if (!hasParamCamera() || !QFileInfo::exists(path)) {
        emit signalShowLeftBottomTips(tr("Camera parameters loaded failed."), TrMessageError, QString());
        return;
    }
    loadIntoCamera(path, tr("Camera parameters loaded failed."));
}

void SettingPanelBase::slotLoadConfig()
{
    assertGuiThread("SettingPanelBase::slotLoadConfig");
    const QString path = desktop::openFileName(nullptr, tr("Select a JSON file"), QString(), tr("Json file (*.json)"));
    // An empty path returns without any message.
    if (path.isEmpty()) {
        return;
    }
    if (!hasParamCamera()) {
        emit signalShowLeftBottomTips(tr("Failed to load camera parameters."), TrMessageError, QString());
        return;
    }
    loadIntoCamera(path, tr("Failed to load camera parameters."));
}

void SettingPanelBase::loadIntoCamera(const QString& path, const QString& failure)
{
    // The path goes to the camera in the local 8-bit encoding.
    const bool loaded = loadParamFile(path.toLocal8Bit().toStdString());
    slotRefreshConfig(); // the rows show what the camera now holds, whether or not every value applied
    if (loaded) {
        emit signalShowLeftBottomTips(tr("Camera parameters loaded successfully."), TrMessageSuccess, QString());
    } else {
        emit signalShowLeftBottomTips(failure, TrMessageError, QString());
    }
}

void SettingPanelBase::slotExportConfig()
{
    assertGuiThread("SettingPanelBase::slotExportConfig");
    const QString path = desktop::saveFileName(nullptr, tr("Select a JSON file"), QString(), tr("Json file (*.json)"));
    if (path.isEmpty()) {
        return;
    }
    // The short circuit keeps exportParamFile from running without a camera; both cases share the
    // failure message.
    if (hasParamCamera() && exportParamFile(path.toLocal8Bit().toStdString())) {
        emit signalShowLeftBottomTips(tr("Camera parameters exported successfully."), TrMessageSuccess, QString());
    } else {
        emit signalShowLeftBottomTips(tr("Failed to export camera parameters."), TrMessageError, QString());
    }
}

// ---- Rows --------------------------------------------------------------------------------------

SettingBaseWithLineEdit* SettingPanelBase::numberRow(const std::string& name, const QString& tip,
                                                     const tavrion::IntParameterInfo& info, int start)
{
    auto* row = new SettingBaseWithLineEdit(name);
    row->setHoverTip(tip);
    // Range comes first because setValue ignores values outside it; before setRange both bounds
    // are 0, so a start of 20 would be dropped. The row is not connected yet, so its first report
    // reaches nobody.
    row->setRange(info.min, info.max);
    row->setValue(start);
    row->setUnit(info.unit);
    return row;
}

SettingBaseWithLineEdit* SettingPanelBase::floatRow(const std::string& name, const QString& tip,
                                                    const tavrion::FloatParameterInfo& info)
{
    auto* row = new SettingBaseWithLineEdit(name);
    row->setHoverTip(tip);
    // Float bounds and default are truncated toward zero: min 0.5, max 10.9 and default 2.7 give
    // the range 0 to 10 and the value 2.
    row->setRange(truncateToInt(info.min), truncateToInt(info.max));
    row->setValue(truncateToInt(info.defaultValue));
    row->setUnit(info.unit);
    return row;
}

SettingBaseWithSwitchButton* SettingPanelBase::switchRow(const std::string& name, const QString& tip)
{
    auto* row = new SettingBaseWithSwitchButton(name);
    row->setHoverTip(tip);
    // The switch keeps its initial state until a value is set or shown.
    return row;
}

void SettingPanelBase::readValues(CameraTool& tool, const std::string& toolName,
                                  const std::function<void(const std::string&, const ParamValue&)>& visit)
{
    // The type of the zero value passed in picks the getParam overload and the ParamValue
    // alternative.
    const auto read = [&](const std::string& name, auto value) {
        if (tool.getParam(name, value)) {
            visit(name, ParamValue(std::move(value)));
        } else {
            // An undefined value must not reach a row, a tool or a file.
            qDebug().noquote() << "Refresh: cannot read" << QString::fromStdString(toolName + "." + name)
                               << ", skipped";
        }
    };
    for (const auto& [name, basic] : tool.getAllParamInfo()) {
        switch (basic.type) {
        case ToolParameterType::Int:
            read(name, 0);
            break;
        case ToolParameterType::Float:
            read(name, 0.0F);
            break;
        case ToolParameterType::Bool:
            read(name, false);
            break;
        case ToolParameterType::Enum:
            read(name, std::string());
            break;
        // String parameters and unknown types are not read, so no row gets them.
        case ToolParameterType::String:
        default:
            break;
        }
    }
}

void SettingPanelBase::showInRows(SettingItemBox& box, const std::string& name, const ParamValue& value)
{
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // Every row of the matching kind gets the value, and each one applies it only when the
            // name equals its key.
            if constexpr (std::is_same_v<T, bool>) {
                for (auto* row : box.findChildren<SettingBaseWithSwitchButton*>()) {
                    row->slotItemValueChanged(name, v);
                }
            } else if constexpr (std::is_same_v<T, std::string>) {
                for (auto* row : box.findChildren<SettingBaseWithComboBox*>()) {
                    row->slotItemValueChanged(name, v);
                }
            } else {
                // The int and float values that readValues produces land here and pick the
                // matching overload of the number row's slot.
                for (auto* row : box.findChildren<SettingBaseWithLineEdit*>()) {
                    row->slotItemValueChanged(name, v);
                }
            }
        },
        value);
}

void SettingPanelBase::showRefused(CameraTool& tool, const std::string& name, bool accepted, QObject* row)
{
    // Number rows show the outcome both ways: the rest border when accepted, the error border when
    // refused.
    if (auto* number = qobject_cast<SettingBaseWithLineEdit*>(row)) {
        number->setValid(accepted);
        return;
    }
    if (accepted) {
        return;
    }
    if (auto* toggle = qobject_cast<SettingBaseWithSwitchButton*>(row)) {
        bool held = false;
        // On refusal the switch is reset to what the camera holds; if that read fails, it keeps
        // the refused state.
        if (tool.getParam(name, held)) {
            // Blocking the row's signals keeps the restored value from being reported back as a
            // new change.
            const QSignalBlocker quiet(toggle);
            toggle->setValue(held);
        }
    } else if (auto* list = qobject_cast<SettingBaseWithComboBox*>(row)) {
        std::string held;
        if (tool.getParam(name, held)) {
            const QSignalBlocker quiet(list);
            list->slotItemValueChanged(name, held);
        }
    }
}
