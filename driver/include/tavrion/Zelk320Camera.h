/*
 * Declares the Zelk320Camera model through the shared model macro, with two numeric identifiers
 * and its maker and model names.
 */
#pragma once

#include "tavrion/EventCameraModel.h"

namespace tavrion {

TAVRION_EVENT_CAMERA_MODEL(Zelk320Camera, 0x04B5, 0xFFFF, "Tavrion Team.", "Tavrion.320camera")

} // namespace tavrion
