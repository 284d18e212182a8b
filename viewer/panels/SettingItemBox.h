#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class SettingItemBox;
}

// A foldable box of a settings panel: a title bar with an arrow over a column of rows. Folded, only
// the title bar shows; open, the title bar gains a 2-pixel left edge and a darker background.
// A new box is folded. Rows added become children of the box and go with it.
class SettingItemBox : public QWidget {
    Q_OBJECT
public:
    explicit SettingItemBox(QWidget* parent = nullptr);
    ~SettingItemBox() override;

    void setTitle(const QString& title);
    QString title() const;
    // Applies the state and sets the arrow button to match.
    void setFold(bool fold);
    bool isFolded() const;

    void addWidget(QWidget* row);
    // index 0 puts the row above every earlier one.
    void insertWidget(QWidget* row, int index);

    // The title bar's style sheet with the state's border and background declarations: each
    // replaces the first declaration of its kind, or is appended after a space.
    static QString foldedTitleSheet(QString sheet, bool fold);

private slots:
    void on_pb_fold_clicked(bool checked);

private:
    void applyFold(bool fold);
    void placed(QWidget* row);

    std::unique_ptr<Ui::SettingItemBox> ui;
};
