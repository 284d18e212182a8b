#include "tavrion/FusionCamera.h"

#include <utility>

#include "tavrion/CameraConfigParams.h"
#include "tavrion/CameraToolAccess.h"
#include "tavrion/CameraToolMap.h"

namespace tavrion {

namespace {

// Passed with each lookup and config call so the shared helpers can name this unit.
constexpr const char* kSourceUnit = "src/camera/FusionCamera";

} // namespace

// The description is moved in and later returned by copy from getDescription.
FusionCamera::FusionCamera(CameraDescription description) : description_(std::move(description)) {}
FusionCamera::FusionCamera(const FusionCamera&) = default;
FusionCamera::FusionCamera(FusionCamera&&) noexcept = default;
FusionCamera& FusionCamera::operator=(const FusionCamera&) = default;
FusionCamera& FusionCamera::operator=(FusionCamera&&) noexcept = default;
FusionCamera::~FusionCamera() = default;

void FusionCamera::setStatisticInfoCallback(std::function<void(TrStatisticInfo)>) {}

CameraDescription FusionCamera::getDescription()
{
    // A copy, so callers cannot change the stored description.
    return description_;
}

std::vector<ToolInfo> FusionCamera::getAllToolsInfo()
{
    return allToolsInfoOf(tools_);
}

std::shared_ptr<CameraTool> FusionCamera::getTool(ToolType type)
{
    // The type lookup carries kSourceUnit, but the name lookup below does not.
    return toolOf(tools_, type, kSourceUnit);
}

std::shared_ptr<CameraTool> FusionCamera::getTool(std::string name)
{
    return toolNamed(tools_, name);
}

ToolInfo FusionCamera::getToolInfo(ToolType type)
{
    return toolInfoOf(tools_, type, kSourceUnit);
}

bool FusionCamera::exportCameraConfigParams(std::string path)
{
    // cameraToolAccess lets the shared config helper reach this camera's tools; its bool result is
    // passed straight back.
    return tavrion::exportCameraConfigParams(cameraToolAccess(*this), path, kSourceUnit);
}

bool FusionCamera::loadCameraConfigParams(std::string path)
{
    return tavrion::loadCameraConfigParams(cameraToolAccess(*this), path, kSourceUnit);
}

} // namespace tavrion
