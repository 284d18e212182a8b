/*
 * Resolves register names through a RegisterMap built from a row table. Each read or write goes to
 * a shared device Interface while that interface's register mutex is held, so accesses from
 * controllers sharing it do not interleave. Field access converts between a field's value and its
 * place in the 32-bit register using the field's start and mask. Whole-register writes pass an
 * all-ones mask, and the control-transfer methods move a register's bytes through the interface's
 * control transfers instead.
 */
#include "tavrion/RegisterController.h"

#include <mutex>
#include <stdexcept>
#include <utility>

namespace tavrion {

namespace {

constexpr u32 WholeRegister = 0xFFFFFFFFu;

// Bits beyond the field are dropped; a field that starts at bit 32 or above has an empty mask.
u32 placeInField(const Register::Field& field, u32 value)
{
    // For a field at bit 4 with mask 0x70, the value 0xF becomes 0xF0 and is cut to 0x70, so its
    // top bit is lost.
    return field.get_start() < 32 ? (value << field.get_start()) & field.get_mask() : 0;
}

u32 takeFromField(const Register::Field& field, u32 registerValue)
{
    // With the same field, a register value of 0x5A gives 0x50 >> 4 = 5.
    return field.get_start() < 32 ? (registerValue & field.get_mask()) >> field.get_start() : 0;
}

} // namespace

RegisterController::RegisterController(std::shared_ptr<Interface> interface, const RegisterInfo* table, u32 rows,
                                       std::string prefix)
    : interface_(std::move(interface)), map_(table, rows), prefix_(std::move(prefix))
{
}

RegisterController::RegisterController(const RegisterController&) = default;
RegisterController::RegisterController(RegisterController&&) noexcept = default;
RegisterController& RegisterController::operator=(const RegisterController&) = default;
RegisterController& RegisterController::operator=(RegisterController&&) noexcept = default;

RegisterController::~RegisterController()
{
    // The map goes before the interface.
    map_ = RegisterMap();
    interface_.reset();
}

std::shared_ptr<Interface> RegisterController::getInterface() const
{
    return interface_;
}

Interface& RegisterController::device() const
{
    // A moved-from controller holds an empty interface_, so every access through it throws here.
    if (!interface_) {
        throw std::runtime_error("RegisterController: no device interface");
    }
    return *interface_;
}

const Register& RegisterController::getRegister(const std::string& reg) const
{
    // With prefix "dev_", the name "dev_CTRL" is first looked up as "CTRL". A name that is only
    // the prefix, or that misses after stripping, falls back to a lookup of the full name, which
    // throws if that is absent too.
    if (!prefix_.empty() && reg.size() > prefix_.size() && reg.compare(0, prefix_.size(), prefix_) == 0) {
        if (const Register* found = map_.find(reg.substr(prefix_.size()))) {
            return *found;
        }
    }
    return map_[reg];
}

void RegisterController::applyRegisterOperationSequence(const std::vector<RegisterOperation>& sequence)
{
    // Every record is checked before the lock is taken, so an unknown operation throws before any
    // step reaches the device.
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        const u32 op = sequence[i].op;
        if (op != RegisterOperation::Write && op != RegisterOperation::MaskedWrite && op != RegisterOperation::Delay) {
            throw std::invalid_argument("RegisterController: record " + std::to_string(i) + " has unknown operation " +
                                        std::to_string(op));
        }
    }
    Interface& dev = device();
    // The lock covers the whole sequence, delays included, so no other access through this
    // interface lands between its steps.
    std::lock_guard lock(dev.registerMutex());
    for (const RegisterOperation& step : sequence) {
        switch (step.op) {
        case RegisterOperation::Write:
            dev.writeRegister(step.address, step.value, WholeRegister, RegisterAccess::Write);
            break;
        case RegisterOperation::MaskedWrite:
            dev.writeRegister(step.address, step.value, step.mask, RegisterAccess::MaskedWrite);
            break;
        // After the check above, only Delay can reach here.
        default:
            dev.waitRegisterDelay(step.delay);
            break;
        }
    }
}

void RegisterController::writeRegisterField(const std::string& reg, const std::string& field, u32 value)
{
    const Register& r = getRegister(reg);
    const Register::Field& f = r[field];
    Interface& dev = device();
    std::lock_guard lock(dev.registerMutex());
    // The field's mask is passed alongside the shifted value, marking which bits this FieldWrite
    // covers.
    dev.writeRegister(r.get_address(), placeInField(f, value), f.get_mask(), RegisterAccess::FieldWrite);
}

u32 RegisterController::readRegisterField(const std::string& reg, const std::string& field) const
{
    const Register& r = getRegister(reg);
    const Register::Field& f = r[field];
    Interface& dev = device();
    std::lock_guard lock(dev.registerMutex());
    return takeFromField(f, dev.readRegister(r.get_address()));
}

void RegisterController::writeRegister(const std::string& reg, u32 value)
{
    const Register& r = getRegister(reg);
    Interface& dev = device();
    std::lock_guard lock(dev.registerMutex());
    dev.writeRegister(r.get_address(), value, WholeRegister, RegisterAccess::Write);
}

u32 RegisterController::readRegister(const std::string& reg) const
{
    const Register& r = getRegister(reg);
    Interface& dev = device();
    std::lock_guard lock(dev.registerMutex());
    return dev.readRegister(r.get_address());
}

int RegisterController::writeRegisterWithControlTransfer(const std::string& reg, u32 value)
{
    const Register& r = getRegister(reg);
    // Bytes go least significant first, so 0x11223344 is sent as 44 33 22 11.
    const u8 bytes[4] = {static_cast<u8>(value), static_cast<u8>(value >> 8), static_cast<u8>(value >> 16),
                         static_cast<u8>(value >> 24)};
    Interface& dev = device();
    std::lock_guard lock(dev.registerMutex());
    // Returns the interface's result unchanged.
    return dev.controlTransferOut(r.get_address(), bytes, sizeof bytes);
}

int RegisterController::readRegisterWithControlTransfer(const std::string& reg, u8* buffer, u32 length) const
{
    const Register& r = getRegister(reg);
    // The name is resolved first, so an unknown register throws even when the buffer is wrong. The
    // length must equal DataBlockSize exactly, and a mismatch returns -1 without touching the
    // device.
    if (buffer == nullptr || length != DataBlockSize) {
        return -1;
    }
    Interface& dev = device();
    std::lock_guard lock(dev.registerMutex());
    return dev.controlTransferIn(r.get_address(), buffer, length);
}

int RegisterController::writeRegisterDataWithControlTransfer(const std::string& reg, const u8* data, u32 length)
{
    const Register& r = getRegister(reg);
    // Same checks as the read: only a full DataBlockSize block is sent.
    if (data == nullptr || length != DataBlockSize) {
        return -1;
    }
    Interface& dev = device();
    std::lock_guard lock(dev.registerMutex());
    return dev.controlTransferOut(r.get_address(), data, length);
}

} // namespace tavrion
