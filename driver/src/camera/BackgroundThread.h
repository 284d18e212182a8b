#pragma once

namespace tavrion {

// Lowers the calling thread's scheduling priority by `steps` levels, for work that may lag (the
// video encoder) so that it never delays the acquisition threads; threads it starts later inherit
// the lower priority. False when the system refused (nothing changed).
bool lowerCurrentThreadPriority(int steps);

} // namespace tavrion
