// The camera parameter file loaders of the event cameras and the combined camera, on simulated
// cameras: any file applies or is refused with the JSON parser's exception, never another, and
// what a camera then holds writes out and loads again.
#include <memory>

#include <nlohmann/json.hpp>

#include "FuzzInput.h"
#include "ScratchFolder.h"
#include "tavrion/DvsCamera.h"
#include "tavrion/DvsCameraManager.h"
#include "tavrion/FusionCamera.h"
#include "tavrion/Logger.h"
#include "tavrion/Simulation.h"

using namespace tavrion;
using namespace tavrion::fuzz;

namespace {

struct Cameras {
    DvsCameraManager manager;
    std::shared_ptr<DvsCamera> k4;
    std::shared_ptr<DvsCamera> small;
    std::shared_ptr<FusionCamera> fusion;
};

Cameras& cameras()
{
    static Cameras c = [] {
        Logger::Instance().setLogLevel(Critical);
        sim::reset();
        sim::setDelayScale(0);
        sim::addDefaultDevices();
        Cameras made;
        made.manager.updateCameras();
        made.k4 = made.manager.openCamera("SIMK4-0001");
        made.small = made.manager.openCamera("SIM320-0001");
        made.fusion = made.manager.openFusionCamera("SIMKELVRA-0001");
        check(made.k4 && made.small && made.fusion, "the simulated cameras do not open");
        return made;
    }();
    return c;
}

template <class Camera>
void loadInto(Camera& camera, const std::string& path, const std::string& exported)
{
    try {
        camera.loadCameraConfigParams(path);
    } catch (const nlohmann::json::parse_error&) {
        return; // a file that is not JSON
    } catch (const std::exception& e) {
        fail(std::string("loading parameters threw: ") + e.what());
    }
    check(camera.exportCameraConfigParams(exported), "the camera's parameters cannot be written");
    try {
        check(camera.loadCameraConfigParams(exported), "the camera's own parameter file does not load");
    } catch (const std::exception& e) {
        fail(std::string("loading the camera's own parameters threw: ") + e.what());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    Cameras& c = cameras();
    FuzzInput input(data, size);
    const u8 which = input.byte() % 3;
    const ScratchFolder& scratch = ScratchFolder::instance();
    const std::string path = scratch.file("params.json");
    const std::string exported = scratch.file("exported.json");
    writeFile(path, input.rest());
    if (which == 0) {
        loadInto(*c.k4, path, exported);
    } else if (which == 1) {
        loadInto(*c.small, path, exported);
    } else {
        loadInto(*c.fusion, path, exported);
    }
    return 0;
}
