#pragma once

#include <tavrion/ReplaySource.h>
#include <tavrion/Simulation.h>
#include <tavrion/SyntheticEventGenerator.h>

#include <cstdint>
#include <memory>
#include <string>

// The simulated registry emptied and one USB event camera (an Orvane K4) added, streaming `rate`
// events/s: the scene, or a replayed stretch above what the scene generator reaches.
inline std::shared_ptr<tavrion::sim::SimulatedDevice> addLiveCamera(const std::string& serial, uint64_t rate, bool replay)
{
    namespace sim = tavrion::sim;
    constexpr uint64_t kStretchUs = 16 * 4096;
    sim::reset();
    sim::setDelayScale(0);
    sim::DeviceIdentity id;
    id.serial = serial;
    id.product = "K4";
    id.manufacturer = "Orvane";
    id.vendorId = 0x04B4;
    id.productId = 0x00F5;
    auto device = sim::addUsbCamera(id);
    if (replay) {
        tavrion::SyntheticStreamOptions options;
        options.eventRate = rate;
        options.seed = 11;
        tavrion::SyntheticEventGenerator generator(options);
        auto stretch = generator.next(kStretchUs);
        device->setSource(std::make_shared<sim::ReplaySource>(std::move(stretch.bytes), stretch.events.size(), kStretchUs));
    } else {
        sim::SceneSettings scene;
        scene.eventRate = rate;
        device->setScene(scene);
    }
    return device;
}
