#include "tavrion/UsbInterface.h"

#include <stdexcept>

#include "DiscoveryAnswer.h"
#include "tavrion/Logger.h"
#include "tavrion/Simulation.h"

namespace tavrion {

namespace {

std::vector<CameraDescription> findUsb(sim::DeviceKind kind, u16 vendorId, u16 productId, const char* kindName)
{
    if (sim::takeUsbDiscoveryCall(vendorId, productId)) {
        return {};
    }
    std::vector<std::shared_ptr<sim::SimulatedDevice>> answers;
    for (auto& device : sim::devices()) {
        if (device->kind() != kind || !device->isPresent()) {
            continue;
        }
        const auto identity = device->identity();
        if (identity.vendorId == vendorId && identity.productId == productId) {
            answers.push_back(device);
        }
    }
    return describeAnswers(answers, USB, kindName);
}

std::shared_ptr<Interface> openUsb(sim::DeviceKind kind, const CameraDescription& desc)
{
    auto device = sim::findDevice(kind, desc.serial, desc.vendorId, desc.productId);
    if (!device || device->createFails()) {
        Logger::Instance().log_(Warn, __FILE__, __LINE__, "Cannot open USB camera %04x:%04x", desc.vendorId,
                                desc.productId);
        return nullptr;
    }
    auto interface = std::make_shared<UsbInterface>(device);
    device->countInterfaceCreated();
    sim::countInterfaceCreated();
    return interface;
}

} // namespace

UsbInterface::UsbInterface(std::shared_ptr<DeviceLink> link) : DeviceInterface(std::move(link)) {}

UsbInterface::~UsbInterface() = default;

std::vector<CameraDescription> UsbInterface::findUsbDvsCamera(u16 vendorId, u16 productId)
{
    return findUsb(sim::DeviceKind::UsbEvent, vendorId, productId, "USB");
}

std::vector<CameraDescription> UsbInterface::findUsbFusionCamera(u16 vendorId, u16 productId)
{
    return findUsb(sim::DeviceKind::UsbFusion, vendorId, productId, "USB fusion");
}

std::shared_ptr<Interface> UsbInterface::createUsbInterface(CameraDescription desc)
{
    return openUsb(sim::DeviceKind::UsbEvent, desc);
}

std::shared_ptr<Interface> UsbInterface::createUsbFusionInterface(CameraDescription desc)
{
    return openUsb(sim::DeviceKind::UsbFusion, desc);
}

bool UsbInterface::transferFrame(CtrlFrame& frame)
{
    if (!link()->isPresent()) {
        throw std::runtime_error("Device disconnected");
    }
    link()->transferFrame(frame);
    return true;
}

} // namespace tavrion
