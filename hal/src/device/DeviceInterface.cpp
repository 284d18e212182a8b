/*
 * Binds an Interface to a DeviceLink: register operations run through the base class on the
 * register file the link gives, but each first checks that the link is present, throwing "Device
 * disconnected" or, for the bool-returning calls, giving false. DeviceLink's default hooks refuse
 * frames and calibration and refuse no control read, so a link overrides only what its device
 * supports.
 */
#include "tavrion/DeviceInterface.h"

#include <stdexcept>
#include <string>

#include "tavrion/CtrlFrame.h"
#include "tavrion/SimulatedRegisterFile.h"

namespace tavrion {

DeviceLink::~DeviceLink() = default;

// Default for links without a frame channel: the error names the frame's command word.
void DeviceLink::transferFrame(CtrlFrame& frame)
{
    throw std::runtime_error("Device takes no control frame " + std::to_string(frame.get_property()));
}

bool DeviceLink::readCalibrationData(std::vector<u8>&)
{
    return false;
}

bool DeviceLink::writeCalibrationFile(const std::string&)
{
    return false;
}

// By default no address is refused; controlTransferIn returns -1 for any address a link does
// refuse.
bool DeviceLink::refusesControlRead(u32) const
{
    return false;
}

DeviceInterface::DeviceInterface(std::shared_ptr<DeviceLink> link) : link_(std::move(link))
{
    // A null link is rejected here, so every later link_-> call can rely on one.
    if (!link_) {
        throw std::invalid_argument("DeviceInterface: no device");
    }
    // If the link gives no register file, the base single reads and writes throw and the transfers
    // return -1.
    setRegisterFile(link_->registerFile());
}

DeviceInterface::~DeviceInterface() = default;

void DeviceInterface::requirePresent() const
{
    if (!link_->isPresent()) {
        throw std::runtime_error("Device disconnected");
    }
}

bool DeviceInterface::isConnected()
{
    return link_->isPresent();
}

int DeviceInterface::init(void*)
{
    requirePresent();
    link_->initialise();
    return 0;
}

bool DeviceInterface::readRegisters(u32 address, u32* values, u32 count)
{
    // Returns false instead of throwing when the device is absent, unlike readRegister.
    return link_->isPresent() && Interface::readRegisters(address, values, count);
}

u32 DeviceInterface::readRegister(u32 address)
{
    requirePresent();
    return Interface::readRegister(address);
}

void DeviceInterface::writeRegister(u32 address, u32 value, u32 mask, RegisterAccess kind)
{
    requirePresent();
    Interface::writeRegister(address, value, mask, kind);
}

void DeviceInterface::waitRegisterDelay(u32 microseconds)
{
    requirePresent();
    Interface::waitRegisterDelay(microseconds);
}

int DeviceInterface::controlTransferOut(u32 address, const u8* data, u32 length)
{
    requirePresent();
    return Interface::controlTransferOut(address, data, length);
}

int DeviceInterface::controlTransferIn(u32 address, u8* data, u32 length)
{
    requirePresent();
    // Checked after presence and before the register file: a refused address yields -1 without
    // touching the file.
    if (link_->refusesControlRead(address)) {
        return -1;
    }
    return Interface::controlTransferIn(address, data, length);
}

bool DeviceInterface::writeCalibrationFile(const std::string& path)
{
    return link_->isPresent() && link_->writeCalibrationFile(path);
}

bool DeviceInterface::readCalibrationData(std::vector<u8>& data)
{
    return link_->isPresent() && link_->readCalibrationData(data);
}

} // namespace tavrion
