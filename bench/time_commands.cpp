// Times commands against each other: runs each in turn, RUNS rounds, and
// prints the median wall time of each, from spawning it to its exit. The
// timer costs nothing of the commands' time, unlike a shell's clock.
//   kfx_time_commands [--tty] [--cpu] [--remove PATH]... RUNS CMD ARGS... [--- CMD ARGS...]...
// With --cpu the time is the processor time of the command (user and
// system, all its threads) instead of the wall time.
// With --tty the commands' standard error is a pseudo-terminal, read and
// dropped as it comes, so that a command shows what it shows a person at a
// terminal (a progress display) at that cost.
// Standard output of the commands goes to /dev/null. Exits 1 when a command
// fails. Each --remove PATH (a file, or a folder whose files) is removed
// before every run, outside the time: each run then writes new files, as a
// conversion usually does, rather than overwriting the ones the run before
// wrote, which may first have to wait for those to reach the disk.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

double now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A pseudo-terminal for the commands' standard error, its other end read
// and dropped on a thread of its own for the life of the program: a
// terminal whose output nobody reads would stop a command that fills it.
struct Terminal {
    int master = -1;
    std::string slave;
};

bool openTerminal(Terminal& t)
{
    t.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (t.master < 0 || grantpt(t.master) != 0 || unlockpt(t.master) != 0)
        return false;
    const char* name = ptsname(t.master);
    if (name == nullptr)
        return false;
    t.slave = name;
    // Held open here too, so that the terminal stays between commands.
    if (open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) < 0)
        return false;
    std::thread([fd = t.master] {
        char buf[4096];
        while (read(fd, buf, sizeof buf) > 0 || errno == EINTR) {
        }
    }).detach();
    return true;
}

// Runs one command to its end; false when it cannot start or fails.
bool runOnce(std::vector<char*>& argv, const Terminal& terminal, bool cpu, double& seconds)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!terminal.slave.empty())
        posix_spawn_file_actions_addopen(&actions, 2, terminal.slave.c_str(), O_WRONLY | O_NOCTTY, 0);
    const double start = now();
    pid_t pid = 0;
    const int e = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (e != 0)
        return false;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    seconds = now() - start;
    if (cpu)
        seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void removeOutputs(const std::vector<std::string>& paths)
{
    namespace fs = std::filesystem;
    for (const std::string& p : paths) {
        std::error_code ec;
        if (fs::is_directory(p, ec)) {
            for (const auto& entry : fs::directory_iterator(p, ec))
                if (entry.is_regular_file(ec))
                    fs::remove(entry.path(), ec);
        } else {
            fs::remove(p, ec);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> outputs;
    Terminal terminal;
    bool cpu = false;
    int first = 1;
    for (;;) {
        if (first + 1 < argc && std::string(argv[first]) == "--remove") {
            outputs.emplace_back(argv[first + 1]);
            first += 2;
        } else if (first < argc && std::string(argv[first]) == "--cpu") {
            cpu = true;
            ++first;
        } else if (first < argc && std::string(argv[first]) == "--tty") {
            if (!openTerminal(terminal)) {
                std::perror("kfx_time_commands: a pseudo-terminal");
                return 1;
            }
            ++first;
        } else {
            break;
        }
    }
    if (argc - first < 2) {
        std::fprintf(stderr, "usage: %s [--tty] [--cpu] [--remove PATH]... RUNS CMD ARGS... [--- CMD ARGS...]...\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[first]);
    std::vector<std::vector<char*>> commands(1);
    for (int i = first + 1; i < argc; ++i) {
        if (std::string(argv[i]) == "---")
            commands.emplace_back();
        else
            commands.back().push_back(argv[i]);
    }
    for (auto& c : commands) {
        if (c.empty()) {
            std::fprintf(stderr, "%s: an empty command\n", argv[0]);
            return 2;
        }
        c.push_back(nullptr);
    }
    std::vector<std::vector<double>> times(commands.size());
    for (int run = 0; run < std::max(runs, 1); ++run)
        for (std::size_t k = 0; k < commands.size(); ++k) {
            double t = 0;
            removeOutputs(outputs);
            if (!runOnce(commands[k], terminal, cpu, t)) {
                std::fprintf(stderr, "%s: %s failed\n", argv[0], commands[k][0]);
                return 1;
            }
            times[k].push_back(t);
        }
    for (auto& t : times) {
        std::sort(t.begin(), t.end());
        std::printf("%.0f\n", t[t.size() / 2] * 1e9); // nanoseconds
    }
    return 0;
}
