#include "tavrion/SimulatedDevice.h"

#include <string>

#include "tavrion/Ipv4Text.h"
#include "tavrion/Logger.h"

namespace tavrion::sim {

SimulatedDevice::SimulatedDevice(DeviceKind kind, DeviceIdentity identity) : kind_(kind), identity_(std::move(identity))
{
}

SimulatedDevice::~SimulatedDevice() = default;

DeviceIdentity SimulatedDevice::identity() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return identity_;
}

void SimulatedDevice::unplug()
{
    plugged_ = false;
}

void SimulatedDevice::replug()
{
    plugged_ = true;
}

void SimulatedDevice::markRemoved()
{
    removed_ = true;
}

bool SimulatedDevice::forceIp(u32 ip, u32 mask, u32 gateway)
{
    std::string reason;
    if (!isUsableHostAddress(ip, mask, gateway, &reason)) {
        Logger::Instance().log_(Warn, __FILE__, __LINE__, "Force IP refused: %s", reason.c_str());
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    identity_.cameraIp = formatDottedIpv4(ip);
    identity_.subnetMask = formatDottedIpv4(mask);
    identity_.gateway = formatDottedIpv4(gateway);
    return true;
}

void SimulatedDevice::setScene(const SceneSettings& scene)
{
    std::lock_guard<std::mutex> lock(mutex_);
    scene_ = scene;
}

SceneSettings SimulatedDevice::scene() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return scene_;
}

} // namespace tavrion::sim
