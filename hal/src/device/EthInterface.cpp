#include "tavrion/EthInterface.h"

#include "DiscoveryAnswer.h"
#include "tavrion/Logger.h"
#include "tavrion/Simulation.h"

namespace tavrion {

std::vector<CameraDescription> EthInterface::findEthDvsCamera()
{
    if (sim::takeEthDiscoveryCall()) {
        return {};
    }
    std::vector<std::shared_ptr<sim::SimulatedDevice>> answers;
    for (auto& device : sim::devices()) {
        if (device->kind() == sim::DeviceKind::Ethernet && device->isPresent()) {
            answers.push_back(device);
        }
    }
    return describeAnswers(answers, ETHERNET, "Ethernet");
}

bool EthInterface::ethCameraForceIP(CameraDescription desc, u32 ip, u32 mask, u32 gateway)
{
    auto device = sim::findDevice(sim::DeviceKind::Ethernet, desc.serial, desc.vendorId, desc.productId);
    if (!device) {
        Logger::Instance().log_(Warn, __FILE__, __LINE__, "Force IP refused: no Ethernet camera with that serial");
        return false;
    }
    return device->forceIp(ip, mask, gateway);
}

} // namespace tavrion
