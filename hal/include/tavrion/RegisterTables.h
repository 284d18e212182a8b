#pragma once

#include "tavrion/RegisterInfo.h"
#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

// The sensors' register tables, generated at build time from data/registers/*.tsv. Each travels with
// its row count and the name prefix its controller is given.
namespace tavrion {

inline constexpr u32 imx636RegisterMapSize = 2879;
inline constexpr const char* imx636RegisterPrefix = "ORV/IMX636/";
TAVRION_HAL_EXPORT extern const RegisterInfo imx636RegisterMap[];

inline constexpr u32 genx320RegisterMapSize = 3599;
inline constexpr const char* genx320RegisterPrefix = "ORV/GENX320/";
TAVRION_HAL_EXPORT extern const RegisterInfo genx320RegisterMap[];

// The frame sensor's control registers; its controller reaches them by control transfer.
inline constexpr u32 apsCtrlRegisterMapSize = 17;
inline constexpr const char* apsCtrlRegisterPrefix = " ";
TAVRION_HAL_EXPORT extern const RegisterInfo apsCtrlRegisterMap[];

} // namespace tavrion
