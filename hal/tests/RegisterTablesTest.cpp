/*
 * Tests that the register tables hold their expected row counts per kind and that RegisterMap
 * builds from them the same numbers of registers and fields, each field fitting within 32 bits.
 * They check the camera prefixes, named registers with their addresses, field starts, lengths and
 * defaults, the row order of the aps table, and the ROI aliases. The remaining tests cover failing
 * lookups, addresses shared by several names, and malformed tables that RegisterMap rejects with
 * invalid_argument.
 */
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "tavrion/RegisterMap.h"
#include "tavrion/RegisterTables.h"

namespace tavrion {
namespace {

struct Counts {
    u32 registers = 0;
    u32 fields = 0;
    u32 aliases = 0;
};

// Kind 0 counts as a register and kind 1 as a field; any other kind is counted as an alias.
Counts countKinds(const RegisterInfo* table, u32 rows)
{
    Counts c;
    for (u32 i = 0; i < rows; ++i) {
        (table[i].kind == 0 ? c.registers : table[i].kind == 1 ? c.fields : c.aliases) += 1;
    }
    return c;
}

struct TableCase {
    const char* name;
    const RegisterInfo* table;
    u32 rows;
    u32 expectedRows;
    Counts expected;
    u32 fields32;
};

class Tables : public testing::TestWithParam<TableCase> {};

TEST_P(Tables, HoldThePublishedCounts)
{
    const auto& c = GetParam();
    // Stops early when a table's row count changes, before the per-kind counts are compared.
    ASSERT_EQ(c.rows, c.expectedRows);
    const Counts got = countKinds(c.table, c.rows);
    EXPECT_EQ(got.registers, c.expected.registers);
    EXPECT_EQ(got.fields, c.expected.fields);
    EXPECT_EQ(got.aliases, c.expected.aliases);

    const RegisterMap map(c.table, c.rows);
    // The map size must equal the register rows, so no two register rows fold onto one name.
    EXPECT_EQ(map.size(), c.expected.registers);
    u32 fields = 0;
    u32 fields32 = 0;
    for (const auto& [name, reg] : map.registers()) {
        fields += static_cast<u32>(reg.get_fields().size());
        for (const auto& [fieldName, field] : reg.get_fields()) {
            fields32 += field.get_len() == 32 ? 1 : 0;
            // Every field must end at or below bit 32, for example start 16 with length 16.
            EXPECT_LE(field.get_start() + field.get_len(), 32) << name << "." << fieldName;
        }
    }
    EXPECT_EQ(fields, c.expected.fields);
    EXPECT_EQ(fields32, c.fields32);
    for (u32 i = 0; i < c.rows; ++i) {
        // The value4 column is 0 in every row of every table.
        EXPECT_EQ(c.table[i].value4, 0u) << "row " << i;
    }
}

// Row totals are the sums of the kinds: 742 + 2011 + 126 = 2879, 902 + 2697 = 3599 and 10 + 7 =
// 17; the last number is the count of 32-bit fields.
INSTANTIATE_TEST_SUITE_P(All, Tables,
                         testing::Values(TableCase{"imx636", imx636RegisterMap, imx636RegisterMapSize, 2879,
                                                   {742, 2011, 126}, 90},
                                         TableCase{"genx320", genx320RegisterMap, genx320RegisterMapSize, 3599,
                                                   {902, 2697, 0}, 176},
                                         TableCase{"apsctrl", apsCtrlRegisterMap, apsCtrlRegisterMapSize, 17,
                                                   {10, 7, 0}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Tables, PrefixesAreTheCamerasOwn)
{
    EXPECT_STREQ(imx636RegisterPrefix, "ORV/IMX636/");
    EXPECT_STREQ(genx320RegisterPrefix, "ORV/GENX320/");
    // The aps prefix is one blank, which is why " usb_serialnumber" resolves in the controller
    // tests.
    EXPECT_STREQ(apsCtrlRegisterPrefix, " ");
}

struct FieldRow {
    const char* name;
    u8 start;
    u8 len;
    u32 defaultValue;
};

struct NamedRegister {
    const char* table;
    const char* name;
    u32 address;
    std::vector<FieldRow> fields;
};

// Each map is built once as a function-local static; any table name other than "imx636" or
// "genx320" returns the aps map.
const RegisterMap& mapOf(const std::string& table)
{
    static const RegisterMap imx636(imx636RegisterMap, imx636RegisterMapSize);
    static const RegisterMap genx320(genx320RegisterMap, genx320RegisterMapSize);
    static const RegisterMap aps(apsCtrlRegisterMap, apsCtrlRegisterMapSize);
    return table == "imx636" ? imx636 : table == "genx320" ? genx320 : aps;
}

class NamedRows : public testing::TestWithParam<NamedRegister> {};

TEST_P(NamedRows, AreInTheirTable)
{
    const auto& c = GetParam();
    // Both lookups throw on a missing name, which fails the test case.
    const Register& reg = mapOf(c.table)[c.name];
    EXPECT_EQ(reg.get_address(), c.address);
    for (const auto& f : c.fields) {
        const Register::Field& field = reg[f.name];
        EXPECT_EQ(field.get_start(), f.start) << f.name;
        EXPECT_EQ(field.get_len(), f.len) << f.name;
        EXPECT_EQ(field.get_default_value(), f.defaultValue) << f.name;
    }
}

// The registers and fields that the sensors' routines write, and the whole frame-sensor table.
INSTANTIATE_TEST_SUITE_P(
    Sensors, NamedRows,
    testing::Values(
        NamedRegister{"imx636", "lifo_ctrl", 0x000C, {{"lifo_en", 0, 1, 0}, {"lifo_out_en", 1, 1, 0}, {"lifo_cnt_en", 2, 1, 0}}},
        NamedRegister{"imx636", "iph_mirr_ctrl", 0x0074, {{"iph_mirr_en", 0, 1, 0}, {"iph_mirr_amp_en", 1, 1, 1}}},
        NamedRegister{"imx636", "adc_control", 0x004C, {{"adc_en", 0, 1, 0}, {"adc_clk_en", 1, 1, 0}}},
        NamedRegister{"imx636", "adc_misc_ctrl", 0x0054, {{"adc_buf_cal_en", 1, 1, 0}}},
        NamedRegister{"imx636", "temp_ctrl", 0x005C, {{"temp_buf_cal_en", 0, 1, 0}, {"temp_buf_en", 1, 1, 0}}},
        NamedRegister{"imx636", "ro/time_base_ctrl", 0x9008,
                      {{"time_base_mode", 1, 1, 0}, {"external_mode", 2, 1, 0}, {"external_mode_enable", 3, 1, 0},
                       {"Reserved_10_4", 4, 7, 100}}},
        NamedRegister{"imx636", "dig_pad2_ctrl", 0x0044, {{"pad_sync", 16, 4, 15}}},
        NamedRegister{"imx636", "roi/td_roi_x00", 0x2000, {{"effective", 0, 32, 0}}},
        NamedRegister{"genx320", "lifo_ctrl", 0x0008, {{"lifo_en", 0, 1, 0}}},
        NamedRegister{"genx320", "iph_mirr_ctrl", 0x0074, {{"iph_mirr_en", 0, 1, 0}}},
        NamedRegister{"genx320", "adc_control", 0x004C, {{"adc_en", 0, 1, 0}, {"adc_clk_en", 1, 1, 0}}},
        NamedRegister{"genx320", "adc_misc_ctrl", 0x0054, {{"adc_buf_cal_en", 0, 1, 0}}},
        NamedRegister{"genx320", "temp_ctrl", 0x005C, {{"temp_buf_en", 0, 1, 0}, {"temp_buf_cal_en", 1, 1, 0}}},
        NamedRegister{"genx320", "ro/time_base_ctrl", 0x9008,
                      {{"time_base_mode", 1, 1, 0}, {"external_mode", 2, 1, 0}, {"external_mode_enable", 3, 1, 0},
                       {"us_counter_max", 4, 7, 50}, {"th_every_64us_en", 11, 1, 0}}},
        NamedRegister{"genx320", "erc/pipeline_control", 0x6000, {}},
        NamedRegister{"genx320", "ro_td_ctrl", 0x002C, {}},
        NamedRegister{"apsctrl", "aps_ctrl", 0x5000, {{"aps_en", 0, 1, 0}}},
        NamedRegister{"apsctrl", "aps_exposure", 0x5001, {{"aps_auto_exposure_en", 0, 1, 1}}},
        NamedRegister{"apsctrl", "aps_shutter", 0x5002, {{"aps_shutter_sweep_time", 0, 20, 102}}},
        NamedRegister{"apsctrl", "aps_white_balance", 0x5003, {{"aps_auto_white_balance_en", 0, 1, 1}}},
        NamedRegister{"apsctrl", "aps_blk_level", 0x5004, {{"aps_blk_level_offset", 0, 10, 50}}},
        NamedRegister{"apsctrl", "aps_auto_gain", 0x5005, {{"aps_auto_gain_en", 0, 1, 1}}},
        NamedRegister{"apsctrl", "aps_gain_control", 0x5006, {{"aps_gain_pgc", 0, 8, 0}}},
        NamedRegister{"apsctrl", "firmware_version", 0x6000, {}},
        NamedRegister{"apsctrl", "usb_serialnumber", 0x6001, {}},
        NamedRegister{"apsctrl", "camera_reset", 0x6002, {}}));

TEST(Tables, FrameSensorTableRowOrder)
{
    // Of the 17 aps rows, rows 1, 3 and so on up to 13 are fields, each following its register;
    // the other 10 rows, including the last three, are registers with no fields.
    const std::array<const char*, 17> names = {
        "aps_ctrl", "aps_en", "aps_exposure", "aps_auto_exposure_en", "aps_shutter", "aps_shutter_sweep_time",
        "aps_white_balance", "aps_auto_white_balance_en", "aps_blk_level", "aps_blk_level_offset",
        "aps_auto_gain", "aps_auto_gain_en", "aps_gain_control", "aps_gain_pgc", "firmware_version",
        "usb_serialnumber", "camera_reset"};
    for (u32 i = 0; i < apsCtrlRegisterMapSize; ++i) {
        EXPECT_STREQ(apsCtrlRegisterMap[i].name, names[i]);
        EXPECT_EQ(apsCtrlRegisterMap[i].kind, (i < 14 && i % 2 == 1) ? 1u : 0u) << names[i];
    }
    const Register& blk = mapOf("apsctrl")["aps_blk_level"];
    ASSERT_EQ(blk.get_fields().size(), 1u);
    EXPECT_EQ(blk.get_fields().begin()->first, "aps_blk_level_offset");
    EXPECT_TRUE(mapOf("apsctrl")["camera_reset"].get_fields().empty());
}

TEST(Tables, RoiEffectiveAliases)
{
    // The ROI "effective" field covers the whole register and has exactly the two aliases
    // "disable" and "enable".
    const Register::Field& f = mapOf("imx636")["roi/td_roi_x01"]["effective"];
    EXPECT_EQ(f.get_mask(), 0xFFFFFFFFu);
    EXPECT_EQ(f.get_aliases(), (std::map<std::string, u32>{{"disable", 0xFFFFFFFF}, {"enable", 0}}));
}

TEST(Tables, LookupsTheSensorsRelyOnFailing)
{
    const auto expectError = [](auto&& lookup, const char* message) {
        try {
            lookup();
            ADD_FAILURE() << "no exception, expected " << message;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), message);
        }
    };
    EXPECT_NO_THROW((void)mapOf("imx636")["lifo_ctrl"]["lifo_cnt_en"]);
    // genx320's lifo_ctrl has no lifo_cnt_en and genx320 has no dig_pad2_ctrl. A missing register
    // gives the "RegisterController:" message even when looked up through RegisterMap.
    expectError([] { (void)mapOf("genx320")["lifo_ctrl"]["lifo_cnt_en"]; }, "Register: Field not found");
    expectError([] { (void)mapOf("genx320")["dig_pad2_ctrl"]; }, "RegisterController: Register not found");
    expectError([] { (void)mapOf("imx636")["LIFO_CTRL"]; }, "RegisterController: Register not found");
    // A trailing slash makes the name unknown.
    expectError([] { (void)mapOf("imx636")["ro/time_base_ctrl/"]; }, "RegisterController: Register not found");
}

// Names that the register maps give at addresses where two registers meet: the map must keep both.
TEST(Tables, SharedAddressesKeepBothNames)
{
    // Groups genx320 register names by address; 21 addresses carry more than one name, and the map
    // keeps each name.
    std::map<u32, std::vector<std::string>> byAddress;
    for (const auto& [name, reg] : mapOf("genx320").registers()) {
        byAddress[reg.get_address()].push_back(name);
    }
    u32 shared = 0;
    for (const auto& [address, names] : byAddress) {
        shared += names.size() > 1 ? 1 : 0;
    }
    EXPECT_EQ(shared, 21u);
}

struct BadTable {
    const char* name;
    std::vector<RegisterInfo> rows;
};

class MalformedTables : public testing::TestWithParam<BadTable> {};

TEST_P(MalformedTables, AreRefused)
{
    const auto& rows = GetParam().rows;
    // A field or alias with no register before it, an alias not directly under a field, kind 3 and
    // a null name are each rejected.
    EXPECT_THROW(RegisterMap(rows.data(), static_cast<u32>(rows.size())), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(
    All, MalformedTables,
    testing::Values(BadTable{"FieldFirst", {{1, "en", 0, 1, 0, 0}, {0, "ctrl", 4, 0, 0, 0}}},
                    BadTable{"AliasFirst", {{2, "on", 1, 0, 0, 0}}},
                    BadTable{"AliasAfterRegister", {{0, "ctrl", 4, 0, 0, 0}, {2, "on", 1, 0, 0, 0}}},
                    BadTable{"AliasAfterNewRegister",
                             {{0, "a", 4, 0, 0, 0}, {1, "en", 0, 1, 0, 0}, {0, "b", 8, 0, 0, 0}, {2, "on", 1, 0, 0, 0}}},
                    BadTable{"UnknownKind", {{0, "ctrl", 4, 0, 0, 0}, {3, "x", 0, 0, 0, 0}}},
                    BadTable{"NullName", {{0, nullptr, 4, 0, 0, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MalformedTables, NullTableWithRows)
{
    // A null table with rows is rejected, while a null table with 0 rows gives an empty map.
    EXPECT_THROW(RegisterMap(nullptr, 3), std::invalid_argument);
    EXPECT_EQ(RegisterMap(nullptr, 0).size(), 0u);
}

} // namespace
} // namespace tavrion
