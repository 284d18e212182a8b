#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tavrion/BufferRing.h"
#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

class CtrlFrame;
class SimulatedRegisterFile;

// The transport back end of one device, behind its interfaces: the simulated devices implement it,
// and a real USB or Ethernet back end would too.
class TAVRION_HAL_EXPORT DeviceLink {
public:
    virtual ~DeviceLink();

    // Plugged in and not removed.
    virtual bool isPresent() const = 0;
    virtual std::shared_ptr<SimulatedRegisterFile> registerFile() const = 0;
    // Throws std::runtime_error when the device refuses its initialisation.
    virtual void initialise() = 0;

    // The host starts and stops reading an endpoint into `ring`.
    virtual void attachStream(u32 endpoint, std::shared_ptr<BufferRing> ring) = 0;
    virtual void detachStream(u32 endpoint, const std::shared_ptr<BufferRing>& ring) = 0;

    // Ethernet cameras send events only after this is switched on.
    virtual void setEventStream(bool on) = 0;
    virtual bool updateFirmware(const std::string& path, u32 value) = 0;

    // The combined camera's vendor control frames; a device without them throws std::runtime_error,
    // and so does a frame the device does not know.
    virtual void transferFrame(CtrlFrame& frame);
    // The calibration the device stores; false when it holds none (or has no store).
    virtual bool readCalibrationData(std::vector<u8>& data);
    // Stores the bytes of the file at `path`; false when the file cannot be read or there is no store.
    virtual bool writeCalibrationFile(const std::string& path);
    // Whether the device refuses to answer a control-transfer read of this block now.
    virtual bool refusesControlRead(u32 address) const;
};

} // namespace tavrion
