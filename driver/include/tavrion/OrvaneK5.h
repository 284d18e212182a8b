/*
 * Declares the OrvaneK5 camera model through the shared model macro, with two numeric identifiers
 * and its maker and model names.
 */
#pragma once

#include "tavrion/EventCameraModel.h"

namespace tavrion {

TAVRION_EVENT_CAMERA_MODEL(OrvaneK5, 0x04B4, 0x00C4, "Orvane", "K5")

} // namespace tavrion
