// The Ethernet configuration dialog over the simulated devices: discovery on its worker, the list,
// Config with the address check, numbered refreshes and the waits for a running worker.
#include "ShowCameraInfoUI.h"
#include "TrEthCameraConfigTool.h"

#include "tavrion/Simulation.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace tavrion;

sim::DeviceIdentity ethCamera(const std::string& serial, const std::string& ip)
{
    sim::DeviceIdentity id;
    id.serial = serial;
    id.product = "Varnel";
    id.manufacturer = "Tavrion";
    id.vendorId = 0x04B5;
    id.productId = 0x0001;
    id.firmwareVersion = "2.0.1";
    id.cameraIp = ip;
    id.localIp = "192.168.1.2";
    id.subnetMask = "255.255.255.0";
    id.gateway = "192.168.1.1";
    return id;
}

// Polls pred without running the Qt event loop, yielding between tries, and returns false after
// ten seconds so the caller can ASSERT on it. Unlike QTest::qWaitFor, which processes events while
// it waits, this leaves queued signals undelivered, so a test can hold a worker's completion in
// the queue.
template <typename Pred>
bool waitWithoutEvents(Pred pred)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

class EthCameraConfigToolTest : public ::testing::Test {
protected:
    // Each test begins and ends with sim::reset, so devices and held discoveries from one test do
    // not leak into the next.
    void SetUp() override
    {
        sim::reset();
        sim::setDelayScale(0);
    }
    void TearDown() override { sim::reset(); }

    // Constructing the dialog starts discovery by itself: tests wait for the first tip right after
    // make() without clicking anything. The spy is attached immediately after construction so that
    // first tip is counted.
    void make()
    {
        dialog = std::make_unique<TrEthCameraConfigTool>();
        tips = std::make_unique<QSignalSpy>(dialog.get(), &TrEthCameraConfigTool::signalShowLeftBottomTips);
        // The loading signals come from the worker; counted without the event loop.
        QObject::connect(dialog.get(), &TrEthCameraConfigTool::signalLoadingStatus, dialog.get(),
                         [this](bool loading) { (loading ? loadingOn : loadingOff).fetch_add(1); },
                         Qt::DirectConnection);
    }
    // The count is cumulative over the dialog's life, so after two tips waitForTips(3) waits for
    // exactly one more; events are processed while waiting, so queued completions arrive.
    bool waitForTips(int count)
    {
        return QTest::qWaitFor([&] { return tips->count() >= count; }, 10000);
    }
    QListWidget* list() { return dialog->findChild<QListWidget*>("listWidget_cameras"); }
    QLineEdit* edit(const char* name) { return dialog->findChild<QLineEdit*>(name); }
    QString label(const char* name) { return dialog->findChild<QLabel*>(name)->text(); }
    void click(const char* name) { dialog->findChild<QPushButton*>(name)->click(); }
    // Tip arguments by position: 0 is the text, 1 the message type, 2 a third argument that the
    // first test expects to be empty.
    QString tipText(int i) { return tips->at(i).at(0).toString(); }
    int tipType(int i) { return tips->at(i).at(1).toInt(); }

    std::unique_ptr<TrEthCameraConfigTool> dialog;
    std::unique_ptr<QSignalSpy> tips;
    // Atomic because the direct connection in make() increments these on the worker thread while
    // the test thread reads them.
    std::atomic<int> loadingOn{0};
    std::atomic<int> loadingOff{0};
};

// The USB camera has every address field empty and must not be listed; only the two Ethernet
// cameras appear, in the order they were added.
TEST_F(EthCameraConfigToolTest, ListsOnlyEthernetCamerasWithRowZeroShownAndTheTipAfterTheList)
{
    sim::addEthCamera(ethCamera("ETH-A", "192.168.1.10"));
    sim::DeviceIdentity usb = ethCamera("USB-1", "");
    usb.cameraIp = usb.localIp = usb.subnetMask = usb.gateway = "";
    sim::addUsbCamera(usb);
    sim::addEthCamera(ethCamera("ETH-B", "192.168.1.11"));
    make();
    // -1 marks that the tip lambda never ran.
    int rowsAtTip = -1;
    QObject::connect(dialog.get(), &TrEthCameraConfigTool::signalShowLeftBottomTips, dialog.get(),
                     [&] { rowsAtTip = list()->count(); });
    ASSERT_TRUE(waitForTips(1));
    // The list size read inside the tip handler proves the rows were filled before the tip was
    // emitted.
    EXPECT_EQ(rowsAtTip, 2);
    ASSERT_EQ(list()->count(), 2);
    EXPECT_EQ(list()->item(0)->text(), "ETH-A");
    EXPECT_EQ(list()->item(1)->text(), "ETH-B");
    EXPECT_EQ(list()->currentRow(), 0);
    EXPECT_EQ(label("lb_product"), "Varnel");
    EXPECT_EQ(label("lb_manufacturer"), "Tavrion");
    EXPECT_EQ(label("lb_firm_ver"), "2.0.1");
    EXPECT_EQ(label("lb_serial"), "ETH-A");
    EXPECT_EQ(edit("le_ip")->text(), "192.168.1.10");
    EXPECT_EQ(edit("le_subnet_mask")->text(), "255.255.255.0");
    EXPECT_EQ(edit("le_gateway")->text(), "192.168.1.1");
    EXPECT_EQ(tipText(0), "Refresh completed!");
    EXPECT_EQ(tipType(0), TrMessageSuccess);
    EXPECT_TRUE(tips->at(0).at(2).toString().isEmpty());
    // One discovery gives exactly one loading-on and one loading-off.
    EXPECT_EQ(loadingOn.load(), 1);
    EXPECT_EQ(loadingOff.load(), 1);
    // Selecting another row refills the edits at once, with no event processing.
    list()->setCurrentRow(1);
    EXPECT_EQ(edit("le_ip")->text(), "192.168.1.11");
}

// Config runs synchronously: the second tip is there right after the click, with no waiting.
TEST_F(EthCameraConfigToolTest, ConfigSendsTheEditedAddressAndTheListWaitsForRefresh)
{
    auto camera = sim::addEthCamera(ethCamera("ETH-A", "192.168.1.10"));
    make();
    ASSERT_TRUE(waitForTips(1));
    edit("le_ip")->setText("192.168.1.20");
    click("pb_config");
    ASSERT_EQ(tips->count(), 2);
    EXPECT_EQ(tipText(1), "Configuration successful!");
    EXPECT_EQ(tipType(1), TrMessageSuccess);
    // Only the address was edited; the mask and gateway are sent unchanged from the fields.
    EXPECT_EQ(camera->identity().cameraIp, "192.168.1.20");
    EXPECT_EQ(camera->identity().subnetMask, "255.255.255.0");
    EXPECT_EQ(camera->identity().gateway, "192.168.1.1");
    // Config does not refresh the list: it still holds one row, and the edit shows the new address
    // only after the refresh that produces the third tip.
    list()->setCurrentRow(0);
    EXPECT_EQ(list()->count(), 1);
    click("pb_refresh");
    ASSERT_TRUE(waitForTips(3));
    EXPECT_EQ(edit("le_ip")->text(), "192.168.1.20");
}

// Each case puts one bad value into one field while the other two hold valid values, so any
// rejection can only come from that field.
TEST_F(EthCameraConfigToolTest, AddressCheckNamesTheFieldAndSendsNothing)
{
    auto camera = sim::addEthCamera(ethCamera("ETH-A", "192.168.1.10"));
    make();
    ASSERT_TRUE(waitForTips(1));
    struct Case {
        const char* field;
        const char* text;
    };
    const Case cases[] = {
        {"le_ip", ""}, {"le_ip", "1.2.3"}, {"le_ip", "1.2.3.4.5"}, {"le_ip", "256.1.1.1"}, {"le_ip", "300.0.0.1"},
        {"le_ip", "01.2.3.4"}, {"le_ip", "1.2.3.4x"}, {"le_ip", " 1.2.3.4"}, {"le_ip", "-1.2.3.4"},
        {"le_ip", "a.b.c.d"}, {"le_ip", "192.168.1.300"}, {"le_ip", "192.168.1.0"}, {"le_ip", "192.168.1.255"},
        {"le_subnet_mask", "255.0.255.0"}, {"le_subnet_mask", "255.255.255.255"}, {"le_subnet_mask", "0.0.0.0"},
        {"le_gateway", "10.0.0.1"}, {"le_gateway", "a.b.c.d"},
    };
    // QApplication::focusWidget only reports a widget of the active window, so the dialog must be
    // shown and activated before focus can be checked.
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = '" + c.text + "'");
        // All three fields are reset to valid values each round, because an earlier case left its
        // bad text behind.
        edit("le_ip")->setText("192.168.1.20");
        edit("le_subnet_mask")->setText("255.255.255.0");
        edit("le_gateway")->setText("192.168.1.1");
        edit(c.field)->setText(c.text);
        const int before = tips->count();
        click("pb_config");
        ASSERT_EQ(tips->count(), before + 1);
        EXPECT_EQ(tipType(before), TrMessageError);
        // A failure tip other than the generic "Configuration failed!" shows the check stopped
        // before anything was sent; the unchanged camera address confirms it.
        EXPECT_NE(tipText(before), "Configuration failed!");
        EXPECT_TRUE(edit(c.field)->styleSheet().contains("#FF6058"));
        EXPECT_EQ(QApplication::focusWidget(), edit(c.field));
        EXPECT_EQ(camera->identity().cameraIp, "192.168.1.10");
        // keyClick sends a real key event, which counts as a user edit; setText at the top of the
        // loop does not.
        QTest::keyClick(edit(c.field), Qt::Key_1); // an edit restores the border
        EXPECT_TRUE(edit(c.field)->styleSheet().contains("#ACACAC"));
    }
    // Tip 0 is the initial refresh, so tip 1 belongs to the first case, the empty address.
    EXPECT_EQ(tipText(1), "Invalid IP address: enter four numbers from 0 to 255 separated by dots.");
}

// After the camera is removed, its row is still listed, so Config reaches the device and fails
// with the generic message.
TEST_F(EthCameraConfigToolTest, RemovedCameraFailsAndNoCameraMeansNothingToDo)
{
    auto camera = sim::addEthCamera(ethCamera("ETH-A", "192.168.1.10"));
    make();
    ASSERT_TRUE(waitForTips(1));
    ASSERT_TRUE(sim::removeDevice(camera));
    click("pb_config");
    ASSERT_EQ(tips->count(), 2);
    EXPECT_EQ(tipText(1), "Configuration failed!");
    EXPECT_EQ(tipType(1), TrMessageError);

    click("pb_refresh");
    ASSERT_TRUE(waitForTips(3));
    EXPECT_EQ(list()->count(), 0);
    // With an empty list Config has nothing to send and emits no tip: the count stays at 3.
    click("pb_config");
    EXPECT_EQ(tips->count(), 3);
}

// The first completion arrives while the second discovery runs: it is dropped, Config waits.
TEST_F(EthCameraConfigToolTest, StaleCompletionIsDroppedAndConfigWaitsForTheLatest)
{
    auto camera = sim::addEthCamera(ethCamera("ETH-A", "192.168.1.10"));
    // Held before make(), so the discovery started by the constructor blocks inside the simulation
    // on the worker.
    sim::holdEthDiscovery();
    make();
    ASSERT_TRUE(QTest::qWaitFor([] { return sim::heldEthDiscoveries() == 1; }, 10000));
    sim::releaseEthDiscovery(); // the first discovery ends; its completion waits in the queue
    sim::holdEthDiscovery();    // the second one is held
    // Waiting without events keeps the first completion queued; loading-off reaching 1 shows the
    // first discovery's worker run has finished.
    ASSERT_TRUE(waitWithoutEvents([&] { return loadingOff.load() == 1; }));
    // Added before the refresh so only the second discovery can find two cameras.
    auto second = sim::addEthCamera(ethCamera("ETH-B", "192.168.1.11"));
    click("pb_refresh");
    ASSERT_TRUE(waitWithoutEvents([] { return sim::heldEthDiscoveries() == 1; }));
    QCoreApplication::processEvents(); // delivers the first completion
    // The first completion belongs to an older refresh number and is dropped: no rows, no tip, and
    // the dialog still reports refreshing.
    EXPECT_EQ(list()->count(), 0);
    EXPECT_EQ(tips->count(), 0);
    EXPECT_TRUE(dialog->isRefreshing());
    edit("le_ip")->setText("192.168.1.20");
    // Config during a refresh does nothing: no tip and no change on the device.
    click("pb_config");
    EXPECT_EQ(tips->count(), 0);
    EXPECT_EQ(camera->identity().cameraIp, "192.168.1.10");

    sim::releaseEthDiscovery();
    ASSERT_TRUE(waitForTips(1));
    EXPECT_EQ(list()->count(), 2);
    EXPECT_EQ(list()->item(1)->text(), "ETH-B");
    EXPECT_FALSE(dialog->isRefreshing());
    // Draining the remaining events shows no further tip arrives, so the Config click made while
    // refreshing was not carried out later.
    QTest::qWait(0);
    EXPECT_EQ(tips->count(), 1);
    (void)second;
}

TEST_F(EthCameraConfigToolTest, ClosingDuringAHeldDiscoveryReturnsOnceReleased)
{
    sim::addEthCamera(ethCamera("ETH-A", "192.168.1.10"));
    sim::holdEthDiscovery();
    make();
    ASSERT_TRUE(QTest::qWaitFor([] { return sim::heldEthDiscoveries() == 1; }, 10000));
    // The releaser waits without events for the flag, then releases the held discovery, so the
    // worker can only finish while the dialog's destructor is waiting for it.
    std::atomic<bool> destroying{false};
    std::thread releaser([&] {
        waitWithoutEvents([&] { return destroying.load(); });
        sim::releaseEthDiscovery();
    });
    destroying = true;
    // The spy is dropped before the dialog it watches.
    tips.reset();
    dialog.reset(); // waits for the worker
    // Destruction waited for the worker to end its run, which still emitted loading-off, and
    // started no second discovery.
    EXPECT_EQ(loadingOff.load(), 1);
    EXPECT_EQ(sim::ethDiscoveryCalls(), 1u);
    releaser.join();
}

TEST_F(EthCameraConfigToolTest, DefaultSimulatedSetShowsTheEthernetCamera)
{
    // The default simulated set holds one Ethernet camera with the same address, mask and gateway
    // that ethCamera uses.
    sim::addDefaultDevices();
    make();
    ASSERT_TRUE(waitForTips(1));
    ASSERT_EQ(list()->count(), 1);
    EXPECT_EQ(edit("le_ip")->text(), "192.168.1.10");
    EXPECT_EQ(edit("le_subnet_mask")->text(), "255.255.255.0");
    EXPECT_EQ(edit("le_gateway")->text(), "192.168.1.1");
}

} // namespace
