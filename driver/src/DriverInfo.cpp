/*
 * Reports the driver's HAL name by returning halName() unchanged.
 */
#include "tavrion/DriverInfo.h"

#include "tavrion/HalInfo.h"

namespace tavrion {

const char* driverHalName()
{
    return halName();
}

} // namespace tavrion
