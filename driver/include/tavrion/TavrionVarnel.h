/*
 * Declares the TavrionVarnel camera model through the shared model macro, with two numeric
 * identifiers and its maker and model names.
 */
#pragma once

#include "tavrion/EventCameraModel.h"

namespace tavrion {

TAVRION_EVENT_CAMERA_MODEL(TavrionVarnel, 0x04B5, 0x0001, "Tavrion", "Varnel")

} // namespace tavrion
