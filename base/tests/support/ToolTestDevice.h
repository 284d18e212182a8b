/*
 * Builds a simulated register file for one of three sensors, wraps it in a simulated interface,
 * and puts a register controller for that sensor's map on top. Tests drive the device through the
 * controller and then read fields straight from the file, so they see what was written without
 * going back through the interface.
 */
#pragma once

#include <memory>
#include <string>

#include "tavrion/Interface.h"
#include "tavrion/RegisterController.h"
#include "tavrion/RegisterTables.h"
#include "tavrion/SimulatedRegisterFile.h"

namespace tavrion::testing {

// A simulated device with one register controller, for tool tests: IMX636, GenX320 or the frame sensor.
struct ToolTestDevice {
    enum Sensor { Imx636, Genx320, Imx415 };

    explicit ToolTestDevice(Sensor sensor)
    {
        // The IMX415 file starts empty and takes its reset values from apsCtrlRegisterMap. The
        // other two sensors build their file from their own register map directly.
        switch (sensor) {
        case Imx636:
            file = std::make_shared<SimulatedRegisterFile>(imx636RegisterMap, imx636RegisterMapSize);
            break;
        case Genx320:
            file = std::make_shared<SimulatedRegisterFile>(genx320RegisterMap, genx320RegisterMapSize);
            break;
        case Imx415:
            file = std::make_shared<SimulatedRegisterFile>();
            file->loadControlResetValues(apsCtrlRegisterMap, apsCtrlRegisterMapSize);
            break;
        }
        file->setDelayScale(0);
        device = std::make_shared<SimulatedRegisterInterface>(file);
        switch (sensor) {
        case Imx636:
            controller = std::make_shared<RegisterController>(device, imx636RegisterMap, imx636RegisterMapSize,
                                                              imx636RegisterPrefix);
            break;
        case Genx320:
            controller = std::make_shared<RegisterController>(device, genx320RegisterMap, genx320RegisterMapSize,
                                                              genx320RegisterPrefix);
            break;
        case Imx415:
            controller = std::make_shared<RegisterController>(device, apsCtrlRegisterMap, apsCtrlRegisterMapSize,
                                                              apsCtrlRegisterPrefix);
            break;
        }
    }

    // The value of a field on the device, read past the log and any injected failure.
    u32 field(const std::string& reg, const std::string& name) const
    {
        const auto& r = controller->getRegister(reg);
        const auto& f = r[name];
        // Masks the register word and shifts the field down: a mask of 0xFF00 with start 8 turns
        // 0x1234 into 0x12.
        return (file->peek(r.get_address()) & f.get_mask()) >> f.get_start();
    }

    // The same for the frame sensor's control-transfer registers.
    u32 controlField(const std::string& reg, const std::string& name) const
    {
        const auto& r = controller->getRegister(reg);
        const auto& f = r[name];
        // Control registers come back as bytes. Up to four are packed least significant first, so
        // {0x34, 0x12} gives 0x1234, and missing bytes leave the high bits zero.
        const auto bytes = file->peekControl(r.get_address());
        u32 value = 0;
        for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i) {
            value |= static_cast<u32>(bytes[i]) << (8 * i);
        }
        return (value & f.get_mask()) >> f.get_start();
    }

    std::shared_ptr<SimulatedRegisterFile> file;
    std::shared_ptr<Interface> device;
    std::shared_ptr<RegisterController> controller;
};

} // namespace tavrion::testing
