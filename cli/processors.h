// How many processors this process may use: the default number of jobs of a
// batch, so that a batch under taskset or in a container with a processor
// quota starts no more conversions than it can run at once.
#pragma once

#include <optional>
#include <string>

namespace kfx::cli {

// The processors of this thread's affinity mask, fewer when a control
// group of the process (its own or one above it, cgroup v2 or v1) has a
// lower quota; at least 1.
unsigned usableProcessors();

// The processors a cgroup v2 "cpu.max" text allows ("QUOTA PERIOD", or
// "max PERIOD" for no limit), rounded up: a quota of 1.5 processors keeps
// two jobs busy. Nothing for no limit or a text it does not know.
std::optional<unsigned> processorsOfQuota(const std::string& cpuMax);

// The lowest quota of the cgroup named in `selfCgroup` (the text of
// /proc/self/cgroup) and of those above it, read under `root` (the cgroup v2
// mount, /sys/fs/cgroup); nothing when none sets one.
std::optional<unsigned> cgroupProcessors(const std::string& root, const std::string& selfCgroup);

// The same for cgroup v1's processor controller: the lowest of
// cpu.cfs_quota_us / cpu.cfs_period_us (a quota of -1: no limit) of the
// group named on the "cpu" line of `selfCgroup` and those above it, under
// `root` (its mount, /sys/fs/cgroup/cpu).
std::optional<unsigned> cgroupV1Processors(const std::string& root, const std::string& selfCgroup);

} // namespace kfx::cli
