#pragma once

#include <gtest/gtest.h>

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
