/*
 * USB flavour of DeviceInterface: event and fusion cameras share one find path and one open path,
 * differing only in the backend Kind and the name used in warnings, and an opened link is wrapped
 * in a UsbInterface either way. transferFrame passes control frames to the link.
 */
#include "tavrion/UsbInterface.h"

#include <stdexcept>

#include "DiscoveryAnswer.h"
#include "tavrion/Logger.h"
#include "tavrion/TransportBackend.h"

namespace tavrion {

namespace {

using Kind = TransportBackend::Kind;

std::vector<CameraDescription> findUsb(Kind kind, u16 vendorId, u16 productId, const char* kindName)
{
    return describeAnswers(TransportBackend::current()->find(kind, vendorId, productId), USB, kindName);
}

std::shared_ptr<Interface> openUsb(Kind kind, const CameraDescription& desc)
{
    auto link = TransportBackend::current()->open(kind, desc);
    if (!link) {
        // Ids print as four hex digits each, for example 0001:0002.
        Logger::Instance().log_(Warn, __FILE__, __LINE__, "Cannot open USB camera %04x:%04x", desc.vendorId,
                                desc.productId);
        return nullptr;
    }
    return std::make_shared<UsbInterface>(std::move(link));
}

} // namespace

UsbInterface::UsbInterface(std::shared_ptr<DeviceLink> link) : DeviceInterface(std::move(link)) {}

UsbInterface::~UsbInterface() = default;

std::vector<CameraDescription> UsbInterface::findUsbDvsCamera(u16 vendorId, u16 productId)
{
    return findUsb(Kind::UsbEvent, vendorId, productId, "USB");
}

std::vector<CameraDescription> UsbInterface::findUsbFusionCamera(u16 vendorId, u16 productId)
{
    return findUsb(Kind::UsbFusion, vendorId, productId, "USB fusion");
}

std::shared_ptr<Interface> UsbInterface::createUsbInterface(CameraDescription desc)
{
    return openUsb(Kind::UsbEvent, desc);
}

std::shared_ptr<Interface> UsbInterface::createUsbFusionInterface(CameraDescription desc)
{
    return openUsb(Kind::UsbFusion, desc);
}

bool UsbInterface::transferFrame(CtrlFrame& frame)
{
    // An absent device throws; errors from the link propagate, so true means only that the
    // transfer returned.
    if (!link()->isPresent()) {
        throw std::runtime_error("Device disconnected");
    }
    link()->transferFrame(frame);
    return true;
}

} // namespace tavrion
