/*
 * Builds its one "Display" box in the constructor and passes the display item's accumulation-time
 * and rate signals, as well as calls to its two slots, on through the panel's own signals.
 */
#include "SidebarCameraSettingUI.h"

#include "SettingDisplayItem.h"
#include "SettingItemBox.h"

SidebarCameraSettingUI::SidebarCameraSettingUI(QWidget* parent)
    : SettingPanelBase(QStringLiteral("SidebarCameraSettingUI"), tr("Camera Setting"), parent)
{
    buildDisplayBox();
}

SidebarCameraSettingUI::~SidebarCameraSettingUI() = default;

void SidebarCameraSettingUI::setFrameRateEnabled(bool enabled)
{
    // The item is built by the constructor; the check only guards the null pointer.
    if (m_displayItem != nullptr) {
        m_displayItem->setFrameRateEnabled(enabled);
    }
}

void SidebarCameraSettingUI::slotCumulativeTimeChanged(uint64_t time_us)
{
    emit signalCumulativeTimeChanged(time_us);
}

void SidebarCameraSettingUI::slotFpsChanged(uint32_t fps)
{
    emit signalFpsChanged(fps);
}

void SidebarCameraSettingUI::buildDisplayBox()
{
    removeBox(m_displayBox);
    // The item was deleted with the old box, so its pointer is cleared before the new one is made.
    m_displayItem = nullptr; // went with its box
    auto* box = new SettingItemBox();
    box->setTitle(tr("Display"));
    m_displayItem = new SettingDisplayItem();
    box->addWidget(m_displayItem);
    // The lambdas run with the panel as context and re-emit the value unchanged.
    connect(m_displayItem, &SettingDisplayItem::signalCumulativeTimeChanged, this,
            [this](uint64_t time_us) { emit signalCumulativeTimeChanged(time_us); });
    connect(m_displayItem, &SettingDisplayItem::signalFpsChanged, this,
            [this](uint32_t fps) { emit signalFpsChanged(fps); });
    placeBox(box);
    m_displayBox = box;
}
