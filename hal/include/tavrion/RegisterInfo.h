#pragma once

#include <cstdint>

// One row of a register table. A register row is followed by the rows of its fields, a field row by
// the rows of its aliases (named values of that field).
struct RegisterInfo {
    std::uint32_t kind;   // 0 register, 1 field, 2 alias
    const char* name;
    std::uint32_t value1; // register: address; field: first bit (0 = least significant); alias: value
    std::uint32_t value2; // field: length in bits; otherwise 0
    std::uint32_t value3; // field: default value; otherwise 0
    std::uint32_t value4; // always 0
};
