#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tavrion/RegisterAccess.h"
#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

class SimulatedRegisterFile;

// The host's view of one device. A transport (USB, Ethernet, simulation) derives from it.
//
// Register access is serialised per device: RegisterController holds registerMutex() around every
// script, field read-modify-write and control transfer, so copies of a controller and several
// controllers of one device never interleave. By default the register slots act on an attached
// SimulatedRegisterFile; a real transport overrides them.
class TAVRION_HAL_EXPORT Interface {
public:
    Interface();
    Interface(const Interface&) = delete;
    Interface& operator=(const Interface&) = delete;

    virtual bool isConnected() = 0;
    // Hands the interface the camera's context; 0 on success.
    virtual int init(void* context);
    // Block read of `count` consecutive 32-bit registers; false when the device cannot answer.
    virtual bool readRegisters(u32 address, u32* values, u32 count);

    // The device's register lock.
    virtual std::recursive_mutex& registerMutex();
    // Throws std::runtime_error when the device cannot be reached.
    virtual u32 readRegister(u32 address);
    // new = (old & ~mask) | (value & mask); `kind` says what the caller meant (for logs).
    virtual void writeRegister(u32 address, u32 value, u32 mask, RegisterAccess kind);
    // A script delay: `microseconds` times the device's delay scale.
    virtual void waitRegisterDelay(u32 microseconds);
    // Control-transfer space (blocks of up to 64 bytes by address); 0 on success.
    virtual int controlTransferOut(u32 address, const u8* data, u32 length);
    virtual int controlTransferIn(u32 address, u8* data, u32 length);

    virtual bool writeCalibrationFile(const std::string& path);
    virtual bool readCalibrationData(std::vector<u8>& data);

    virtual ~Interface();

    // The simulated register back end behind the default register slots.
    void setRegisterFile(std::shared_ptr<SimulatedRegisterFile> file);
    std::shared_ptr<SimulatedRegisterFile> getRegisterFile() const;

private:
    std::shared_ptr<SimulatedRegisterFile> registerFile_;
    std::recursive_mutex ownMutex_;
};

// An interface that is nothing but a simulated register file: for tests, benches and tools that
// need a device without a data stream.
class TAVRION_HAL_EXPORT SimulatedRegisterInterface : public Interface {
public:
    explicit SimulatedRegisterInterface(std::shared_ptr<SimulatedRegisterFile> file);
    bool isConnected() override;
};

} // namespace tavrion
