#include "SettingPanelBase.h"

#include "SettingItemBox.h"
#include "ui_SettingPanelForm.h"

#include <QVBoxLayout>

#include <algorithm>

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
    columnLayout_->addStretch(1);

    ui->scroll_area_setting->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->scroll_area_setting->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->scroll_area_setting->setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

SettingPanelBase::~SettingPanelBase() = default;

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
    if (count == 0 || columnLayout_->itemAt(count - 1)->spacerItem() == nullptr) {
        columnLayout_->addStretch(1);
    }
}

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
    columnLayout_->insertWidget(std::max(0, columnLayout_->count() - 1), box);
    ensureTrailingStretch();
    update();
}
