/*
 * Base camera that keeps a CameraDescription and a map of tools by type. Features a device lacks
 * get inert defaults here: caching and statistics callbacks are ignored, the recording status is
 * default-built and a firmware update reports false. Tool lookups behave like the free tool-map
 * helpers but log against this file. Config export and import go through cameraToolAccess under
 * this unit's name.
 */
#include "tavrion/DvsCamera.h"

#include <stdexcept>

#include "tavrion/CameraConfigParams.h"
#include "tavrion/Logger.h"

namespace tavrion {

namespace {

constexpr const char* kSourceUnit = "src/camera/DvsCamera";

} // namespace

DvsCamera::DvsCamera(CameraDescription description_) : description(std::move(description_)) {}
DvsCamera::DvsCamera(const DvsCamera&) = default;
DvsCamera::DvsCamera(DvsCamera&&) noexcept = default;
DvsCamera& DvsCamera::operator=(const DvsCamera&) = default;
DvsCamera& DvsCamera::operator=(DvsCamera&&) noexcept = default;
DvsCamera::~DvsCamera() = default;

void DvsCamera::setFileCacheTime(uint16_t, std::string) {}

DvsCamera::RecordingStatus DvsCamera::getRecordingStatus()
{
    return {};
}

void DvsCamera::setStatisticInfoCallback(std::function<void(TrStatisticInfo)>) {}

bool DvsCamera::updateCameraFirmware(std::string, uint32_t)
{
    return false;
}

CameraDescription DvsCamera::getDescription()
{
    return description;
}

std::vector<ToolInfo> DvsCamera::getAllToolsInfo()
{
    std::vector<ToolInfo> infos;
    infos.reserve(tools.size());
    for (auto& [type, tool] : tools) {
        infos.push_back(tool->getToolInfo());
    }
    return infos;
}

std::shared_ptr<CameraTool> DvsCamera::getTool(ToolType type)
{
    auto it = tools.find(type);
    if (it == tools.end()) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Tool not found");
        return nullptr;
    }
    return it->second;
}

// Returns the first tool in map order whose info name equals name; otherwise nullptr, with no log.
std::shared_ptr<CameraTool> DvsCamera::getTool(std::string name)
{
    for (auto& [type, tool] : tools) {
        if (tool->getToolInfo().name == name) {
            return tool;
        }
    }
    return nullptr;
}

// Unlike getTool, an absent type throws std::runtime_error after the log.
ToolInfo DvsCamera::getToolInfo(ToolType type)
{
    auto it = tools.find(type);
    if (it == tools.end()) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Tool not found");
        throw std::runtime_error("Tool not found");
    }
    return it->second->getToolInfo();
}

// Passes on the result of the shared export for this camera's tools at path.
bool DvsCamera::exportCameraConfigParams(std::string path)
{
    return tavrion::exportCameraConfigParams(cameraToolAccess(*this), path, kSourceUnit);
}

bool DvsCamera::loadCameraConfigParams(std::string path)
{
    return tavrion::loadCameraConfigParams(cameraToolAccess(*this), path, kSourceUnit);
}

} // namespace tavrion
