/*
 * Builds camera parameters from static definition rows and maps each one onto register reads and
 * writes. `readField` and `writeField` reach a register field either through the controller's
 * field API (Direct path) or through control transfers of the whole register. Control-transfer
 * writes do a read-modify-write under the device's register mutex. `addTableParameter` picks a
 * conversion per row type and registers getter/setter closures that call these accessors. All
 * accessor failures, including thrown exceptions, come back as false after being logged.
 */
#include "tavrion/CameraToolRegister.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "tavrion/Logger.h"
#include "tools/ParameterRecords.h"

namespace tavrion {

namespace {

u32 fromField(const Register::Field& f, u32 registerValue)
{
    // Extracts a field from a register value. For example, mask 0xFF00 with start 8 turns
    // 0x12345678 into 0x56. A start of 32 or more yields 0 rather than an invalid shift.
    return f.get_start() < 32 ? (registerValue & f.get_mask()) >> f.get_start() : 0;
}

u32 intoField(const Register::Field& f, u32 registerValue, u32 value)
{
    // For example, value 0xAB with start 8 and mask 0xFF00 into 0x12345678 gives 0x1234AB78. Bits
    // of `value` beyond the mask are discarded.
    const u32 placed = f.get_start() < 32 ? (value << f.get_start()) & f.get_mask() : 0;
    return (registerValue & ~f.get_mask()) | placed;
}

u32 controlRead(const RegisterController& controller, const std::string& reg)
{
    u8 block[RegisterController::DataBlockSize] = {};
    // Any nonzero status is turned into an exception, which `guardedAccess` logs and reports as
    // false.
    if (controller.readRegisterWithControlTransfer(reg, block, sizeof block) != 0) {
        throw std::runtime_error("control transfer failed");
    }
    // The register value is assembled from the first four bytes, least significant first: bytes 78
    // 56 34 12 give 0x12345678.
    return static_cast<u32>(block[0]) | static_cast<u32>(block[1]) << 8 | static_cast<u32>(block[2]) << 16 |
           static_cast<u32>(block[3]) << 24;
}

// Index of `text` among the row's options, or -1.
int optionIndex(const ToolParameterDefinition& row, const std::string& text)
{
    for (std::size_t i = 0; i < row.optionCount(); ++i) {
        if (text == row.options[i]) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The option whose value is `value`; false when none has it.
bool optionOf(const ToolParameterDefinition& row, u32 value, std::string& text)
{
    for (std::size_t i = 0; i < row.optionCount(); ++i) {
        if (row.optionValues[i] == value) {
            text = row.options[i];
            return true;
        }
    }
    return false;
}

} // namespace

CameraToolRegister::CameraToolRegister(std::shared_ptr<RegisterController> controller, RegisterPath path)
    : controller_(std::move(controller)), path_(path)
{
    if (!controller_) {
        throw std::invalid_argument("CameraToolRegister: no register controller");
    }
}

CameraToolRegister::~CameraToolRegister() = default;

template <class Access>
bool CameraToolRegister::guardedAccess(const char* what, const RegisterFieldRef& field, Access&& access)
{
    // The exception message names the action and the register and field, such as "Failed to write
    // reg.field".
    try {
        access();
        return true;
    } catch (const std::exception& e) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Failed to %s %s.%s: %s", what, field.reg, field.field,
                                e.what());
    }
    return false;
}

bool CameraToolRegister::readField(const RegisterFieldRef& field, u32& value)
{
    return guardedAccess("read", field, [&] {
        if (path_ == RegisterPath::Direct) {
            value = controller_->readRegisterField(field.reg, field.field);
            return;
        }
        // The control-transfer path reads the whole register and extracts the field locally, using
        // the controller's field layout.
        const auto& f = controller_->getRegister(field.reg)[field.field];
        value = fromField(f, controlRead(*controller_, field.reg));
    });
}

bool CameraToolRegister::writeField(const RegisterFieldRef& field, u32 value)
{
    return guardedAccess("write", field, [&] {
        if (path_ == RegisterPath::Direct) {
            controller_->writeRegisterField(field.reg, field.field, value);
            return;
        }
        const auto& f = controller_->getRegister(field.reg)[field.field];
        auto device = controller_->getInterface();
        // One read-modify-write: nobody may write the register in between.
        std::lock_guard<std::recursive_mutex> lock(device->registerMutex());
        const u32 next = intoField(f, controlRead(*controller_, field.reg), value);
        if (controller_->writeRegisterWithControlTransfer(field.reg, next) != 0) {
            throw std::runtime_error("control transfer failed");
        }
    });
}

bool CameraToolRegister::readCameraBit(u32 address, bool& value)
{
    const RegisterFieldRef where{"camera register", "bit 0"};
    return guardedAccess("read", where, [&] {
        auto device = controller_->getInterface();
        std::lock_guard<std::recursive_mutex> lock(device->registerMutex());
        // Only bit 0 of the register at `address` is reported.
        value = (device->readRegister(address) & 1U) != 0;
    });
}

bool CameraToolRegister::writeCameraBit(u32 address, bool value)
{
    const RegisterFieldRef where{"camera register", "bit 0"};
    return guardedAccess("write", where, [&] {
        auto device = controller_->getInterface();
        std::lock_guard<std::recursive_mutex> lock(device->registerMutex());
        // Writes 1 or 0 with 1 as the third argument in `FieldWrite` access.
        device->writeRegister(address, value ? 1U : 0U, 1U, RegisterAccess::FieldWrite);
    });
}

bool CameraToolRegister::addTableParameter(const ToolParameterDefinition& row)
{
    using C = ParameterConversion;
    // Every row's first field is taken here, including rows whose conversion never uses a field.
    const RegisterFieldRef field = row.fields[0];
    const ToolParameterDefinition* r = &row; // rows are static
    switch (row.type) {
    case ToolParameterType::Int:
        // A row with an unsupported conversion is not registered and returns false. The same holds
        // for the other types below.
        if (row.conversion != C::Field && row.conversion != C::Scaled) {
            return false;
        }
        return addRegister2Map(intParameter(
            row,
            [this, field, r](int& value) {
                u32 raw = 0;
                if (!readField(field, raw)) {
                    return false;
                }
                // Integer division by the row's scale. With scale 10, raw 1234 reads as 123, and
                // writing 123 stores 1230.
                value = static_cast<int>(raw / static_cast<u32>(r->scale));
                return true;
            },
            [this, field, r](int value) {
                return writeField(field, static_cast<u32>(value) * static_cast<u32>(r->scale));
            }));
    case ToolParameterType::Float:
        if (row.conversion != C::Stepped) {
            return false;
        }
        return addRegister2Map(floatParameter(
            row,
            [this, field, r](float& value) {
                u32 raw = 0;
                if (!readField(field, raw)) {
                    return false;
                }
                value = static_cast<float>(raw * r->scale);
                return true;
            },
            [this, field, r](float value) {
                // Rounds to the nearest step, halves away from zero. With scale 2, writing 7.0
                // stores 4 (from 3.5), which reads back as 8.0.
                return writeField(field, static_cast<u32>(std::lround(value / r->scale)));
            }));
    case ToolParameterType::Bool:
        if (row.conversion == C::CameraRegister) {
            return addRegister2Map(boolParameter(
                row, [this, r](bool& value) { return readCameraBit(r->address, value); },
                [this, r](bool value) { return writeCameraBit(r->address, value); }));
        }
        if (row.conversion != C::Field && row.conversion != C::InvertedField) {
            return false;
        }
        return addRegister2Map(boolParameter(
            row,
            [this, field, r](bool& value) {
                u32 raw = 0;
                if (!readField(field, raw)) {
                    return false;
                }
                // Any nonzero raw value counts as set, and `InvertedField` flips the result.
                // There, raw 0 reads as true and writing true stores 0.
                value = (raw != 0) != (r->conversion == C::InvertedField);
                return true;
            },
            [this, field, r](bool value) {
                return writeField(field, value != (r->conversion == C::InvertedField) ? 1U : 0U);
            }));
    case ToolParameterType::Enum:
        if (row.conversion == C::OptionValue || row.conversion == C::CameraRegister) {
            return addRegister2Map(enumParameter(
                row,
                [this, field, r](std::string& value) {
                    u32 raw = 0;
                    bool bit = false;
                    const bool ok = r->conversion == C::CameraRegister ? readCameraBit(r->address, bit)
                                                                       : readField(field, raw);
                    // A raw value that matches no option's value makes the read fail instead of
                    // inventing a name.
                    return ok && optionOf(*r, r->conversion == C::CameraRegister ? (bit ? 1U : 0U) : raw, value);
                },
                [this, field, r](const std::string& value) {
                    const int index = optionIndex(*r, value);
                    // Text not among the row's options is refused before any register is touched.
                    if (index < 0) {
                        return false;
                    }
                    const u32 raw = r->optionValues[static_cast<std::size_t>(index)];
                    // For camera-register rows, only whether the option's value is nonzero is
                    // written to bit 0.
                    return r->conversion == C::CameraRegister ? writeCameraBit(r->address, raw != 0)
                                                              : writeField(field, raw);
                }));
        }
        if (row.conversion == C::TimeBase) {
            // fields: time_base_mode, external_mode, external_mode_enable
            return addRegister2Map(enumParameter(
                row,
                [this, r](std::string& value) {
                    u32 external = 0;
                    u32 master = 0;
                    u32 enabled = 0;
                    if (!readField(r->fields[0], external) || !readField(r->fields[1], master) ||
                        !readField(r->fields[2], enabled)) {
                        return false;
                    }
                    // Both of fields 0 and 2 zero means standalone. Both nonzero selects master or
                    // slave by field 1.
                    if (external == 0 && enabled == 0) {
                        value = "standalone";
                    } else if (external != 0 && enabled != 0) {
                        value = master != 0 ? "master" : "slave";
                    } else {
                        return false; // a mixed state that no mode names
                    }
                    return true;
                },
                [this, r](const std::string& value) {
                    // "standalone" writes 0, 1, 0 and "slave" writes 1, 0, 1. Any other text
                    // writes 1, 1, 1. The writes stop at the first failure, so earlier fields may
                    // already be changed.
                    const bool external = value != "standalone";
                    const bool master = value != "slave";
                    return writeField(r->fields[0], external ? 1U : 0U) && writeField(r->fields[1], master ? 1U : 0U) &&
                           writeField(r->fields[2], external ? 1U : 0U);
                }));
        }
        return false;
    // String rows are never registered by the table.
    case ToolParameterType::String:
        break;
    }
    return false;
}

void CameraToolRegister::addTableParameters(std::string_view toolClass)
{
    for (const auto& row : toolParameters(toolClass)) {
        // A row that fails to register, whether unsupported or a duplicate name, is skipped
        // silently.
        addTableParameter(row);
    }
}

} // namespace tavrion
