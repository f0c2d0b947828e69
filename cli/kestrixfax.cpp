// kestrixfax: the command-line converter of KestrixFax. Each command lives
// in its own file (commands.h); this dispatches to them and turns what they
// raise into one line on standard error and an exit status.
#include "cli/batch.h"
#include "cli/commands.h"
#include "errors/exceptions.h"
#include "platform/temp_files.h"

#include <cstdio>
#include <new>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

struct CommandEntry {
    kfx::cli::Command command;
    int (*run)(const kfx::cli::CommandLine&);
};

constexpr CommandEntry kCommands[] = {
    {kfx::cli::Command::Info, kfx::cli::runInfo},
    {kfx::cli::Command::Convert, kfx::cli::runConvert},
    {kfx::cli::Command::Text, kfx::cli::runText},
    {kfx::cli::Command::Pack, kfx::cli::runPack},
    {kfx::cli::Command::Thumbnail, kfx::cli::runThumbnail},
};

} // namespace

int main(int argc, char** argv)
{
#if defined(__GLIBC__)
    // Freed memory is kept for the next page instead of going back to the
    // system at once: with decoders on several threads each give-back
    // clears every processor's address cache. Pages need a few megabytes.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
    // An interrupted conversion leaves no temporary file, and an existing
    // output as it was.
    kfx::platform::removeTempFilesOnSignals();
    try {
        const kfx::cli::CommandLine cl = kfx::cli::parseCommandLine({argv + 1, argv + argc});
        if (cl.help) {
            std::fputs(kfx::cli::kHelpText, stdout);
            return kfx::cli::kExitSuccess;
        }
        if (cl.version) {
            std::printf("kestrixfax (KestrixFax) %s\n", KFX_VERSION);
            return kfx::cli::kExitSuccess;
        }
        for (const CommandEntry& entry : kCommands)
            if (entry.command == cl.command)
                return entry.run(cl);
        kfx::cli::usageError("no command given");
    } catch (const kfx::cli::UsageError& e) {
        std::fprintf(stderr, "kestrixfax: %s\nTry 'kestrixfax --help' for more information.\n", e.what());
        return kfx::cli::kExitUsage;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "kestrixfax: %s\n", ErrorMsg(ecOutOfMemory).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrixfax: %s\n", e.what());
    }
    return kfx::cli::kExitFailure;
}
