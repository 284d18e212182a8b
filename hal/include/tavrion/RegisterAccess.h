#pragma once

#include "tavrion/Types.h"

namespace tavrion {

// What a register access does; a back end may log it.
enum class RegisterAccess : u8 {
    Write = 0,       // whole register
    MaskedWrite = 1, // bits of a mask
    FieldWrite = 2,  // bits of one named field
    Delay = 3,
    ControlWrite = 4, // control-transfer space
    ControlRead = 5,
};

} // namespace tavrion
