/*
 * Routes the singleton's messages to one named spdlog console logger. Each message is formatted
 * with vsnprintf into a fixed stack buffer, then passed to spdlog only as an argument. The level
 * filter sits in atomics that log_ reads without a lock.
 */
#include "tavrion/Logger.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string_view>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace tavrion {

namespace {

constexpr const char* kLoggerName = "my_logger";
constexpr const char* kPattern = "[%H:%M:%S.%e] [%^%l%$] %v";
constexpr std::size_t kBufferSize = 1024;

std::string_view baseName(const char* path)
{
    std::string_view p = path ? path : "";
    const auto cut = p.find_last_of("/\\");
    return cut == std::string_view::npos ? p : p.substr(cut + 1);
}

bool isKnownLevel(int level)
{
    return level >= Trace && level <= Critical;
}

} // namespace

class Logger::Impl {
public:
    Impl()
    {
        // A logger already registered under this name is reused, since spdlog refuses to register
        // a second logger under the same name.
        logger = spdlog::get(kLoggerName);
        if (!logger) {
            logger = spdlog::stdout_color_mt(kLoggerName, spdlog::color_mode::automatic);
        }
        logger->set_pattern(kPattern, spdlog::pattern_time_type::local);
        logger->set_level(spdlog::level::info);
    }

    // Both are read on every camera thread while the GUI may change them.
    std::atomic<int> threshold{Info};
    std::atomic<int> current{Info};
    std::shared_ptr<spdlog::logger> logger;
};

Logger::Logger() : impl_(std::make_unique<Impl>()) {}

Logger::~Logger() = default;

Logger& Logger::Instance()
{
    static Logger instance;
    return instance;
}

void Logger::log_(LogLevelType level, const char* file, int line, const char* format, ...)
{
    // Filtering before formatting means a dropped message costs no vsnprintf.
    if (static_cast<int>(level) < impl_->threshold.load(std::memory_order_relaxed)) {
        return;
    }

    char buffer[kBufferSize];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters plus the terminator; a negative result (an
    // encoding error) leaves an empty message.
    const int written = std::vsnprintf(buffer, sizeof buffer, format ? format : "", args);
    va_end(args);
    if (written < 0) {
        buffer[0] = '\0';
    }
    const std::string_view message(buffer);

    // The text is always an argument, never a format: braces in paths or JSON print as they stand.
    switch (level) {
    case Trace:
    case Debug:
        // Only Trace and Debug carry the source file's base name and line.
        impl_->logger->log(static_cast<spdlog::level::level_enum>(level), "[{}]:[{}]:{}", baseName(file), line, message);
        break;
    case Warn:
    case Error:
    case Critical:
        impl_->logger->log(static_cast<spdlog::level::level_enum>(level), "{}", message);
        break;
    // Info, and any value outside the enum, is logged at info.
    default:
        impl_->logger->log(spdlog::level::info, "{}", message);
        break;
    }
}

void Logger::setLogLevel(LogLevelType level)
{
    const int value = static_cast<int>(level);
    impl_->current.store(value);
    // current keeps the value as given, so getLogLevel returns it; threshold and spdlog fall back
    // to Info for a value outside 0..5, so setting 9 logs Info and above yet reports 9.
    const int effective = isKnownLevel(value) ? value : Info;
    impl_->threshold.store(effective);
    impl_->logger->set_level(static_cast<spdlog::level::level_enum>(effective));
}

LogLevelType Logger::getLogLevel()
{
    return static_cast<LogLevelType>(impl_->current.load());
}

} // namespace tavrion
