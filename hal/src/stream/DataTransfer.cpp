/*
 * Holds the device interface and stream parameters that an event stream is built on. The
 * constructor rejects a null interface and a zero buffer size or count, so every constructed
 * transfer has both. The factory packs its four numbers into the parameters in the order mode,
 * bufferBytes, bufferCount, endpoint.
 */
#include "tavrion/DataTransfer.h"

#include <stdexcept>
#include <utility>

namespace tavrion {

DataTransfer::DataTransfer(std::shared_ptr<Interface> interface, const DataTransferParameters& parameters)
    : interface_(std::move(interface)), parameters_(parameters)
{
    if (!interface_) {
        throw std::invalid_argument("DataTransfer: no device interface");
    }
    if (parameters_.bufferBytes == 0 || parameters_.bufferCount == 0) {
        throw std::invalid_argument("DataTransfer: a stream needs buffers of at least one byte");
    }
}

DataTransfer::~DataTransfer() = default;

std::unique_ptr<DataTransfer> createDataTransferUniquePtr(std::shared_ptr<Interface> interface, u32 mode,
                                                         u32 bufferBytes, u32 bufferCount, u32 endpoint)
{
    return std::make_unique<DataTransfer>(std::move(interface),
                                          DataTransferParameters{mode, bufferBytes, bufferCount, endpoint});
}

} // namespace tavrion
