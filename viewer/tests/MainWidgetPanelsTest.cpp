/*
 * Tests the main window's sidebar panels. They check which panel shows at start and where each
 * sits in the sidebar layout. They check that an accumulation time typed into the display panel
 * reaches both the window's batch window and the event processor. They check that the DVS panel
 * stays empty with no camera or after an open that fails, and that its tips are passed on. Each
 * test builds its own MainWidget, and the helper list looks up a named combo box inside the camera
 * setting panel.
 */
#include "MainWidget.h"
#include "SettingItemBox.h"
#include "SidebarCameraSettingUI.h"
#include "SidebarDvsSettingUI.h"
#include "TRComboBoxBase.h"
#include "TestHooks.h"
#include "TrComboBox.h"
#include "TrEventProcessor.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// findChild searches all descendants by object name and returns null when none matches, so a
// renamed box makes the callers dereference null.
TrComboBox* list(MainWidget& w, const char* name)
{
    return w.cameraSettingPanel()->findChild<TrComboBox*>(name);
}

TEST(MainWidgetPanels, TheDisplayPanelShowsAndTheDvsPanelWaitsInTheSideBar)
{
    MainWidget w;
    ASSERT_NE(w.cameraSettingPanel(), nullptr);
    ASSERT_NE(w.dvsSettingPanel(), nullptr);
    EXPECT_EQ(w.displayPanel(), w.cameraSettingPanel());
    EXPECT_EQ(w.dvsPanel(), w.dvsSettingPanel());
    auto* sidebar = w.findChild<QLayout*>("layout_sidebar_setting");
    ASSERT_NE(sidebar, nullptr);
    EXPECT_EQ(sidebar->indexOf(w.cameraSettingPanel()), 0);
    // Index 2 rather than 1 means one layout item sits between the display panel and the DVS
    // panel.
    EXPECT_EQ(sidebar->indexOf(w.dvsSettingPanel()), 2);
    EXPECT_FALSE(w.cameraSettingPanel()->isHidden());
    EXPECT_TRUE(w.dvsSettingPanel()->isHidden());
}

TEST(MainWidgetPanels, AnAccumulationTimeReachesThePlayerAndTheBatchWindow)
{
    MainWidget w;
    // Typing "10ms" must come out as 10000 in both places, so both values are counted in
    // microseconds.
    list(w, "widget_combobox_accumulation_time")->comboBox()->lineEdit()->setText("10ms");
    EXPECT_EQ(w.batchEventsTime(), 10000U);
    // The processor's value arrives later than the window's, so it is polled for up to 2000 ms
    // instead of checked at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.eventProcessor()->accumulationTime() == 10000U; }, 2000));
}

TEST(MainWidgetPanels, WithoutACameraTheDvsPanelHasNoBoxesAndNoButtons)
{
    MainWidget w;
    w.setCameraToolsUI();
    SidebarDvsSettingUI* panel = w.dvsSettingPanel();
    EXPECT_EQ(panel->camera(), nullptr);
    EXPECT_FALSE(panel->buttonsRow()->isVisible());
    EXPECT_EQ(panel->columnLayout()->count(), 1);
}

TEST(MainWidgetPanels, OpeningARecordingEnablesTheSlowRate)
{
    TestHooks hooks;
    MainWidget w;
    w.cameraSettingPanel()->setFrameRateEnabled(false);
    // The chooser hook answers with a path that does not exist, so the open fails; the frame rate
    // box must still end up enabled and the DVS panel still holds just its one item.
    hooks.openAnswers = {"/nonexistent/recording.raw"};
    w.slotOpenRecording();
    EXPECT_TRUE(list(w, "widget_combobox_frame_rate")->isEnabled());
    EXPECT_EQ(w.dvsSettingPanel()->columnLayout()->count(), 1);
}

TEST(MainWidgetPanels, DvsPanelTipsBecomeToasts)
{
    MainWidget w;
    QSignalSpy spy(w.dvsSettingPanel(), &SidebarDvsSettingUI::signalShowLeftBottomTips);
    w.dvsSettingPanel()->slotDefaultConfig(); // no camera: the failure tip
    ASSERT_EQ(spy.count(), 1);
    // Queued to the window: delivered on the next turn of the event loop without a crash.
    QCoreApplication::processEvents();
}

} // namespace
