// Times commands against each other: runs each in turn, RUNS rounds, and
// prints the median wall time of each, from spawning it to its exit. The
// timer costs nothing of the commands' time, unlike a shell's clock.
//   kfx_time_commands [--remove PATH]... RUNS CMD ARGS... [--- CMD ARGS...]...
// Standard output of the commands goes to /dev/null. Exits 1 when a command
// fails. Each --remove PATH (a file, or a folder whose files) is removed
// before every run, outside the time: each run then writes new files, as a
// conversion usually does, rather than overwriting the ones the run before
// wrote, which may first have to wait for those to reach the disk.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

double now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Runs one command to its end; false when it cannot start or fails.
bool runOnce(std::vector<char*>& argv, double& seconds)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const double start = now();
    pid_t pid = 0;
    const int e = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (e != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    seconds = now() - start;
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
    int first = 1;
    while (first + 1 < argc && std::string(argv[first]) == "--remove") {
        outputs.emplace_back(argv[first + 1]);
        first += 2;
    }
    if (argc - first < 2) {
        std::fprintf(stderr, "usage: %s [--remove PATH]... RUNS CMD ARGS... [--- CMD ARGS...]...\n", argv[0]);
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
            if (!runOnce(commands[k], t)) {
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
