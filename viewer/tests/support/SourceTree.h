#pragma once

#include <QString>

// The viewer's folder in the source tree that built this test program (forms, sources, catalogues),
// found through the build tree's CMakeCache.txt; TAVSCOPE_SOURCE_DIR in the environment overrides it.
// Empty when neither is found.
QString viewerSourceDir();
