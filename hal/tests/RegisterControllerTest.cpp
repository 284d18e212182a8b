/*
 * Tests drive RegisterController against a SimulatedRegisterFile reached through a
 * SimulatedRegisterInterface. They cover named field and whole-register access with and without
 * the table prefix, operation scripts, delays, injected failures, copies sharing one device,
 * concurrent writes, and control transfers into a separate byte-block space. Each fixture builds
 * the file from a register table, so registers start at their table reset values. The fixture
 * wraps the file in an interface that every controller shares. peek, poke, peekControl and getLog
 * inspect or set the file directly, bypassing the controller, so the checks see what actually
 * reached the file.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tavrion/RegisterController.h"
#include "tavrion/RegisterTables.h"
#include "tavrion/SimulatedRegisterFile.h"

namespace tavrion {
namespace {

// Address of "ro/time_base_ctrl" in the imx636 table, matching the row checked in
// RegisterTablesTest.
constexpr u32 TimeBaseCtrl = 0x9008;

class Imx636Controller : public testing::Test {
protected:
    // Delay scale 0 is set so script delay steps need not make these tests wait;
    // DelaysFollowTheScale sets 1 to measure a real wait. Logging is switched on because it is off
    // by default.
    Imx636Controller()
    {
        file->setDelayScale(0);
        file->setLogEnabled(true);
    }

    // The fixture keeps its own pointer to the file so tests can peek and poke beside the
    // controller, which only holds the interface.
    std::shared_ptr<SimulatedRegisterFile> file =
        std::make_shared<SimulatedRegisterFile>(imx636RegisterMap, imx636RegisterMapSize);
    std::shared_ptr<Interface> device = std::make_shared<SimulatedRegisterInterface>(file);
    RegisterController regs{device, imx636RegisterMap, imx636RegisterMapSize, imx636RegisterPrefix};
};

// Fails the test if call returns normally, and compares the message text exactly; an exception of
// another type escapes and fails the test on its own.
template <typename Call>
void expectRuntimeError(Call&& call, const char* message)
{
    try {
        call();
        ADD_FAILURE() << "no exception, expected " << message;
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), message);
    }
}

TEST_F(Imx636Controller, RegistersStartAtTheirTableResetValues)
{
    // "ro/time_base_ctrl": only "Reserved_10_4" has a default (100 at bit 4).
    EXPECT_EQ(file->peek(TimeBaseCtrl), 100u << 4);
    // A field read masks and shifts down, so the stored 100 << 4 comes back as 100.
    EXPECT_EQ(regs.readRegisterField("ro/time_base_ctrl", "Reserved_10_4"), 100u);
    EXPECT_EQ(regs.readRegisterField("iph_mirr_ctrl", "iph_mirr_amp_en"), 1u);
    EXPECT_EQ(regs.readRegisterField("dig_pad2_ctrl", "pad_sync"), 15u);
    // Addresses with no register in the table read as 0.
    EXPECT_EQ(file->peek(0x002C), 0u);   // no register of the table there
    EXPECT_EQ(file->peek(0x400004), 0u);
    EXPECT_TRUE(file->getLog().empty()); // reads are not logged
}

TEST_F(Imx636Controller, FieldWriteKeepsTheOtherBits)
{
    // The short name and the name carrying the "ORV/IMX636/" prefix reach the same register; bits
    // 1 and 2 are set while the reset 0x640 stays, giving 0x646.
    regs.writeRegisterField("ro/time_base_ctrl", "time_base_mode", 1);
    regs.writeRegisterField("ORV/IMX636/ro/time_base_ctrl", "external_mode", 1);
    EXPECT_EQ(file->peek(TimeBaseCtrl), (100u << 4) | 0x2u | 0x4u);
    regs.writeRegisterField("ro/time_base_ctrl", "time_base_mode", 0);
    EXPECT_EQ(file->peek(TimeBaseCtrl), (100u << 4) | 0x4u);

    const auto log = file->getLog();
    // Three field writes give three entries; the reads in this test add none.
    ASSERT_EQ(log.size(), 3u);
    // A field write logs the value already shifted into place (1 << 1 = 0x2) together with the
    // field mask 0x2, with no delay and no bytes.
    EXPECT_EQ(log[0], (RegisterLogEntry{RegisterAccess::FieldWrite, TimeBaseCtrl, 0x2u, 0x2u, 0, {}}));
    EXPECT_EQ(log[1].mask, 0x4u);
}

TEST_F(Imx636Controller, ValueWiderThanItsFieldChangesOnlyTheField)
{
    // Reserved_10_4 is 7 bits at bit 4 (mask 0x7F0), so 0xFFFFFFFF is clipped to 0x7F and
    // time_base_mode beside it stays 0.
    regs.writeRegisterField("ro/time_base_ctrl", "Reserved_10_4", 0xFFFFFFFF);
    EXPECT_EQ(file->peek(TimeBaseCtrl), 0x7Fu << 4);
    EXPECT_EQ(regs.readRegisterField("ro/time_base_ctrl", "Reserved_10_4"), 0x7Fu);
    EXPECT_EQ(regs.readRegisterField("ro/time_base_ctrl", "time_base_mode"), 0u);
}

TEST_F(Imx636Controller, ThirtyTwoBitFieldTakesTheWholeRegister)
{
    // "effective" spans bits 0 to 31; its aliases map "disable" to 0xFFFFFFFF and "enable" to 0,
    // so this checks a full-width mask with no lost or extra bits.
    const auto& effective = regs.getRegister("roi/td_roi_x00")["effective"];
    regs.writeRegisterField("roi/td_roi_x00", "effective", effective.get_aliases().at("disable"));
    EXPECT_EQ(file->peek(0x2000), 0xFFFFFFFFu);
    EXPECT_EQ(regs.readRegisterField("roi/td_roi_x00", "effective"), 0xFFFFFFFFu);
    regs.writeRegisterField("roi/td_roi_x00", "effective", effective.get_aliases().at("enable"));
    EXPECT_EQ(file->peek(0x2000), 0u);
}

TEST_F(Imx636Controller, WholeRegisterByName)
{
    // A whole-register write replaces every bit: 0x645 is the reset 0x640 plus bits 0 and 2.
    regs.writeRegister("ro/time_base_ctrl", 0x645);
    EXPECT_EQ(regs.readRegister("ORV/IMX636/ro/time_base_ctrl"), 0x645u);
}

TEST_F(Imx636Controller, UnknownNamesChangeNothing)
{
    struct Case {
        const char* reg;
        const char* field;
        const char* message;
    };
    // Register names match only as written or with the exact "ORV/IMX636/" prefix; a lowercase
    // prefix, another camera's prefix, a bare prefix or an empty name all fail. An unknown
    // register is reported before its field is looked up, so a valid field name still yields the
    // register message.
    const Case cases[] = {
        {"LIFO_CTRL", "lifo_en", "RegisterController: Register not found"},
        {"ORV/IMX636/LIFO_CTRL", "lifo_en", "RegisterController: Register not found"},
        {"orv/imx636/lifo_ctrl", "lifo_en", "RegisterController: Register not found"},
        {"ORV/IMX636/", "lifo_en", "RegisterController: Register not found"},
        {"ORV/GENX320/lifo_ctrl", "lifo_en", "RegisterController: Register not found"},
        {"", "lifo_en", "RegisterController: Register not found"},
        {"lifo_ctrl", "LIFO_EN", "Register: Field not found"},
        {"ORV/IMX636/lifo_ctrl", "lifo_enable", "Register: Field not found"},
    };
    // 0x000C is lifo_ctrl; none of the failed lookups may change it or add a log entry.
    const u32 before = file->peek(0x000C);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.reg) + "." + c.field);
        expectRuntimeError([&] { regs.writeRegisterField(c.reg, c.field, 1); }, c.message);
        expectRuntimeError([&] { (void)regs.readRegisterField(c.reg, c.field); }, c.message);
    }
    expectRuntimeError([&] { regs.writeRegister("nope", 1); }, "RegisterController: Register not found");
    EXPECT_EQ(file->peek(0x000C), before);
    EXPECT_TRUE(file->getLog().empty());
}

TEST_F(Imx636Controller, ScriptStepsReachTheRegisterFile)
{
    file->poke(0x0004, 0x0000FBFF);
    // Steps read as {op, address, value, mask, delay}: op 2 is a plain write, op 3 a masked write
    // and op 4 a delay. Addresses outside the table, such as 0x400004 and 0x002C, are still
    // written.
    regs.applyRegisterOperationSequence({
        {3, 0x0004, 0xF0005442, 0x00000400, 0}, // sets bit 10 only
        {2, 0x400004, 0x00000001, 0, 0},
        {4, 0, 0, 0, 1000},
        {2, 0x002C, 0x0022C724, 0, 0},
    });
    // 0xFBFF with bit 10 of 0xF0005442 (0x400) masked in gives 0xFFFF.
    EXPECT_EQ(file->peek(0x0004), 0x0000FFFFu);
    EXPECT_EQ(file->peek(0x400004), 1u);
    EXPECT_EQ(file->peek(0x002C), 0x0022C724u);
    const auto log = file->getLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], (RegisterLogEntry{RegisterAccess::MaskedWrite, 0x0004, 0xF0005442, 0x400, 0, {}}));
    // A plain write is logged with the full mask 0xFFFFFFFF.
    EXPECT_EQ(log[1], (RegisterLogEntry{RegisterAccess::Write, 0x400004, 1, 0xFFFFFFFF, 0, {}}));
    EXPECT_EQ(log[2], (RegisterLogEntry{RegisterAccess::Delay, 0, 0, 0, 1000, {}}));

    // Clearing through a mask keeps the bits outside it.
    regs.applyRegisterOperationSequence({{3, 0x0004, 0x0, 0x00000400, 0}});
    // Value 0 under mask 0x400 clears only bit 10: 0xFFFF becomes 0xFBFF.
    EXPECT_EQ(file->peek(0x0004), 0x0000FBFFu);
}

TEST_F(Imx636Controller, UnknownOperationRefusesTheWholeScript)
{
    // Ops 0, 1, 5 and 0xFFFFFFFF are rejected. Because the valid first step (0x200 to 0x0018) is
    // not applied either, the whole script is checked before any step runs.
    for (const u32 op : {0u, 1u, 5u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(op);
        EXPECT_THROW(regs.applyRegisterOperationSequence({{2, 0x0018, 0x200, 0, 0}, {op, 0x0018, 1, 0, 0}}),
                     std::invalid_argument);
    }
    // 0x0018 must still hold the reset value of "spare0", the register the table puts there.
    EXPECT_EQ(file->peek(0x0018), RegisterMap(imx636RegisterMap, imx636RegisterMapSize)["spare0"].get_default_value());
    EXPECT_TRUE(file->getLog().empty());
    // An empty script is accepted.
    EXPECT_NO_THROW(regs.applyRegisterOperationSequence({}));
}

TEST_F(Imx636Controller, DelaysFollowTheScale)
{
    file->setDelayScale(1);
    const auto start = std::chrono::steady_clock::now();
    // At scale 1 a delay of 20000 must wait at least 20000 microseconds.
    regs.applyRegisterOperationSequence({{4, 0, 0, 0, 20000}});
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(20000));
    // A negative scale is rejected and leaves the previous scale of 1.
    EXPECT_THROW(file->setDelayScale(-1), std::invalid_argument);
    EXPECT_EQ(file->getDelayScale(), 1.0);
}

TEST_F(Imx636Controller, InjectedFailuresPropagateAndChangeNothing)
{
    // Under FailWrites every write path throws, nothing is stored and nothing is logged, while
    // reads still succeed.
    file->injectFailure(SimulatedRegisterFile::FailWrites);
    EXPECT_THROW(regs.writeRegisterField("lifo_ctrl", "lifo_en", 1), std::runtime_error);
    EXPECT_THROW(regs.applyRegisterOperationSequence({{2, 0x000C, 7, 0, 0}}), std::runtime_error);
    EXPECT_EQ(file->peek(0x000C), 0u);
    EXPECT_EQ(regs.readRegisterField("lifo_ctrl", "lifo_en"), 0u); // reads still work
    EXPECT_TRUE(file->getLog().empty());

    file->injectFailure(SimulatedRegisterFile::FailReads);
    EXPECT_THROW((void)regs.readRegisterField("lifo_ctrl", "lifo_en"), std::runtime_error);
    u32 values[2] = {};
    // The interface reports the failure by returning false; the controller turns it into the
    // exception above.
    EXPECT_FALSE(device->readRegisters(0x000C, values, 2));

    // The second write fails: the script stops there, the first stays written.
    file->injectFailure(SimulatedRegisterFile::FailWrites, 1);
    EXPECT_THROW(regs.applyRegisterOperationSequence({{2, 0x000C, 1, 0, 0}, {2, 0x0018, 1, 0, 0}}), std::runtime_error);
    // The first write of 1 to 0x000C stays; the failing second write does not undo it.
    EXPECT_EQ(file->peek(0x000C), 1u);

    file->clearFailure();
    regs.writeRegisterField("lifo_ctrl", "lifo_out_en", 1);
    // With failures cleared, setting lifo_out_en (bit 1) on top of the stored 1 gives 3.
    EXPECT_EQ(file->peek(0x000C), 3u);
}

TEST_F(Imx636Controller, CopiesAndMovesShareTheDevice)
{
    // A copied controller holds the same device pointer, so its write is visible through regs.
    RegisterController copy = regs;
    EXPECT_EQ(copy.getInterface(), device);
    copy.writeRegisterField("lifo_ctrl", "lifo_en", 1);
    EXPECT_EQ(regs.readRegisterField("lifo_ctrl", "lifo_en"), 1u);

    // The move keeps the device, prefix and the 742 registers of the imx636 table.
    RegisterController moved = std::move(copy);
    EXPECT_EQ(moved.getInterface(), device);
    EXPECT_EQ(moved.getPrefix(), "ORV/IMX636/");
    EXPECT_EQ(moved.getRegisterMap().size(), 742u);

    // Copy-assignment replaces the aps table with imx636's, so "lifo_ctrl" at 0x000C resolves
    // afterwards although the aps table has no such register.
    RegisterController other(device, apsCtrlRegisterMap, apsCtrlRegisterMapSize, apsCtrlRegisterPrefix);
    other = regs;
    EXPECT_EQ(other.getRegister("lifo_ctrl").get_address(), 0x000Cu);
    EXPECT_EQ(device.use_count(), 4); // the fixture, regs, moved and other
}

// Several threads set different fields of one register through copies of the controller; the
// device lock makes each read-modify-write whole, so no bit is lost.
TEST_F(Imx636Controller, ConcurrentFieldWritesLoseNoUpdate)
{
    file->setLogEnabled(false);
    const char* fields[] = {"time_base_mode", "external_mode", "external_mode_enable"};
    constexpr int Rounds = 2000;
    // All threads spin on this flag before starting, so their writes overlap as much as possible.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (const char* field : fields) {
        // The init-capture gives each thread its own controller copy, and all copies share one
        // device.
        threads.emplace_back([&, field, copy = regs] () mutable {
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int i = 0; i < Rounds; ++i) {
                copy.writeRegisterField("ro/time_base_ctrl", field, 1);
                copy.writeRegisterField("ro/time_base_ctrl", field, 0);
            }
            // Each thread ends with its bit set, so bits 1 to 3 must end as 0xE if no update was
            // lost.
            copy.writeRegisterField("ro/time_base_ctrl", field, 1);
        });
    }
    // A second controller of the same device works on another field of the same register meanwhile.
    threads.emplace_back([&] {
        RegisterController second(device, imx636RegisterMap, imx636RegisterMapSize, imx636RegisterPrefix);
        while (!go.load()) {
            std::this_thread::yield();
        }
        for (int i = 0; i < Rounds; ++i) {
            second.writeRegisterField("ro/time_base_ctrl", "Reserved_10_4", static_cast<u32>(i));
        }
        // During the loop i up to 1999 is clipped to 7 bits; the final 0x55 fixes the expected
        // value.
        second.writeRegisterField("ro/time_base_ctrl", "Reserved_10_4", 0x55);
    });
    go.store(true);
    for (auto& t : threads) {
        t.join();
    }
    // 0xE | 0x550 = 0x55E; a read-modify-write racing with another would clear one of these bits.
    EXPECT_EQ(file->peek(TimeBaseCtrl), 0xEu | (0x55u << 4));
}

class ControlTransfers : public testing::Test {
protected:
    ControlTransfers()
    {
        // Control-space reset values come from the aps table, while the sensor registers are built
        // from the imx636 table in the same file.
        file->loadControlResetValues(apsCtrlRegisterMap, apsCtrlRegisterMapSize);
        file->setLogEnabled(true);
    }

    std::shared_ptr<SimulatedRegisterFile> file =
        std::make_shared<SimulatedRegisterFile>(imx636RegisterMap, imx636RegisterMapSize);
    std::shared_ptr<Interface> device = std::make_shared<SimulatedRegisterInterface>(file);
    // Two controllers on one device, one per table, to show that the two address spaces do not
    // collide.
    RegisterController aps{device, apsCtrlRegisterMap, apsCtrlRegisterMapSize, apsCtrlRegisterPrefix};
    RegisterController events{device, imx636RegisterMap, imx636RegisterMapSize, imx636RegisterPrefix};
};

TEST_F(ControlTransfers, DataBlocksLiveApartFromTheSensorRegisters)
{
    std::vector<u8> serial(64, 0);
    std::memcpy(serial.data(), "KLV-0042", 8);
    // Transfer calls return 0 on success and a nonzero code for rejected arguments.
    ASSERT_EQ(aps.writeRegisterDataWithControlTransfer("usb_serialnumber", serial.data(), 64), 0);
    std::vector<u8> back(64, 0xEE);
    // The aps prefix is a single blank, so " usb_serialnumber" is the prefixed form of the name.
    ASSERT_EQ(aps.readRegisterWithControlTransfer(" usb_serialnumber", back.data(), 64), 0);
    EXPECT_EQ(back, serial);

    // 0x6000 is "erc/Reserved_6000" of the sensor and "firmware_version" of the control space.
    const u32 ercBefore = file->peek(0x6000);
    file->pokeControl(0x6000, {'V', '1', '.', '7'});
    events.writeRegister("erc/Reserved_6000", 0x1234);
    ASSERT_EQ(aps.readRegisterWithControlTransfer("firmware_version", back.data(), 64), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.data())), "V1.7");
    EXPECT_EQ(file->peek(0x6000), 0x1234u);
    // Ensures the previous check proves a change instead of a value that was already there.
    EXPECT_NE(ercBefore, 0x1234u);
}

TEST_F(ControlTransfers, WholeRegisterWriteSendsFourBytes)
{
    EXPECT_EQ(file->peekControl(0x5001)[0], 1); // "aps_auto_exposure_en" resets to 1
    // The 32-bit value goes out as four bytes, low byte first (04 03 02 01); the fifth byte of the
    // block stays 0.
    ASSERT_EQ(aps.writeRegisterWithControlTransfer("aps_ctrl", 0x01020304), 0);
    const auto block = file->peekControl(0x5000);
    EXPECT_EQ(std::vector<u8>(block.begin(), block.begin() + 5), (std::vector<u8>{4, 3, 2, 1, 0}));
    const auto log = file->getLog();
    ASSERT_EQ(log.size(), 1u);
    // A control write is logged with its bytes only, with address 0x5000 and no value, mask or
    // delay.
    EXPECT_EQ(log[0], (RegisterLogEntry{RegisterAccess::ControlWrite, 0x5000, 0, 0, 0, {4, 3, 2, 1}}));
    EXPECT_EQ(file->peek(0x5000), 0u); // the sensor space is untouched
}

TEST_F(ControlTransfers, BadTransfersMoveNothing)
{
    std::vector<u8> buffer(128, 0xAB);
    const auto before = file->peekControl(0x6001);
    // The usb_serialnumber write accepts exactly 64 bytes; 63, 65, a null buffer and a zero-length
    // read all return nonzero without touching the buffer, the stored block or the log.
    EXPECT_NE(aps.writeRegisterDataWithControlTransfer("usb_serialnumber", buffer.data(), 63), 0);
    EXPECT_NE(aps.writeRegisterDataWithControlTransfer("usb_serialnumber", buffer.data(), 65), 0);
    EXPECT_NE(aps.writeRegisterDataWithControlTransfer("usb_serialnumber", nullptr, 64), 0);
    EXPECT_NE(aps.readRegisterWithControlTransfer("usb_serialnumber", nullptr, 64), 0);
    EXPECT_NE(aps.readRegisterWithControlTransfer("usb_serialnumber", buffer.data(), 0), 0);
    EXPECT_EQ(buffer, std::vector<u8>(128, 0xAB));
    EXPECT_EQ(file->peekControl(0x6001), before);
    EXPECT_TRUE(file->getLog().empty());

    // Unknown names throw instead of returning a code, and control names are case-sensitive.
    expectRuntimeError([&] { aps.readRegisterWithControlTransfer("serial", buffer.data(), 64); },
                       "RegisterController: Register not found");
    expectRuntimeError([&] { aps.writeRegisterWithControlTransfer("APS_CTRL", 1); },
                       "RegisterController: Register not found");

    // Under FailControl both directions throw, and the first byte of aps_ctrl keeps its reset
    // value of 0.
    file->injectFailure(SimulatedRegisterFile::FailControl);
    EXPECT_THROW(aps.writeRegisterWithControlTransfer("aps_ctrl", 1), std::runtime_error);
    EXPECT_THROW(aps.readRegisterWithControlTransfer("firmware_version", buffer.data(), 64), std::runtime_error);
    EXPECT_EQ(file->peekControl(0x5000)[0], 0);
}

TEST(RegisterControllerDevice, WithoutRegisterAccess)
{
    // Bare overrides only isConnected, so the controller cannot reach register access: a field
    // write throws and a control read returns nonzero.
    struct Bare : Interface {
        bool isConnected() override { return true; }
    };
    auto bare = std::make_shared<Bare>();
    RegisterController regs(bare, imx636RegisterMap, imx636RegisterMapSize, imx636RegisterPrefix);
    EXPECT_THROW(regs.writeRegisterField("lifo_ctrl", "lifo_en", 1), std::runtime_error);
    u8 block[64] = {};
    EXPECT_NE(regs.readRegisterWithControlTransfer("lifo_ctrl", block, 64), 0);

    // A null device is accepted at construction, but even an empty script throws, so the device is
    // checked before the script is looked at.
    RegisterController empty(nullptr, imx636RegisterMap, imx636RegisterMapSize, imx636RegisterPrefix);
    EXPECT_THROW(empty.applyRegisterOperationSequence({}), std::runtime_error);
}

TEST(RegisterControllerDevice, MalformedTableIsRefused)
{
    // Rows read as {kind, name, address or start, length, default, value4}, with kind 0 for a
    // register, 1 for a field and 2 for an alias. A field or alias with no register before it
    // throws invalid_argument even with a null device, which alone does not throw.
    const RegisterInfo fieldFirst[] = {{1, "en", 0, 1, 0, 0}};
    const RegisterInfo aliasFirst[] = {{0, "ctrl", 0, 0, 0, 0}, {2, "on", 1, 0, 0, 0}};
    EXPECT_THROW(RegisterController(nullptr, fieldFirst, 1, ""), std::invalid_argument);
    EXPECT_THROW(RegisterController(nullptr, aliasFirst, 2, ""), std::invalid_argument);
}

TEST(SimulatedRegisterFileTest, FirstRegisterAtASharedAddressSetsTheResetValue)
{
    // 0x10 is shared by "first" and "second"; only the first register's field default (0x3) sets
    // the reset value, and "second"'s 0xF << 4 is not applied. "c" gives 0x12 << 8 = 0x1200 at
    // 0x14.
    const RegisterInfo table[] = {{0, "first", 0x10, 0, 0, 0}, {1, "a", 0, 4, 0x3, 0},
                                  {0, "second", 0x10, 0, 0, 0}, {1, "b", 4, 4, 0xF, 0},
                                  {0, "other", 0x14, 0, 0, 0},  {1, "c", 8, 8, 0x12, 0}};
    SimulatedRegisterFile file(table, 6);
    EXPECT_EQ(file.peek(0x10), 0x3u);
    EXPECT_EQ(file.peek(0x14), 0x1200u);
    file.poke(0x10, 0xFF);
    // reset restores the table reset values after a poke.
    file.reset();
    EXPECT_EQ(file.peek(0x10), 0x3u);
}

TEST(SimulatedRegisterFileTest, LogIsOffByDefaultAndBounded)
{
    // A file with no table starts with logging off, so this write is not recorded.
    SimulatedRegisterFile file;
    file.write(0, 1, 0xFFFFFFFF, RegisterAccess::Write);
    EXPECT_TRUE(file.getLog().empty());
    file.setLogEnabled(true);
    // LogCapacity + 3 writes keep only the newest LogCapacity entries, so the oldest kept address
    // is 3.
    for (u32 i = 0; i < SimulatedRegisterFile::LogCapacity + 3; ++i) {
        file.write(i, i, 0xFFFFFFFF, RegisterAccess::Write);
    }
    const auto log = file.getLog();
    ASSERT_EQ(log.size(), SimulatedRegisterFile::LogCapacity);
    EXPECT_EQ(log.front().address, 3u);
    file.clearLog();
    EXPECT_TRUE(file.getLog().empty());
}

} // namespace
} // namespace tavrion
