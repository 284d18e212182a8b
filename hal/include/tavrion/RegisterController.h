#pragma once

// Named register access to one sensor of a device.
//
//   auto file = std::make_shared<SimulatedRegisterFile>(imx636RegisterMap, imx636RegisterMapSize);
//   file->setDelayScale(0);                      // script delays take no time in tests
//   auto device = std::make_shared<SimulatedRegisterInterface>(file);
//   RegisterController regs(device, imx636RegisterMap, imx636RegisterMapSize, imx636RegisterPrefix);
//
//   regs.writeRegisterField("ro/time_base_ctrl", "time_base_mode", 1);   // read-modify-write
//   u32 mode = regs.readRegisterField("ORV/IMX636/ro/time_base_ctrl", "time_base_mode"); // prefix optional
//   const Register::Field& f = regs.getRegister("bias/bias_diff")["idac_ctl"]; // first bit, length, default
//
//   file->setLogEnabled(true);  file->getLog();           // what was written, in order
//   file->injectFailure(SimulatedRegisterFile::FailReads); // next reads throw std::runtime_error
//   file->peek(0x9008);                                    // the device value, bypassing log and faults
//
// Unknown names throw std::runtime_error("RegisterController: Register not found") or
// ("Register: Field not found") before the device is touched. Device failures propagate as the
// device's exception. Every access holds the device's register lock (Interface::registerMutex).

#include <memory>
#include <string>
#include <vector>

#include "tavrion/Interface.h"
#include "tavrion/RegisterInfo.h"
#include "tavrion/RegisterMap.h"
#include "tavrion/RegisterOperation.h"
#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

class TAVRION_HAL_EXPORT RegisterController {
public:
    static constexpr u32 DataBlockSize = 64;

    // Builds the map from `rows` table rows (std::invalid_argument for a malformed table). Names may
    // be given with or without `prefix`; the tables carry none.
    RegisterController(std::shared_ptr<Interface> interface, const RegisterInfo* table, u32 rows, std::string prefix);
    RegisterController(const RegisterController&);
    RegisterController(RegisterController&&) noexcept;
    RegisterController& operator=(const RegisterController&);
    RegisterController& operator=(RegisterController&&) noexcept;
    ~RegisterController();

    // Runs the script front to back as one unit under the device lock: op 2 writes, op 3 is a masked
    // write, op 4 waits `delay` µs times the device's delay scale. A record with any other op refuses
    // the whole script with std::invalid_argument before any step runs.
    void applyRegisterOperationSequence(const std::vector<RegisterOperation>& sequence);

    // Writes (value << first bit) & mask, keeping the register's other bits: bits beyond the field are
    // dropped.
    void writeRegisterField(const std::string& reg, const std::string& field, u32 value);
    u32 readRegisterField(const std::string& reg, const std::string& field) const;
    void writeRegister(const std::string& reg, u32 value);
    u32 readRegister(const std::string& reg) const;

    // Control transfers; 0 on success. A whole-register write sends four bytes, least significant
    // first. The data registers are 64-byte blocks: another length or a null buffer returns -1 and
    // moves nothing.
    int writeRegisterWithControlTransfer(const std::string& reg, u32 value);
    int readRegisterWithControlTransfer(const std::string& reg, u8* buffer, u32 length) const;
    int writeRegisterDataWithControlTransfer(const std::string& reg, const u8* data, u32 length);

    // Throws std::runtime_error("RegisterController: Register not found").
    const Register& getRegister(const std::string& reg) const;
    const RegisterMap& getRegisterMap() const { return map_; }
    const std::string& getPrefix() const { return prefix_; }
    std::shared_ptr<Interface> getInterface() const;

private:
    Interface& device() const;

    std::shared_ptr<Interface> interface_;
    RegisterMap map_;
    std::string prefix_;
};

} // namespace tavrion
