/*
 * Declares the OrvaneK4 camera model through the shared model macro, with two numeric identifiers
 * and its maker and model names.
 */
#pragma once

#include "tavrion/EventCameraModel.h"

namespace tavrion {

TAVRION_EVENT_CAMERA_MODEL(OrvaneK4, 0x04B4, 0x00F5, "Orvane", "K4")

} // namespace tavrion
