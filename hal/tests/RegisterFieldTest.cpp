/*
 * Tests that Register::Field derives its mask from start and length, including starts past bit 31
 * that give a partial or empty mask, and that its setters recompute that mask. They also check
 * that Register finds fields only by exact name, builds its default value from field defaults
 * clipped to each field, and copies its fields by value.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "tavrion/Register.h"

namespace tavrion {
namespace {

struct MaskCase {
    u8 start;
    u8 len;
    u32 mask;
};

class FieldMask : public testing::TestWithParam<MaskCase> {};

// Bits past 31 are dropped: start 28 with length 8 keeps only 0xF0000000, while start 32 or 40 and
// length 0 give an empty mask.
TEST_P(FieldMask, CoversTheFieldBitsOnly)
{
    const auto& c = GetParam();
    EXPECT_EQ(Register::Field("f", c.start, c.len, 0).get_mask(), c.mask);

    // The setters recompute the mask from whatever was there before.
    Register::Field changed("f", 9, 3, 0);
    changed.set_start(c.start);
    changed.set_len(c.len);
    EXPECT_EQ(changed.get_mask(), c.mask);
    EXPECT_EQ(changed.get_start(), c.start);
    EXPECT_EQ(changed.get_len(), c.len);
}

INSTANTIATE_TEST_SUITE_P(Table, FieldMask,
                         testing::Values(MaskCase{0, 32, 0xFFFFFFFFu}, MaskCase{31, 1, 0x80000000u},
                                         MaskCase{0, 0, 0u}, MaskCase{4, 7, 0x7F0u}, MaskCase{0, 1, 1u},
                                         MaskCase{16, 16, 0xFFFF0000u}, MaskCase{28, 8, 0xF0000000u},
                                         MaskCase{32, 1, 0u}, MaskCase{40, 32, 0u}));

TEST(Field, DefaultIsEmpty)
{
    const Register::Field f;
    EXPECT_EQ(f.get_name(), "");
    EXPECT_EQ(f.get_start(), 0);
    EXPECT_EQ(f.get_len(), 0);
    EXPECT_EQ(f.get_mask(), 0u);
    EXPECT_EQ(f.get_default_value(), 0u);
    EXPECT_TRUE(f.get_aliases().empty());
}

TEST(Field, AddAliasInsertsOrReplaces)
{
    Register::Field f("effective", 0, 32, 0, {{"enable", 0}});
    f.add_alias("disable", 0xFFFFFFFF);
    f.add_alias("enable", 7);
    // add_alias overwrites an existing name, so "enable" changes from 0 to 7 and no duplicate is
    // kept.
    EXPECT_EQ(f.get_aliases(), (std::map<std::string, u32>{{"disable", 0xFFFFFFFF}, {"enable", 7}}));
}

TEST(Register, LooksUpFieldsByExactName)
{
    Register r("lifo_ctrl", 0x000C);
    r.add_field({"lifo_en", 0, 1, 0});
    r.add_field({"lifo_out_en", 1, 1, 0});
    EXPECT_EQ(r.get_name(), "lifo_ctrl");
    EXPECT_EQ(r.get_address(), 0x000Cu);
    EXPECT_EQ(r.get_value(), 0u);
    EXPECT_EQ(r["lifo_out_en"].get_start(), 1);
    // Lookup is exact: case, a missing name, an empty name and a trailing blank all throw.
    for (const char* missing : {"LIFO_EN", "lifo_cnt_en", "", "lifo_en "}) {
        try {
            (void)r[missing];
            ADD_FAILURE() << missing;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Register: Field not found");
        }
    }
}

TEST(Register, DefaultValueJoinsTheFieldDefaults)
{
    Register r("ro/time_base_ctrl", 0x9008);
    r.add_field({"time_base_mode", 1, 1, 1});
    r.add_field({"Reserved_10_4", 4, 7, 100});
    r.add_field({"too_wide", 12, 2, 0xFF}); // a default wider than its field keeps to the field
    // 0xFF in a 2-bit field keeps 3, so the default is 0x2 | 0x640 | 0x3000 = 0x3642.
    EXPECT_EQ(r.get_default_value(), (1u << 1) | (100u << 4) | (3u << 12));
}

TEST(Register, CopiesAreIndependent)
{
    Register a("a", 4);
    a.add_field({"x", 0, 4, 1});
    // Adding a field to the copy leaves the original with its single field.
    Register b = a;
    b.add_field({"y", 4, 4, 2});
    EXPECT_EQ(a.get_fields().size(), 1u);
    EXPECT_EQ(b.get_fields().size(), 2u);
}

} // namespace
} // namespace tavrion
