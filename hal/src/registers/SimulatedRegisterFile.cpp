/*
 * Simulates a device's registers in memory. It keeps a 32-bit value per address for register
 * access and a zero-padded block of ControlBlockSize bytes per address for control transfers; both
 * are seeded from register tables' default values and restored by reset. One mutex guards all
 * state except the atomic delay scale. Accesses can be logged into a bounded log or made to throw
 * through injected faults, while peek and poke reach the state without faults or logging.
 */
#include "tavrion/SimulatedRegisterFile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

#include "tavrion/RegisterMap.h"

namespace tavrion {

namespace {

std::vector<u8> blockOf(u32 value)
{
    // Only the first four bytes carry the value, least significant first; the rest stay zero.
    std::vector<u8> block(SimulatedRegisterFile::ControlBlockSize, 0);
    for (int i = 0; i < 4; ++i) {
        block[i] = static_cast<u8>(value >> (8 * i));
    }
    return block;
}

} // namespace

SimulatedRegisterFile::SimulatedRegisterFile() = default;

SimulatedRegisterFile::SimulatedRegisterFile(const RegisterInfo* table, u32 rows)
{
    loadResetValues(table, rows);
}

void SimulatedRegisterFile::collectResetValues(const RegisterInfo* table, u32 rows, std::map<u32, u32>& into)
{
    // The map by name loses the table order, so walk the table for "first register at an address".
    const RegisterMap map(table, rows);
    for (u32 i = 0; i < rows; ++i) {
        if (table[i].kind == 0) {
            const Register* reg = map.find(table[i].name);
            if (reg != nullptr) {
                // emplace keeps the first register seen at an address, so of two registers at one
                // address the earlier row wins. Its value comes from the map, which for a repeated
                // name holds the last definition.
                into.emplace(table[i].value1, reg->get_default_value());
            }
        }
    }
}

void SimulatedRegisterFile::loadResetValues(const RegisterInfo* table, u32 rows)
{
    std::map<u32, u32> values;
    // Values are collected before locking, so a bad table throws with no state changed.
    collectResetValues(table, rows, values);
    std::lock_guard lock(mutex_);
    for (const auto& [address, value] : values) {
        // An address already loaded keeps both its reset value and its live value; only new
        // addresses are set.
        if (resetValues_.emplace(address, value).second) {
            registers_[address] = value;
        }
    }
}

void SimulatedRegisterFile::loadControlResetValues(const RegisterInfo* table, u32 rows)
{
    std::map<u32, u32> values;
    collectResetValues(table, rows, values);
    std::lock_guard lock(mutex_);
    for (const auto& [address, value] : values) {
        if (controlResetValues_.emplace(address, value).second) {
            control_[address] = blockOf(value);
        }
    }
}

void SimulatedRegisterFile::reset()
{
    std::lock_guard lock(mutex_);
    // Replaces the whole map, so addresses that were written but never loaded are dropped and read
    // as 0 again.
    registers_ = resetValues_;
    control_.clear();
    for (const auto& [address, value] : controlResetValues_) {
        control_[address] = blockOf(value);
    }
}

void SimulatedRegisterFile::checkFault(u32 kind)
{
    // Callers hold mutex_. With injectFailure(FailWrites, 2), the first two writes pass and every
    // later write throws until clearFailure.
    if ((faultKinds_ & kind) == 0) {
        return;
    }
    if (faultSkip_ > 0) {
        --faultSkip_;
        return;
    }
    throw std::runtime_error("SimulatedRegisterFile: register access failed");
}

void SimulatedRegisterFile::record(RegisterLogEntry entry)
{
    if (!logEnabled_) {
        return;
    }
    // When the log is full the oldest entry is dropped, keeping at most LogCapacity entries.
    if (log_.size() == LogCapacity) {
        log_.pop_front();
    }
    log_.push_back(std::move(entry));
}

u32 SimulatedRegisterFile::read(u32 address)
{
    std::lock_guard lock(mutex_);
    checkFault(FailReads);
    const auto it = registers_.find(address);
    // A missing address reads 0 without creating an entry.
    return it == registers_.end() ? 0 : it->second;
}

void SimulatedRegisterFile::write(u32 address, u32 value, u32 mask, RegisterAccess kind)
{
    std::lock_guard lock(mutex_);
    checkFault(FailWrites);
    u32& reg = registers_[address];
    // For reg 0xFF, value 0x0A and mask 0x0F the result is 0xFA, and an absent address starts from
    // 0. The fault check comes first, so a failing write changes neither the value nor the log.
    reg = (reg & ~mask) | (value & mask);
    record({kind, address, value, mask, 0, {}});
}

void SimulatedRegisterFile::delay(u32 microseconds)
{
    {
        std::lock_guard lock(mutex_);
        record({RegisterAccess::Delay, 0, 0, 0, microseconds, {}});
    }
    // The sleep happens outside the lock so other accesses can go on meanwhile. At scale 0.5, 3 µs
    // gives 1.5, which rounds to 2 µs; results under 1 µs do not sleep at all.
    const double scaled = microseconds * delayScale_.load();
    if (scaled >= 1.0) {
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(std::llround(scaled))));
    }
}

int SimulatedRegisterFile::controlWrite(u32 address, const u8* data, u32 length)
{
    // Bad arguments return -1 before the fault check, so they never use up a fault skip.
    if (data == nullptr || length == 0 || length > ControlBlockSize) {
        return -1;
    }
    std::lock_guard lock(mutex_);
    checkFault(FailControl);
    std::vector<u8> block(ControlBlockSize, 0);
    // Shorter data is zero-padded to a full block, while the log keeps only the bytes given.
    std::memcpy(block.data(), data, length);
    control_[address] = block;
    record({RegisterAccess::ControlWrite, address, 0, 0, 0, std::vector<u8>(data, data + length)});
    return 0;
}

int SimulatedRegisterFile::controlRead(u32 address, u8* data, u32 length)
{
    if (data == nullptr || length == 0 || length > ControlBlockSize) {
        return -1;
    }
    std::lock_guard lock(mutex_);
    checkFault(FailControl);
    const auto it = control_.find(address);
    if (it == control_.end()) {
        // An address never written reads as zeros.
        std::memset(data, 0, length);
    } else {
        std::memcpy(data, it->second.data(), length);
    }
    record({RegisterAccess::ControlRead, address, 0, 0, 0, std::vector<u8>(data, data + length)});
    return 0;
}

u32 SimulatedRegisterFile::peek(u32 address) const
{
    std::lock_guard lock(mutex_);
    const auto it = registers_.find(address);
    return it == registers_.end() ? 0 : it->second;
}

void SimulatedRegisterFile::poke(u32 address, u32 value)
{
    std::lock_guard lock(mutex_);
    registers_[address] = value;
}

std::vector<u8> SimulatedRegisterFile::peekControl(u32 address) const
{
    std::lock_guard lock(mutex_);
    const auto it = control_.find(address);
    return it == control_.end() ? std::vector<u8>(ControlBlockSize, 0) : it->second;
}

void SimulatedRegisterFile::pokeControl(u32 address, const std::vector<u8>& bytes)
{
    std::vector<u8> block(ControlBlockSize, 0);
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), ControlBlockSize), block.begin());
    std::lock_guard lock(mutex_);
    control_[address] = std::move(block);
}

void SimulatedRegisterFile::setDelayScale(double scale)
{
    // The negated comparison also rejects NaN, and isinf rejects positive infinity.
    if (!(scale >= 0.0) || std::isinf(scale)) {
        throw std::invalid_argument("SimulatedRegisterFile: the delay scale must be finite and not negative");
    }
    delayScale_.store(scale);
}

double SimulatedRegisterFile::getDelayScale() const
{
    return delayScale_.load();
}

void SimulatedRegisterFile::setLogEnabled(bool on)
{
    std::lock_guard lock(mutex_);
    logEnabled_ = on;
}

std::vector<RegisterLogEntry> SimulatedRegisterFile::getLog() const
{
    std::lock_guard lock(mutex_);
    return {log_.begin(), log_.end()};
}

void SimulatedRegisterFile::clearLog()
{
    std::lock_guard lock(mutex_);
    log_.clear();
}

void SimulatedRegisterFile::injectFailure(u32 kinds, u32 skip)
{
    std::lock_guard lock(mutex_);
    faultKinds_ = kinds;
    faultSkip_ = skip;
}

void SimulatedRegisterFile::clearFailure()
{
    injectFailure(0, 0);
}

} // namespace tavrion
