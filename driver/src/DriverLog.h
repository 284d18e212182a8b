#pragma once

#include "tavrion/Logger.h"

// Logs through the process-wide logger with this source line.
#define TAVRION_LOG(level, ...) ::tavrion::Logger::Instance().log_(::tavrion::level, __FILE__, __LINE__, __VA_ARGS__)
