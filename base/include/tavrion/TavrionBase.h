#pragma once

// The records that cross every boundary of the system, and the logger.
#include "tavrion/ApsFrame.h"
#include "tavrion/DvsFileInfo.h"
#include "tavrion/Event2D.h"
#include "tavrion/EventTriggerIn.h"
#include "tavrion/Logger.h"
#include "tavrion/TrStatisticInfo.h"
#include "tavrion/Types.h"
