// The main window's entries that open the dialogs.
#include "LiveWindow.h"
#include "MainWidget.h"
#include "ModalAnswerer.h"

#include "tavrion/Simulation.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

TEST(MainWidgetDialogs, IpConfigurationAndGeneralSettingOpenTheirDialogs)
{
    // Resetting the simulation leaves no combined camera, which the last block below relies on:
    // asking for Camera Info must then open nothing.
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
        // Before cancelling, the answerer notes the dialog's parent, so the test can check that
        // the settings dialog opens on the main window.
        ModalAnswerer answerer([&](QWidget* modal) {
            parent = modal->parentWidget();
            modal->findChild<QPushButton*>("pb_cancel")->click();
        });
        window.findChild<QPushButton*>("pb_fold_general_setting")->click();
        EXPECT_EQ(answerer.modalName(), "TrGeneralSetting");
        EXPECT_EQ(parent, &window);
        // Cancelling the dialog has to leave the fold button unchecked again.
        EXPECT_FALSE(window.findChild<QPushButton*>("pb_fold_general_setting")->isChecked());
    }
    {
        ModalAnswerer noDialog("pb_close", 50);
        window.slotShowCameraInfo(); // no combined camera: nothing opens
        EXPECT_FALSE(noDialog.answered());
    }
}

// "Camera Info" shows the firmware text read when the combined camera was opened: a firmware
// read that fails now, or a text the camera would answer differently now, changes nothing shown.
TEST(MainWidgetDialogs, CameraInfoShowsWhatTheCombinedCameraToldWhenItOpened)
{
    using tavrion::sim::SimulatedFusionDevice;
    struct Case {
        const char* name;
        std::function<void(SimulatedFusionDevice&)> afterOpen;
    };
    const Case cases[] = {
        {"unplugged, so the firmware cannot be read", [](SimulatedFusionDevice& d) { d.unplug(); }},
        {"another text in the register", [](SimulatedFusionDevice& d) { d.setFirmwareVersion("Kelvra_V9.9.9"); }},
    };
    // Each case gets its own LiveSimulation, so a device unplugged or changed in one case is fresh
    // again in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveSimulation simulation;
        auto device = std::dynamic_pointer_cast<SimulatedFusionDevice>(tavrion::sim::findDevice(
            tavrion::sim::DeviceKind::UsbFusion, "SIMKELVRA-0001", SimulatedFusionDevice::VendorId,
            SimulatedFusionDevice::ProductId));
        ASSERT_NE(device, nullptr);
        // The text is set before the window opens the camera, since the dialog must show what was
        // read at that moment.
        device->setFirmwareVersion("Kelvra_V1.8.0");
        MainWidget window;
        ASSERT_TRUE(live::openCamera(window, "SIMKELVRA-0001"));
        ASSERT_EQ(window.firmwareText(), "Kelvra_V1.8.0");
        // The change comes only after opening, so a dialog that read the device again would show
        // another text, or none.
        c.afterOpen(*device);

        // The entry is found by its text; if several entries matched, the last one would be kept.
        QAction* info = nullptr;
        for (QAction* action : window.deviceMenu()->actions()) {
            if (action->text() == "Camera Info") {
                info = action;
            }
        }
        ASSERT_NE(info, nullptr);
        QString product, firmware, serial;
        // The labels are read while the dialog is still up, and then it is closed so that
        // trigger() returns.
        ModalAnswerer answerer([&](QWidget* modal) {
            product = modal->findChild<QLabel*>("lb_product")->text();
            firmware = modal->findChild<QLabel*>("lb_firm_ver")->text();
            serial = modal->findChild<QLabel*>("lb_serial")->text();
            modal->findChild<QPushButton*>("pb_close")->click();
        });
        info->trigger();
        ASSERT_TRUE(answerer.answered());
        EXPECT_EQ(answerer.modalName(), "ShowCameraInfoUI");
        EXPECT_EQ(firmware.toStdString(), "Kelvra_V1.8.0");
        EXPECT_EQ(product.toStdString(), "Kelvra");
        EXPECT_EQ(serial.toStdString(), "SIMKELVRA-0001");
    }
}

} // namespace
