/*
 * Folds a column of rows under a title bar. Folding hides the container, checks the arrow button
 * and rewrites the title bar's sheet. isFolded reads the state back from the container's
 * visibility rather than from a flag.
 */
#include "SettingItemBox.h"

#include "StyleSheetRule.h"
#include "ui_SettingItemBox.h"

SettingItemBox::SettingItemBox(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::SettingItemBox>())
{
    ui->setupUi(this);
    setAttribute(Qt::WA_MouseTracking);
    setAttribute(Qt::WA_TranslucentBackground);
    // Sets both the state and the button, so the first click unfolds.
    setFold(true);
}

SettingItemBox::~SettingItemBox() = default;

void SettingItemBox::setTitle(const QString& title)
{
    ui->lb_setting_box_title_text->setText(title);
}

QString SettingItemBox::title() const
{
    return ui->lb_setting_box_title_text->text();
}

void SettingItemBox::setFold(bool fold)
{
    applyFold(fold);
    ui->pb_fold->setChecked(fold);
}

bool SettingItemBox::isFolded() const
{
    return ui->widget_container->isHidden();
}

void SettingItemBox::addWidget(QWidget* row)
{
    ui->verticalLayout->addWidget(row);
    placed(row);
}

void SettingItemBox::insertWidget(QWidget* row, int index)
{
    // Past the end (or negative) means the end: the layout itself allows neither.
    const int count = ui->verticalLayout->count();
    // With 3 items, index 7 or -1 goes to 3, the end.
    ui->verticalLayout->insertWidget(index < 0 || index > count ? count : index, row);
    placed(row);
}

QString SettingItemBox::foldedTitleSheet(QString sheet, bool fold)
{
    styleSheetRule::replaceOrAppend(sheet, "border",
                                    fold ? "border-left: 0px solid #004B6A;" : "border-left: 2px solid #004B6A;", " ");
    styleSheetRule::replaceOrAppend(sheet, "background", fold ? "background: #F4F5F7;" : "background: #E1E9ED;", " ");
    return sheet;
}

void SettingItemBox::on_pb_fold_clicked(bool checked)
{
    // The button has already toggled, so each click flips the box.
    applyFold(checked);
}

void SettingItemBox::applyFold(bool fold)
{
    ui->widget_container->setHidden(fold);
    // The current sheet is edited, not replaced, so its other declarations survive each fold.
    ui->widget_setting_box_title->setStyleSheet(foldedTitleSheet(ui->widget_setting_box_title->styleSheet(), fold));
}

void SettingItemBox::placed(QWidget* row)
{
    // Box and container are resized after each row so the new height shows at once.
    adjustSize();
    update();
    ui->widget_container->adjustSize();
    ui->widget_container->update();
    if (row != nullptr) {
        row->adjustSize();
    }
}
