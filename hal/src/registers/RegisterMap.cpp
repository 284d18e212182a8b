/*
 * Builds a by-name register lookup from a flat table. A row is a register (kind 0, value1 the
 * address), a field of the latest register (kind 1, value1 start, value2 length, value3 default),
 * or an alias of the latest field (kind 2, value1 its value). A malformed table makes the
 * constructor throw invalid_argument. Afterwards find returns null for an unknown name and
 * operator[] throws.
 */
#include "tavrion/RegisterMap.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tavrion {

RegisterMap::RegisterMap(const RegisterInfo* table, u32 rows)
{
    // A null table is accepted only with zero rows, which gives an empty map.
    if (rows != 0 && table == nullptr) {
        throw std::invalid_argument("RegisterMap: no table");
    }
    Register* current = nullptr;
    Register::Field* field = nullptr;
    for (u32 i = 0; i < rows; ++i) {
        const RegisterInfo& row = table[i];
        if (row.name == nullptr) {
            throw std::invalid_argument("RegisterMap: row " + std::to_string(i) + " has no name");
        }
        switch (row.kind) {
        case 0:
            // A repeated name replaces the earlier register, as a map by name must.
            current = &registers_.insert_or_assign(row.name, Register(row.name, row.value1)).first->second;
            // Cleared so that an alias row directly after a register row, before that register's
            // first field, throws.
            field = nullptr;
            break;
        case 1:
            if (current == nullptr) {
                throw std::invalid_argument("RegisterMap: field row " + std::to_string(i) + " before any register");
            }
            // Start and length are clamped to 255 to fit u8. A start past 31 leaves the field with
            // an empty mask, as with value1 300.
            field = &current->add_field(Register::Field(row.name, static_cast<u8>(std::min<u32>(row.value1, 255)),
                                                        static_cast<u8>(std::min<u32>(row.value2, 255)), row.value3));
            break;
        case 2:
            if (field == nullptr) {
                throw std::invalid_argument("RegisterMap: alias row " + std::to_string(i) + " before any field");
            }
            field->add_alias(row.name, row.value1);
            break;
        default:
            throw std::invalid_argument("RegisterMap: row " + std::to_string(i) + " has unknown kind " +
                                        std::to_string(row.kind));
        }
    }
}

const Register& RegisterMap::operator[](const std::string& reg) const
{
    const Register* found = find(reg);
    if (found == nullptr) {
        throw std::runtime_error("RegisterController: Register not found");
    }
    return *found;
}

const Register* RegisterMap::find(const std::string& reg) const
{
    const auto it = registers_.find(reg);
    return it == registers_.end() ? nullptr : &it->second;
}

} // namespace tavrion
