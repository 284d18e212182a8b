#pragma once

#include "SettingPanelBase.h"

#include <cstdint>

class SettingDisplayItem;
class SettingItemBox;

// The display panel "Camera Setting": one folded box "Display" with the accumulation time and the
// slow rate, whose two signals the panel passes on.
class SidebarCameraSettingUI : public SettingPanelBase {
    Q_OBJECT
public:
    explicit SidebarCameraSettingUI(QWidget* parent = nullptr);
    ~SidebarCameraSettingUI() override;

    // Forwards to the display item: false while a camera is open, true for a recording.
    void setFrameRateEnabled(bool enabled);
    SettingDisplayItem* displayItem() const { return m_displayItem; }
    SettingItemBox* displayBox() const { return m_displayBox; }

signals:
    void signalCumulativeTimeChanged(uint64_t time_us);
    void signalFpsChanged(uint32_t fps);

public slots:
    void slotCumulativeTimeChanged(uint64_t time_us);
    void slotFpsChanged(uint32_t fps);

private:
    void buildDisplayBox();

    SettingItemBox* m_displayBox = nullptr;         // in the column
    SettingDisplayItem* m_displayItem = nullptr;    // in the box
};
