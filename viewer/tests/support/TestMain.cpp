// The viewer's test program: offscreen, in a private home of its own, with Qt's messages collected.
#include "QtMessageLog.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string& privateHome()
{
    static auto* path = new std::string; // outlives static destruction
    return *path;
}

void removePrivateHome()
{
    std::error_code ec;
    if (!privateHome().empty()) {
        std::filesystem::remove_all(privateHome(), ec);
    }
}

void makePrivateHome()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "tavscope-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    privateHome() = tmpl;
    // Registered before any singleton is built, so it runs after their destructors (the
    // settings save at exit still finds its folder).
    std::atexit(removePrivateHome);
    const std::filesystem::path home(tmpl);
    const auto sub = [&](const char* name) {
        const auto p = home / name;
        std::filesystem::create_directories(p);
        return p.string();
    };
    ::setenv("HOME", tmpl.c_str(), 1);
    ::setenv("XDG_DATA_HOME", sub(".local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", sub(".config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", sub(".cache").c_str(), 1);
    const std::string runtime = sub("runtime");
    ::chmod(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // A documents folder as a desktop session would have it.
    sub("Documents");
}

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("TZ", "UTC", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    ::unsetenv("LANGUAGE");
    ::unsetenv("LC_ALL");
    ::tzset();
    makePrivateHome();

    ::testing::InitGoogleTest(&argc, argv);
    QtMessageLog::install();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
