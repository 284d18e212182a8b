/*
 * Ethernet flavour of DeviceInterface: static helpers find cameras and open links through the
 * current TransportBackend, and force a camera's IP settings after validating them. Instance
 * methods forward event-stream and firmware requests to the link, and only while it is connected.
 */
#include "tavrion/EthInterface.h"

#include <filesystem>
#include <fstream>

#include "DiscoveryAnswer.h"
#include "tavrion/Ipv4Text.h"
#include "tavrion/Logger.h"
#include "tavrion/TransportBackend.h"

namespace tavrion {

EthInterface::EthInterface(std::shared_ptr<DeviceLink> link) : DeviceInterface(std::move(link)) {}

EthInterface::~EthInterface() = default;

std::vector<CameraDescription> EthInterface::findEthDvsCamera()
{
    // Vendor and product ids are 0 for Ethernet; answers with bad serials or non-dotted addresses
    // are dropped by describeAnswers.
    return describeAnswers(TransportBackend::current()->find(TransportBackend::Kind::Ethernet, 0, 0), ETHERNET,
                           "Ethernet");
}

std::shared_ptr<Interface> EthInterface::createEthInterface(CameraDescription desc)
{
    auto link = TransportBackend::current()->open(TransportBackend::Kind::Ethernet, desc);
    if (!link) {
        Logger::Instance().log_(Warn, __FILE__, __LINE__, "Cannot open Ethernet camera");
        return nullptr;
    }
    return std::make_shared<EthInterface>(std::move(link));
}

bool EthInterface::ethCameraForceIP(CameraDescription desc, u32 ip, u32 mask, u32 gateway)
{
    // Checked here, so that no back end sends an address a camera could not use.
    std::string reason;
    if (!isUsableHostAddress(ip, mask, gateway, &reason)) {
        Logger::Instance().log_(Warn, __FILE__, __LINE__, "Force IP refused: %s", reason.c_str());
        return false;
    }
    // Any false from the backend is reported as no camera with that serial.
    if (!TransportBackend::current()->forceIp(desc, ip, mask, gateway)) {
        Logger::Instance().log_(Warn, __FILE__, __LINE__, "Force IP refused: no Ethernet camera with that serial");
        return false;
    }
    return true;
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
    // Only regular files are opened; a directory or missing path leaves the stream closed, so the
    // next check fails, and passing error keeps is_regular_file from throwing.
    if (std::filesystem::is_regular_file(path, error)) {
        file.open(path, std::ios::binary);
    }
    if (!file) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Cannot open firmware file: %s", path.c_str());
        return false;
    }
    std::vector<char> bytes;
    // Reading may throw; the bytes are then cleared so the file is reported as unreadable.
    try {
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        bytes.clear();
    }
    if (file.bad() || bytes.empty()) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Firmware file is empty or unreadable: %s", path.c_str());
        return false;
    }
    // The file is checked before the connection, and the link receives the path, not the bytes
    // read here.
    if (!isConnected()) {
        return false;
    }
    return link()->updateFirmware(path, value);
}

} // namespace tavrion
