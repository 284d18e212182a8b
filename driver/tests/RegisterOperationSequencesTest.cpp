/*
 * Checks the register operation scripts against documented records pulled in from an included data
 * file, one row per record keyed by script name. Each parameterized case names a script, its
 * record count, its delay sum and which register map its names belong to. recordsOf filters the
 * table by that name, keeping table order, so entry i of the filtered list is compared with entry
 * i of the script. A second pass checks that the register names in the table resolve to each
 * record's address in the chosen map, and a plain test checks the field rules of the operation
 * codes across all six scripts.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "tavrion/RegisterMap.h"
#include "tavrion/RegisterOperationSequences.h"
#include "tavrion/RegisterTables.h"

namespace tavrion {
namespace {

// One record as the design document's script tables give it.
struct ExpectedRecord {
    const char* script;
    u32 index;
    u32 op;
    u32 address;
    u32 value;
    u32 mask;
    u32 delay;
    const char* reg;
};

// The included rows must list each script's records in script order, because the comparison goes
// by position and not by the index field.
const ExpectedRecord expectedRecords[] = {
#include "data/RegisterScripts.inc"
};

std::vector<ExpectedRecord> recordsOf(const std::string& script)
{
    std::vector<ExpectedRecord> out;
    for (const auto& r : expectedRecords) {
        if (script == r.script) {
            out.push_back(r);
        }
    }
    return out;
}

const RegisterMap& imx636Map()
{
    // Built once on the first call and then shared by every test case that uses this map.
    static const RegisterMap map(imx636RegisterMap, imx636RegisterMapSize);
    return map;
}

const RegisterMap& genx320Map()
{
    static const RegisterMap map(genx320RegisterMap, genx320RegisterMapSize);
    return map;
}

// Scans every register in the map and collects each name whose address matches; the set is empty
// when none does.
std::set<std::string> namesAt(const RegisterMap& map, u32 address)
{
    std::set<std::string> names;
    for (const auto& [name, reg] : map.registers()) {
        if (reg.get_address() == address) {
            names.insert(name);
        }
    }
    return names;
}

struct ScriptCase {
    const char* name;
    const std::vector<RegisterOperation>* script;
    // Expected length of both the script and its filtered table rows; both are asserted before the
    // per-record loop indexes them.
    std::size_t records;
    u64 delayTotal;
    // Picks the map used for name checks: the imx636 map when true, otherwise the GenX320 map.
    bool imx636;
};

class Scripts : public testing::TestWithParam<ScriptCase> {};

TEST_P(Scripts, EqualTheDocumentedRecords)
{
    const auto& c = GetParam();
    const auto expected = recordsOf(c.name);
    ASSERT_EQ(c.script->size(), c.records);
    ASSERT_EQ(expected.size(), c.records);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Traces with the table's own index field so a failure points at the documented record
        // rather than at the loop position.
        SCOPED_TRACE(testing::Message() << c.name << " #" << expected[i].index);
        const RegisterOperation& got = (*c.script)[i];
        EXPECT_EQ(got, (RegisterOperation{expected[i].op, expected[i].address, expected[i].value, expected[i].mask,
                                          expected[i].delay}));
    }
    // Starting from u64{0} makes std::accumulate sum in 64 bits; for imx636InitSequenceB the
    // delays must come to 2503610.
    const u64 total = std::accumulate(c.script->begin(), c.script->end(), u64{0},
                                      [](u64 sum, const RegisterOperation& r) { return sum + r.delay; });
    EXPECT_EQ(total, c.delayTotal);
}

TEST_P(Scripts, NamedRegistersSitAtTheirAddresses)
{
    const auto& c = GetParam();
    const RegisterMap& map = c.imx636 ? imx636Map() : genx320Map();
    // Addresses where the GenX320 map names a register that the script tables leave unnamed.
    const std::set<u32> genx320Extra = {0x002C, 0x1008, 0x1110, 0x1118, 0x111C, 0x1120, 0x1128, 0x1130, 0x1208};
    for (const auto& r : recordsOf(c.name)) {
        // Delay records carry no register, so they have no address to check.
        if (r.op == RegisterOperation::Delay) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << c.name << " #" << r.index);
        const auto names = namesAt(map, r.address);
        if (*r.reg != '\0') {
            EXPECT_EQ(map[r.reg].get_address(), r.address);
        } else if (c.imx636 || genx320Extra.count(r.address) == 0) {
            // The streamed message is only built when the expectation fails, that is when the set
            // is non-empty, so dereferencing begin() is valid there.
            EXPECT_TRUE(names.empty()) << *names.begin();
        } else {
            // On these listed GenX320 addresses the map must name some register even though the
            // table leaves the record unnamed.
            EXPECT_FALSE(names.empty());
        }
    }
}

// Each case's name is both the test-name suffix and the key used to find its rows in the table.
INSTANTIATE_TEST_SUITE_P(All, Scripts,
                         testing::Values(ScriptCase{"imx636StopSequence", &imx636StopSequence, 7, 1300, true},
                                         ScriptCase{"imx636InitSequenceA", &imx636InitSequenceA, 27, 2000, true},
                                         ScriptCase{"imx636InitSequenceB", &imx636InitSequenceB, 81, 2503610, true},
                                         ScriptCase{"imx636StartSequence", &imx636StartSequence, 5, 0, true},
                                         ScriptCase{"genx320StopSequence", &genx320StopSequence, 7, 1300, false},
                                         ScriptCase{"genx320InitSequence", &genx320InitSequence, 28, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Scripts, UseOnlyTheThreeOperations)
{
    for (const auto* script : {&imx636StopSequence, &imx636InitSequenceA, &imx636InitSequenceB, &imx636StartSequence,
                               &genx320StopSequence, &genx320InitSequence}) {
        for (const auto& r : *script) {
            // The scripts may use only these three operation codes.
            ASSERT_TRUE(r.op == 2 || r.op == 3 || r.op == 4);
            if (r.op == RegisterOperation::Delay) {
                // The OR is zero only if the address, value and mask are all zero.
                EXPECT_EQ(r.address | r.value | r.mask, 0u);
            } else {
                EXPECT_EQ(r.delay, 0u);
            }
            if (r.op == RegisterOperation::Write) {
                EXPECT_EQ(r.mask, 0u);
            }
        }
    }
}

} // namespace
} // namespace tavrion
