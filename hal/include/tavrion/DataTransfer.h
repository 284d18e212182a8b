#pragma once

#include <memory>

#include "tavrion/Interface.h"
#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// What a data transfer was created with, in the argument order of createDataTransferUniquePtr.
struct DataTransferParameters {
    u32 mode = 0;        // the transport's transfer mode (2 for the cameras' bulk streams)
    u32 bufferBytes = 0; // bytes of one buffer
    u32 bufferCount = 0; // buffers in flight
    u32 endpoint = 0;    // 0x52 event data, 0x53 frame data

    friend bool operator==(const DataTransferParameters&, const DataTransferParameters&) = default;
};

// The raw data channel of one device endpoint; an EventStream reads from it.
class TAVRION_HAL_EXPORT DataTransfer {
public:
    // Throws std::invalid_argument without an interface or with no buffer bytes or no buffers.
    DataTransfer(std::shared_ptr<Interface> interface, const DataTransferParameters& parameters);
    DataTransfer(const DataTransfer&) = delete;
    DataTransfer& operator=(const DataTransfer&) = delete;
    virtual ~DataTransfer();

    const DataTransferParameters& getParameters() const { return parameters_; }
    std::shared_ptr<Interface> getInterface() const { return interface_; }

private:
    std::shared_ptr<Interface> interface_;
    DataTransferParameters parameters_;
};

TAVRION_HAL_EXPORT std::unique_ptr<DataTransfer> createDataTransferUniquePtr(std::shared_ptr<Interface> interface,
                                                                            u32 mode, u32 bufferBytes,
                                                                            u32 bufferCount, u32 endpoint);

} // namespace tavrion
