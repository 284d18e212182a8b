#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class SettingPanelForm;
}
class QLabel;
class QScrollArea;
class QVBoxLayout;
class SettingItemBox;

// The shell every sidebar settings panel is built on: the panel form (a title over a scroll area
// without scroll bars) and the column inside it, which holds the panel's content in order and
// always ends with a stretch. Boxes are placed just before that stretch.
class SettingPanelBase : public QWidget {
    Q_OBJECT
public:
    ~SettingPanelBase() override;

    QLabel* titleLabel() const;
    QScrollArea* scrollArea() const;
    QWidget* column() const { return column_; }
    QVBoxLayout* columnLayout() const { return columnLayout_; }

    // Adds a stretch of factor 1 when the column is empty or does not end with a spacer.
    void ensureTrailingStretch();

protected:
    // `objectName` is the panel's class name; `title` is already translated in its context.
    SettingPanelBase(const QString& objectName, const QString& title, QWidget* parent);

    // Takes the box out of the column, deletes it with its rows and nulls the pointer.
    void removeBox(SettingItemBox*& box);
    // Folds the box and inserts it just before the trailing stretch, then repaints.
    void placeBox(SettingItemBox* box);

private:
    std::unique_ptr<Ui::SettingPanelForm> ui;
    QWidget* column_ = nullptr;           // owned by the scroll area
    QVBoxLayout* columnLayout_ = nullptr; // on column_
};
