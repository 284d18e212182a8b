/*
 * Reports the library's fixed display name, which marks its devices as simulated.
 */
#include "tavrion/HalInfo.h"

namespace tavrion {

const char* halName()
{
    return "TavrionHal (simulated devices)";
}

} // namespace tavrion
