/*
 * Base register access over an optional SimulatedRegisterFile: each operation forwards to the file
 * set with setRegisterFile, the single reads, writes and delays throwing when none is set, while
 * the transfers and the bulk read return -1 or false. SimulatedRegisterInterface is built directly
 * on a file and counts as connected exactly when it has one.
 */
#include "tavrion/Interface.h"

#include <stdexcept>
#include <utility>

#include "tavrion/SimulatedRegisterFile.h"

namespace tavrion {

namespace {

// Turns a missing register file into a runtime_error for the calls that have no failure return.
SimulatedRegisterFile& requireFile(const std::shared_ptr<SimulatedRegisterFile>& file)
{
    if (!file) {
        throw std::runtime_error("Interface: the device has no register access");
    }
    return *file;
}

} // namespace

Interface::Interface() = default;
Interface::~Interface() = default;

int Interface::init(void*)
{
    return 0;
}

bool Interface::readRegisters(u32 address, u32* values, u32 count)
{
    if (values == nullptr || !registerFile_) {
        return false;
    }
    // Holds the file's mutex for the whole bulk read; being recursive, it lets the same thread
    // lock it again inside.
    std::lock_guard lock(registerMutex());
    try {
        for (u32 i = 0; i < count; ++i) {
            // Registers are four bytes apart: address 0x100 with count 3 reads 0x100, 0x104 and
            // 0x108.
            values[i] = registerFile_->read(address + 4 * i);
        }
    } catch (const std::runtime_error&) {
        // Values already read stay in values, but the call reports false.
        return false;
    }
    return true;
}

std::recursive_mutex& Interface::registerMutex()
{
    // Without a file, locking falls back to the interface's own mutex so callers still get a valid
    // lock.
    return registerFile_ ? registerFile_->mutex() : ownMutex_;
}

u32 Interface::readRegister(u32 address)
{
    return requireFile(registerFile_).read(address);
}

void Interface::writeRegister(u32 address, u32 value, u32 mask, RegisterAccess kind)
{
    requireFile(registerFile_).write(address, value, mask, kind);
}

void Interface::waitRegisterDelay(u32 microseconds)
{
    requireFile(registerFile_).delay(microseconds);
}

int Interface::controlTransferOut(u32 address, const u8* data, u32 length)
{
    return registerFile_ ? registerFile_->controlWrite(address, data, length) : -1;
}

int Interface::controlTransferIn(u32 address, u8* data, u32 length)
{
    return registerFile_ ? registerFile_->controlRead(address, data, length) : -1;
}

bool Interface::writeCalibrationFile(const std::string&)
{
    return false;
}

bool Interface::readCalibrationData(std::vector<u8>&)
{
    return false;
}

void Interface::setRegisterFile(std::shared_ptr<SimulatedRegisterFile> file)
{
    registerFile_ = std::move(file);
}

std::shared_ptr<SimulatedRegisterFile> Interface::getRegisterFile() const
{
    return registerFile_;
}

SimulatedRegisterInterface::SimulatedRegisterInterface(std::shared_ptr<SimulatedRegisterFile> file)
{
    setRegisterFile(std::move(file));
}

bool SimulatedRegisterInterface::isConnected()
{
    return getRegisterFile() != nullptr;
}

} // namespace tavrion
