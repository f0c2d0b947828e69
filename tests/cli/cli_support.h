// Helpers of the kestrixfax command's tests: running it, the names a
// folder holds, large faxes made quickly, and a signal sent midway.
#pragma once

#include "test_support.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kfx::test {

using Result = CommandResult;

inline Result run(const std::string& args)
{
    return runCommand(std::string(KESTRIXFAX_BIN) + " " + args);
}

// The names in a folder, sorted.
inline std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A fax of `pages` copies of one page, quickly made.
inline Bytes manyPages(unsigned pages)
{
    kfx::RasterPage page(1728, 200);
    for (unsigned y = 0; y < page.height; y += 4)
        for (unsigned x = 0; x < page.width; x += 9)
            page.fillRect(x, y, 4 + y % 5, 2);
    const Bytes one = kfx::buildApfFile({page});
    Bytes file(one.begin(), one.begin() + 64);
    file[32] = static_cast<std::uint8_t>(pages);
    file[33] = static_cast<std::uint8_t>(pages >> 8);
    for (unsigned i = 0; i < pages; ++i)
        file.insert(file.end(), one.begin() + 64, one.end());
    return file;
}

// Starts the command with default signal handling, signals it once
// `ready()` holds, and returns how it ended.
inline int signalWhen(const std::vector<std::string>& args, const std::function<bool()>& ready, int sig)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(KESTRIXFAX_BIN));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, KESTRIXFAX_BIN, nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (spawned != 0)
        return -1;
    for (int i = 0; i < 20000 && !ready(); ++i)
        ::usleep(500);
    ::kill(pid, sig);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// ... once a temporary file shows in `watch`.
inline int signalMidway(const std::vector<std::string>& args, const std::string& watch, int sig)
{
    return signalWhen(args, [&] {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(watch, ec))
            if (e.path().extension() == ".tmp")
                return true;
        return false;
    }, sig);
}

} // namespace kfx::test
