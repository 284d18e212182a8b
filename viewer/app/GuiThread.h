#pragma once

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>

// Slots that touch widgets call this first; in test builds a call from another thread aborts
// with the slot's name, so a wrong connection shows at once instead of as a rare crash.
inline void assertGuiThread(const char* where)
{
#ifdef TAVSCOPE_GUI_THREAD_CHECKS
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
        std::fprintf(stderr, "widget touched off the GUI thread in %s\n", where);
        std::abort();
    }
#else
    (void)where;
#endif
}
