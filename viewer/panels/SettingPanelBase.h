#pragma once

#include "TrMessageType.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace Ui {
class SettingPanelForm;
}
namespace tavrion {
class CameraTool;
struct FloatParameterInfo;
struct IntParameterInfo;
} // namespace tavrion
class QLabel;
class QScrollArea;
class QVBoxLayout;
class SettingBaseWithLineEdit;
class SettingBaseWithSwitchButton;
class SettingItemBox;

// The shell every sidebar settings panel is built on: the panel form (a title over a scroll area
// without scroll bars) and the column inside it, which holds the panel's content in order and
// always ends with a stretch. Boxes are placed just before that stretch.
//
// The sensor panels also share here: the buttons row Default, Refresh, Load and Export with its
// four slots (a panel supplies the camera's file calls and its own refresh), the rows of number
// and switch parameters, values read from a tool handed to a box's rows, and the outcome a row
// shows when its tool refused a change. GUI thread only.
class SettingPanelBase : public QWidget {
    Q_OBJECT
public:
    using ParamValue = std::variant<int, float, bool, std::string>;

    ~SettingPanelBase() override;

    QLabel* titleLabel() const;
    QScrollArea* scrollArea() const;
    QWidget* column() const { return column_; }
    QVBoxLayout* columnLayout() const { return columnLayout_; }
    // Null for a panel without buttons.
    QWidget* buttonsRow() const { return buttonsRow_; }

    // Adds a stretch of factor 1 when the column is empty or does not end with a spacer.
    void ensureTrailingStretch();

signals:
    // A value of the camera, by parameter name (the DVS panel: to its rows; the APS panel: to the
    // DVS panel's rows).
    void signalSetValue(std::string name, int value);
    void signalSetValue(std::string name, float value);
    void signalSetValue(std::string name, bool value);
    void signalSetValue(std::string name, std::string value);
    void signalShowLeftBottomTips(QString tips, TrMessageType type = TrMessageSuccess, QString file_path = QString());

public slots:
    // The buttons; without a camera each reports failure (Refresh only repaints). A load that
    // reached the camera refreshes the rows whether or not every value applied.
    void slotDefaultConfig();
    virtual void slotRefreshConfig();
    void slotLoadConfig();
    void slotExportConfig();

protected:
    // `objectName` is the panel's class name; `title` is already translated in its context.
    SettingPanelBase(const QString& objectName, const QString& title, QWidget* parent);

    // What the buttons act on: the panel's camera, its default file and its file calls.
    virtual bool hasParamCamera() const { return false; }
    virtual QString defaultParamFile() const { return {}; }
    virtual bool loadParamFile(const std::string& /*path*/) { return false; }
    virtual bool exportParamFile(const std::string& /*path*/) { return false; }

    // Made once, hidden and out of the column until placed.
    void createButtonsRow();
    // Puts the row at the top of the column, or just before its last item (a row already in the
    // column moves), and shows it.
    enum class RowPlace { Top, BeforeLast };
    void placeButtonsRow(RowPlace where);
    // Hidden as well: a widget taken out of a layout stays painted and clickable.
    void takeButtonsRowOut();

    // Takes the box out of the column, deletes it with its rows and nulls the pointer.
    void removeBox(SettingItemBox*& box);
    // Folds the box and inserts it just before the trailing stretch, then repaints.
    void placeBox(SettingItemBox* box);

    // Rows set up before anyone is connected, so building reports nothing.
    static SettingBaseWithLineEdit* numberRow(const std::string& name, const QString& tip,
                                              const tavrion::IntParameterInfo& info, int start);
    // Whole numbers: range and start truncated toward zero.
    static SettingBaseWithLineEdit* floatRow(const std::string& name, const QString& tip,
                                             const tavrion::FloatParameterInfo& info);
    static SettingBaseWithSwitchButton* switchRow(const std::string& name, const QString& tip);

    // Every value of the tool a row can show (int, float, bool, enum), in key order; a value that
    // cannot be read is skipped with a debug line naming tool and parameter.
    static void readValues(tavrion::CameraTool& tool, const std::string& toolName,
                           const std::function<void(const std::string&, const ParamValue&)>& visit);
    // Gives the value to the rows of the box that show that name and type.
    static void showInRows(SettingItemBox& box, const std::string& name, const ParamValue& value);
    // The row that sent a change shows the tool's answer: a number row its border, a refused
    // switch or list goes back, silently, to what the tool holds when that can be read.
    static void showRefused(tavrion::CameraTool& tool, const std::string& name, bool accepted, QObject* row);

private:
    // Default and Load: refresh, then the outcome tip.
    void loadIntoCamera(const QString& path, const QString& failure);

    std::unique_ptr<Ui::SettingPanelForm> ui;
    QWidget* column_ = nullptr;           // owned by the scroll area
    QVBoxLayout* columnLayout_ = nullptr; // on column_
    QWidget* buttonsRow_ = nullptr;       // a child of the column while placed, else owned here
};
