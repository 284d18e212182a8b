#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "tavrion/RegisterAccess.h"
#include "tavrion/RegisterInfo.h"
#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// One entry of the register file's operation log.
struct RegisterLogEntry {
    RegisterAccess kind;
    u32 address = 0;
    u32 value = 0;       // value written (masked and field writes: before the mask)
    u32 mask = 0;        // 0xFFFFFFFF for a whole-register write
    u32 delay = 0;       // requested delay in microseconds, before scaling
    std::vector<u8> data; // control transfers: the bytes moved

    friend bool operator==(const RegisterLogEntry&, const RegisterLogEntry&) = default;
};

// The registers of a simulated device: 32-bit registers by address that keep what is written, and a
// separate control-transfer space of data blocks (up to 64 bytes) by address. Every access locks
// mutex(), which is recursive so that a caller may hold it around a whole script.
class TAVRION_HAL_EXPORT SimulatedRegisterFile {
public:
    static constexpr u32 ControlBlockSize = 64;
    static constexpr std::size_t LogCapacity = 1 << 16;

    // Failure injection: which accesses throw.
    static constexpr u32 FailReads = 1;   // readRegister
    static constexpr u32 FailWrites = 2;  // writes, masked and field writes
    static constexpr u32 FailControl = 4; // control transfers both ways
    static constexpr u32 FailAll = FailReads | FailWrites | FailControl;

    SimulatedRegisterFile();
    // Reset values from a sensor table (see loadResetValues).
    SimulatedRegisterFile(const RegisterInfo* table, u32 rows);

    SimulatedRegisterFile(const SimulatedRegisterFile&) = delete;
    SimulatedRegisterFile& operator=(const SimulatedRegisterFile&) = delete;

    // Per register the OR of its fields' defaults at their first bits. An address already holding a
    // reset value keeps it, so the first register at a shared address wins. Registers take their
    // reset values at once.
    void loadResetValues(const RegisterInfo* table, u32 rows);
    // The same for the control-transfer space: a register's reset value becomes the first four bytes
    // (least significant first) of its block.
    void loadControlResetValues(const RegisterInfo* table, u32 rows);
    // Every register and block back to its reset value; the log and the fault stay.
    void reset();

    std::recursive_mutex& mutex() const { return mutex_; }

    // Device access (failure injection and log apply). Unknown addresses read 0.
    u32 read(u32 address);
    void write(u32 address, u32 value, u32 mask, RegisterAccess kind);
    void delay(u32 microseconds);
    // Length 1 to 64 and a buffer, else -1 and nothing moves. A write replaces the whole block
    // (missing bytes become 0); a read yields the block's first `length` bytes.
    int controlWrite(u32 address, const u8* data, u32 length);
    int controlRead(u32 address, u8* data, u32 length);

    // Inspection and set-up by the device itself and by tests: no log, no failure.
    u32 peek(u32 address) const;
    void poke(u32 address, u32 value);
    std::vector<u8> peekControl(u32 address) const;
    void pokeControl(u32 address, const std::vector<u8>& bytes);

    // Script delays last `microseconds * scale`; 1 by default, 0 in unit tests.
    void setDelayScale(double scale);
    double getDelayScale() const;

    // The log keeps the newest LogCapacity entries while it is on; it is off by default.
    void setLogEnabled(bool on);
    std::vector<RegisterLogEntry> getLog() const;
    void clearLog();

    // From now on, after `skip` further accesses of the given kinds succeed, every access of those
    // kinds throws std::runtime_error and changes nothing.
    void injectFailure(u32 kinds, u32 skip = 0);
    void clearFailure();

private:
    void checkFault(u32 kind);
    void record(RegisterLogEntry entry);
    static void collectResetValues(const RegisterInfo* table, u32 rows, std::map<u32, u32>& into);

    mutable std::recursive_mutex mutex_;
    std::map<u32, u32> registers_;
    std::map<u32, u32> resetValues_;
    std::map<u32, std::vector<u8>> control_;
    std::map<u32, u32> controlResetValues_;
    std::atomic<double> delayScale_{1.0};
    bool logEnabled_ = false;
    std::deque<RegisterLogEntry> log_;
    u32 faultKinds_ = 0;
    u32 faultSkip_ = 0;
};

} // namespace tavrion
