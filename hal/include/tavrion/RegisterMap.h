#pragma once

#include <map>
#include <string>

#include "tavrion/Register.h"
#include "tavrion/RegisterInfo.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// The named registers of one sensor, built from a register table.
class TAVRION_HAL_EXPORT RegisterMap {
public:
    RegisterMap() = default;
    // Follows the row order: a register row starts a register, a field row adds a field to it, an alias
    // row adds a named value to that field. Throws std::invalid_argument for a field row before any
    // register row, an alias row before any field row of its register, an unknown kind or a null name.
    RegisterMap(const RegisterInfo* table, u32 rows);

    // Throws std::runtime_error("RegisterController: Register not found").
    const Register& operator[](const std::string& reg) const;
    // Null when the map lacks the name.
    const Register* find(const std::string& reg) const;

    const std::map<std::string, Register>& registers() const { return registers_; }
    std::size_t size() const { return registers_.size(); }

private:
    std::map<std::string, Register> registers_;
};

} // namespace tavrion
