/*
 * Defines ConfigFileOutput's defaulted destructor out of line.
 */
#include "tavrion/ConfigFileOutput.h"

namespace tavrion {

ConfigFileOutput::~ConfigFileOutput() = default;

} // namespace tavrion
