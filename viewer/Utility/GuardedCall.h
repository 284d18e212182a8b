#pragma once

#include <QDebug>

#include <exception>

// A driver call that may throw (a camera gone under it, "Camera is not inited"): the exception's
// text goes to the debug output and `fallback` is the answer, so no exception leaves a slot or a
// thread of the viewer.
template <typename Call, typename Result>
Result guardedCameraCall(const char* what, Call&& call, Result fallback)
{
    try {
        return call();
    } catch (const std::exception& e) {
        qDebug() << what << "failed:" << e.what();
    } catch (...) {
        qDebug() << what << "failed.";
    }
    return fallback;
}
