/*
 * Adjusts the calling thread's nice value and name on Linux; elsewhere naming does nothing and the
 * priority call reports false.
 */
#include "BackgroundThread.h"

#if defined(__linux__)
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tavrion {

bool lowerCurrentThreadPriority(int steps)
{
#if defined(__linux__)
    // Linux keeps a nice value per thread: the thread id selects this thread alone.
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    // getpriority can return -1 as a real nice value, so errno is cleared first and only a set
    // errno marks a failure.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, thread);
    if (current == -1 && errno != 0) {
        return false;
    }
    return setpriority(PRIO_PROCESS, thread, current + steps) == 0;
#else
    (void)steps;
    return false;
#endif
}

void nameCurrentThread(const char* name)
{
#if defined(__linux__)
    char shortName[16] = {};
    // Linux takes names of at most 16 bytes with the terminator, so "VideoEncoderThread" becomes
    // "VideoEncoderThr".
    for (size_t i = 0; i + 1 < sizeof shortName && name[i] != '\0'; ++i) {
        shortName[i] = name[i];
    }
    pthread_setname_np(pthread_self(), shortName);
#else
    (void)name;
#endif
}

} // namespace tavrion
