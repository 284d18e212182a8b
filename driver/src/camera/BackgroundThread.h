#pragma once

namespace tavrion {

// Lowers the calling thread's scheduling priority by `steps` levels, for work that may lag (the
// video encoder) so that it never delays the acquisition threads; threads it starts later inherit
// the lower priority. False when the system refused (nothing changed).
bool lowerCurrentThreadPriority(int steps);

// Names the calling thread (at most 15 characters are kept), as tools such as top show it.
void nameCurrentThread(const char* name);

} // namespace tavrion
