#include "tavrion/EthInterface.h"

#include <filesystem>
#include <fstream>

#include "DiscoveryAnswer.h"
#include "tavrion/Logger.h"
#include "tavrion/Simulation.h"

namespace tavrion {

EthInterface::EthInterface(std::shared_ptr<DeviceLink> link) : DeviceInterface(std::move(link)) {}

EthInterface::~EthInterface() = default;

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

std::shared_ptr<Interface> EthInterface::createEthInterface(CameraDescription desc)
{
    auto device = sim::findDevice(sim::DeviceKind::Ethernet, desc.serial, desc.vendorId, desc.productId);
    if (!device || device->createFails()) {
        Logger::Instance().log_(Warn, __FILE__, __LINE__, "Cannot open Ethernet camera");
        return nullptr;
    }
    auto interface = std::make_shared<EthInterface>(device);
    device->countInterfaceCreated();
    sim::countInterfaceCreated();
    return interface;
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

bool EthInterface::setEventStream(bool on)
{
    if (!isConnected()) {
        return false;
    }
    link()->setEventStream(on);
    return true;
}

bool EthInterface::updateFirmware(std::string path, u32 value)
{
    std::error_code error;
    std::ifstream file;
    if (std::filesystem::is_regular_file(path, error)) {
        file.open(path, std::ios::binary);
    }
    if (!file) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Cannot open firmware file: %s", path.c_str());
        return false;
    }
    std::vector<char> bytes;
    try {
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        bytes.clear();
    }
    if (file.bad() || bytes.empty()) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Firmware file is empty or unreadable: %s", path.c_str());
        return false;
    }
    if (!isConnected()) {
        return false;
    }
    return link()->updateFirmware(path, value);
}

} // namespace tavrion
