#pragma once

#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

// Wraps every functor the viewer queues: invokeMethod(receiver, QueuedCall(...), Qt::QueuedConnection).
// Qt frees a queued functor on whichever thread lets go of it last: the posting thread does,
// inside invokeMethodImpl, when the receiver has run it already. Qt's reference count orders the
// call before that release, in code ThreadSanitizer does not see; this tells it so, for this one
// functor, so a race in the destructor of a capture is still reported on either thread.
template <typename Call>
class QueuedCall {
public:
    explicit QueuedCall(Call call) : call_(std::move(call)) {}
    QueuedCall(QueuedCall&&) = default;

    ~QueuedCall()
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(this);
#endif
    }

    void operator()()
    {
        call_();
#if defined(__SANITIZE_THREAD__)
        __tsan_release(this);
#endif
    }

private:
    Call call_;
};
