/*
 * Describes one device register as a name, an address and a set of named bit fields. Each field
 * keeps its start bit, length, default value and named alias values, and recomputes its mask
 * whenever its start or length changes. The register's reset value is built from the fields'
 * defaults placed into their masks.
 */
#include "tavrion/Register.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tavrion {

Register::Field::Field() = default;

Register::Field::Field(std::string name, u8 start, u8 len, u32 defaultValue, std::map<std::string, u32> aliases)
    : name_(std::move(name)), start_(start), len_(len), mask_(0), defaultValue_(defaultValue),
      aliases_(std::move(aliases))
{
    init_mask();
}

void Register::Field::set_start(u8 start)
{
    start_ = start;
    init_mask();
}

void Register::Field::set_len(u8 len)
{
    len_ = len;
    init_mask();
}

void Register::Field::add_alias(const std::string& name, u32 value)
{
    aliases_[name] = value;
}

void Register::Field::init_mask()
{
    // Computed in 64 bits so that a 32-bit field never needs a shift by 32.
    if (start_ >= 32 || len_ == 0) {
        mask_ = 0;
        return;
    }
    // For start 4 and length 3, end is 7, ones is 0x7F and the mask is 0x70. Start 28 with length
    // 8 is clipped at bit 32, giving 0xF0000000.
    const u64 end = std::min<u64>(u64{start_} + len_, 32);
    const u64 ones = (u64{1} << end) - 1;
    mask_ = static_cast<u32>(ones & ~((u64{1} << start_) - 1));
}

Register::Register() = default;

Register::Register(std::string name, u32 address) : name_(std::move(name)), address_(address) {}

Register::~Register() = default;

u32 Register::get_default_value() const
{
    u32 value = 0;
    for (const auto& [name, field] : fields_) {
        if (field.get_start() < 32) {
            // A default wider than its field is cut by the mask: default 0xF in a 2-bit field at
            // bit 0 adds only 0x3. Overlapping fields are ORed together.
            value |= (field.get_default_value() << field.get_start()) & field.get_mask();
        }
    }
    return value;
}

const Register::Field& Register::operator[](const std::string& field) const
{
    const auto it = fields_.find(field);
    if (it == fields_.end()) {
        throw std::runtime_error("Register: Field not found");
    }
    return it->second;
}

Register::Field& Register::add_field(const Field& field)
{
    // A field with an existing name replaces the earlier one.
    return fields_.insert_or_assign(field.get_name(), field).first->second;
}

} // namespace tavrion
