#pragma once

#include <string>

#include "tavrion/Types.h"

namespace tavrion::detail {

// Restarts the first USB device (in folder-name order) under <sysfsRoot>/bus/usb/devices whose
// idVendor and idProduct match, by writing "0" and then "1" to its authorized file.
bool restartUsbDeviceUnder(const std::string& sysfsRoot, u16 vendorId, u16 productId);

} // namespace tavrion::detail
