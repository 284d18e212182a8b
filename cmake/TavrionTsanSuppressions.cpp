// Linked into every program of a ThreadSanitizer build (cmake/TavrionSanitizers.cmake), so that a
// test, a tool a test starts, or the viewer run by hand reads the same suppressions, whichever way
// it was started. They cover only system libraries, which are not instrumented: their own
// synchronisation (atomics, their own locks' effects on memory) is invisible to the sanitizer.

extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_suppressions()
{
    return R"(
# FFmpeg decodes with its own frame threads and encodes through x264's; whatever those threads
# hand each other goes through atomics of uninstrumented code.
called_from_lib:libavcodec.so
called_from_lib:libavformat.so
called_from_lib:libavutil.so
called_from_lib:libswscale.so
called_from_lib:libswresample.so
called_from_lib:libx264.so
# Qt likewise.
called_from_lib:libQt6Core.so
called_from_lib:libQt6Gui.so
called_from_lib:libQt6Widgets.so
called_from_lib:libQt6Svg.so
# A functor handed to QMetaObject::invokeMethod (queued) is built on the posting thread and run on
# the receiver's; Qt's event queue orders the two under its own lock, which is invisible here.
# Matches the posting frame only (Qt's invokeMethod template), never the functor's own code.
# Qt's release of the functor after the call, on either thread, is not suppressed: its frames are
# those of the captures' destructors. QueuedCall (viewer/Utility) tells the sanitizer of that order.
race:QtCore/qobjectdefs.h
# The arguments of a queued signal likewise: copied on the sending thread by the meta-type
# functions built for their type, and read on the receiving thread after the same queue.
race:QtPrivate::QMetaTypeForType
# GLib's allocator, under the event dispatcher of every QThread, hands memory between threads
# under its own locks. Only reports on GLib's own allocations: its interceptors stay on, since its
# wake-ups of an event loop are what show Qt's queued calls to the sanitizer.
race:libglib-2.0.so
)";
}
