#include "tavrion/UsbInterface.h"

#include "DiscoveryAnswer.h"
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

} // namespace

std::vector<CameraDescription> UsbInterface::findUsbDvsCamera(u16 vendorId, u16 productId)
{
    return findUsb(sim::DeviceKind::UsbEvent, vendorId, productId, "USB");
}

std::vector<CameraDescription> UsbInterface::findUsbFusionCamera(u16 vendorId, u16 productId)
{
    return findUsb(sim::DeviceKind::UsbFusion, vendorId, productId, "USB fusion");
}

} // namespace tavrion
