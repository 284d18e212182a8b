#pragma once

#include <memory>

#include "tavrion/DeviceLink.h"
#include "tavrion/Interface.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// The interface of one discovered device over its transport back end. Register access to a device
// that is not present throws std::runtime_error.
class TAVRION_HAL_EXPORT DeviceInterface : public Interface {
public:
    explicit DeviceInterface(std::shared_ptr<DeviceLink> link);
    ~DeviceInterface() override;

    bool isConnected() override;
    int init(void* context) override;
    bool readRegisters(u32 address, u32* values, u32 count) override;
    u32 readRegister(u32 address) override;
    void writeRegister(u32 address, u32 value, u32 mask, RegisterAccess kind) override;
    void waitRegisterDelay(u32 microseconds) override;
    int controlTransferOut(u32 address, const u8* data, u32 length) override;
    int controlTransferIn(u32 address, u8* data, u32 length) override;
    bool writeCalibrationFile(const std::string& path) override;
    bool readCalibrationData(std::vector<u8>& data) override;

    const std::shared_ptr<DeviceLink>& link() const { return link_; }

private:
    void requirePresent() const;

    std::shared_ptr<DeviceLink> link_;
};

} // namespace tavrion
