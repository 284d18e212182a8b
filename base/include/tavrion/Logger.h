#pragma once

#include <memory>

#include "tavrion/tavrionbase_export.h"

namespace tavrion {

enum LogLevelType : int {
    Trace = 0,
    Debug = 1,
    Info = 2,
    Warn = 3,
    Error = 4,
    Critical = 5,
};

// The process-wide log of the libraries: printf-style messages onto a coloured console.
// Callers write Logger::Instance().log_(level, __FILE__, __LINE__, "format", ...).
class TAVRION_BASE_EXPORT Logger {
public:
    static Logger& Instance();

    void log_(LogLevelType level, const char* file, int line, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    void setLogLevel(LogLevelType level);
    LogLevelType getLogLevel();

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

private:
    Logger();
    ~Logger();

    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tavrion
