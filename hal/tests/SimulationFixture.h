#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tavrion/Simulation.h"

// Every test that touches simulated devices starts and ends with an empty registry.
class SimulationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tavrion::sim::reset();
        tavrion::sim::setDelayScale(0);
    }
    void TearDown() override { tavrion::sim::reset(); }
};

// An Ethernet camera on 192.168.1.10/24 with the gateway 192.168.1.1, seen from 192.168.1.2.
inline tavrion::sim::DeviceIdentity testEthIdentity(const std::string& serial)
{
    tavrion::sim::DeviceIdentity id;
    id.serial = serial;
    id.product = "Varnel";
    id.manufacturer = "Tavrion";
    id.vendorId = 0x04B5;
    id.productId = 0x0001;
    id.cameraIp = "192.168.1.10";
    id.localIp = "192.168.1.2";
    id.subnetMask = "255.255.255.0";
    id.gateway = "192.168.1.1";
    return id;
}
