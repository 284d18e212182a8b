// The main window's entries that open the dialogs.
#include "MainWidget.h"
#include "ModalAnswerer.h"

#include "tavrion/Simulation.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(MainWidgetDialogs, IpConfigurationAndGeneralSettingOpenTheirDialogs)
{
    tavrion::sim::reset();
    MainWidget window;
    window.show();
    {
        ModalAnswerer answerer("pb_close");
        window.slotShowToolIPConfig();
        EXPECT_TRUE(answerer.answered());
        EXPECT_EQ(answerer.modalName(), "TrEthCameraConfigTool");
    }
    {
        QWidget* parent = nullptr;
        ModalAnswerer answerer([&](QWidget* modal) {
            parent = modal->parentWidget();
            modal->findChild<QPushButton*>("pb_cancel")->click();
        });
        window.findChild<QPushButton*>("pb_fold_general_setting")->click();
        EXPECT_EQ(answerer.modalName(), "TrGeneralSetting");
        EXPECT_EQ(parent, &window);
        EXPECT_FALSE(window.findChild<QPushButton*>("pb_fold_general_setting")->isChecked());
    }
    {
        ModalAnswerer noDialog("pb_close", 50);
        window.slotShowCameraInfo(); // no combined camera: nothing opens
        EXPECT_FALSE(noDialog.answered());
    }
}

} // namespace
