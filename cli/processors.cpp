/*
 * Counts the processors this process may use. The thread's affinity mask gives the starting count,
 * and the quota of each cgroup on the process's path can only lower it; the cgroups are read under
 * the v2 mount, under the v2 mount beside v1, and under the v1 cpu mount. groupPath picks the
 * process's group from the /proc/self/cgroup text, lowestUpwards walks that group and each parent
 * up to the root keeping the smallest quota, and processorsOfQuota turns each quota text into a
 * rounded-up count. A file that cannot be read gives empty text, which counts as no limit.
 */
#include "cli/processors.h"

#include <sched.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

namespace kfx::cli {

namespace {

// A missing or unreadable file yields an empty string rather than an error.
std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Pid 0 means the calling thread. If its mask cannot be read, this falls back to the hardware
// count, which may be 0; usableProcessors raises that to 1.
unsigned affinityProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}

} // namespace

// Example: "150000 100000" gives (150000 + 99999) / 100000 = 2, and "50000 100000" gives 1. The
// result is clamped to 1..65536.
std::optional<unsigned> processorsOfQuota(const std::string& cpuMax)
{
    std::istringstream in(cpuMax);
    std::string quota;
    unsigned long long period = 0;
    if (!(in >> quota >> period) || quota == "max" || period == 0)
        return std::nullopt;
    // A sign, a decimal point or more than 18 digits is refused, which also keeps std::stoull
    // within range.
    if (quota.empty() || quota.find_first_not_of("0123456789") != std::string::npos || quota.size() > 18)
        return std::nullopt;
    const unsigned long long q = std::stoull(quota);
    const unsigned long long n = (q + period - 1) / period;
    return static_cast<unsigned>(std::clamp<unsigned long long>(n, 1, 1u << 16));
}

namespace {

// The lowest of `limit(folder)` over the group at `path` and those above it.
template <class Limit>
std::optional<unsigned> lowestUpwards(std::string path, Limit limit)
{
    // An empty path (no matching line), a relative path or one containing "/.." is not walked, so
    // no folder read climbs above `root`.
    if (path.empty() || path[0] != '/' || path.find("/..") != std::string::npos)
        return std::nullopt;
    std::optional<unsigned> lowest;
    for (;;) {
        // The root group is passed as "", so that root + dir + "/cpu.max" names the mount's own
        // file.
        if (const auto n = limit(path == "/" ? std::string() : path))
            lowest = lowest ? std::min(*lowest, *n) : *n;
        if (path == "/")
            return lowest;
        // Example: "/a/b" steps to "/a", then to "/" (its slash is at 0), and the walk ends after
        // "/" is read.
        const std::size_t slash = path.find_last_of('/');
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
}

// The path of the line of /proc/self/cgroup whose controllers are named by
// `controller` ("" for the v2 line "0::/PATH").
std::string groupPath(const std::string& selfCgroup, const std::string& controller)
{
    std::istringstream lines(selfCgroup);
    for (std::string line; std::getline(lines, line);) {
        // Lines read "ID:CONTROLLERS:PATH". The path is everything after the second colon, so
        // colons inside it stay.
        const std::size_t a = line.find(':');
        const std::size_t b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos)
            continue;
        const std::string controllers = line.substr(a + 1, b - a - 1);
        std::istringstream names(controllers);
        // The v2 line has an empty controller list. A v1 line such as "4:cpu,cpuacct:/x" matches
        // "cpu" through one of its comma-separated names.
        bool match = controller.empty() && controllers.empty();
        for (std::string name; !match && std::getline(names, name, ',');)
            match = name == controller;
        if (match)
            return line.substr(b + 1);
    }
    return {};
}

} // namespace

std::optional<unsigned> cgroupProcessors(const std::string& root, const std::string& selfCgroup)
{
    return lowestUpwards(groupPath(selfCgroup, ""),
                         [&](const std::string& dir) { return processorsOfQuota(readText(root + dir + "/cpu.max")); });
}

std::optional<unsigned> cgroupV1Processors(const std::string& root, const std::string& selfCgroup)
{
    return lowestUpwards(groupPath(selfCgroup, "cpu"), [&](const std::string& dir) -> std::optional<unsigned> {
        const std::string quota = readText(root + dir + "/cpu.cfs_quota_us");
        if (quota.empty() || quota[0] == '-')
            return std::nullopt;
        return processorsOfQuota(quota + " " + readText(root + dir + "/cpu.cfs_period_us"));
    });
}

unsigned usableProcessors()
{
    // Each cgroup source below can only lower this count. A mount that is absent reads as empty
    // files and changes nothing.
    unsigned n = std::max(1u, affinityProcessors());
    const std::string self = readText("/proc/self/cgroup");
    // cgroup v2 at /sys/fs/cgroup, or beside v1 at .../unified; v1 itself.
    for (const auto& quota : {cgroupProcessors("/sys/fs/cgroup", self),
                              cgroupProcessors("/sys/fs/cgroup/unified", self),
                              cgroupV1Processors("/sys/fs/cgroup/cpu", self)})
        if (quota)
            n = std::min(n, *quota);
    return std::max(1u, n);
}

} // namespace kfx::cli
