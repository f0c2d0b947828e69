// kestrixfax thumbnail: a grey PNG of page 1 for file managers, made within
// limits of input size, processor time and memory that no fax can pass.
#include "cli/commands.h"
#include "cli/conversion.h"
#include "cli/options.h"
#include "cli/standard_streams.h"
#include "errors/exceptions.h"
#include "export/fax_pages.h"
#include "export/png_writer.h"
#include "platform/file_io.h"
#include "platform/temp_files.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace kfx::cli {

namespace {

// File managers run the thumbnail command on every fax a user downloads: no
// file may hold it long or make it large. It reads faxes up to this size,
// and allows itself this much processor time and address space.
constexpr std::uintmax_t kThumbnailMaxInput = 32u << 20;
constexpr rlim_t kThumbnailCpuSeconds = 2;
[[maybe_unused]] constexpr rlim_t kThumbnailAddressSpace = 256u << 20;

// The message of a thumbnail that ran out of processor time, made before
// decoding starts: the signal handler may only write it.
char gCpuLimitMessage[512];
std::size_t gCpuLimitMessageLength = 0;

void onCpuLimit(int)
{
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, gCpuLimitMessage, gCpuLimitMessageLength);
    // An output being written goes the way of an interrupted one: its
    // temporary file is removed and an existing file stays as it was.
    if (kfx::platform::listedTempFiles() > 0)
        ::raise(SIGTERM);
    ::_exit(1);
}

// The sanitizers' shadow memory takes terabytes of address space: no limit
// of address space under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KFX_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KFX_SHADOW_MEMORY 1
#endif
#endif
#ifndef KFX_SHADOW_MEMORY
#define KFX_SHADOW_MEMORY 0
#endif

// Lowers a limit (a limit already lower stays).
void lowerLimit(int resource, rlim_t soft, rlim_t hard)
{
    struct rlimit limit {};
    if (::getrlimit(resource, &limit) != 0)
        return;
    limit.rlim_max = std::min(limit.rlim_max, hard); // RLIM_INFINITY is the largest value
    limit.rlim_cur = std::min({limit.rlim_cur, soft, limit.rlim_max});
    ::setrlimit(resource, &limit);
}

void limitThumbnailResources(const std::string& input)
{
    // SIGXCPU at the limit; the hard limit a second later kills a process
    // that has not ended by then.
    lowerLimit(RLIMIT_CPU, kThumbnailCpuSeconds, kThumbnailCpuSeconds + 1);
    struct rlimit cpu {};
    ::getrlimit(RLIMIT_CPU, &cpu); // a caller's lower limit stays: name it
    const std::string message = "kestrixfax: " + input + ": the thumbnail took more than " +
                                std::to_string(cpu.rlim_cur) + (cpu.rlim_cur == 1 ? " second" : " seconds") +
                                " of processor time\n";
    gCpuLimitMessageLength = std::min(message.size(), sizeof gCpuLimitMessage);
    std::memcpy(gCpuLimitMessage, message.data(), gCpuLimitMessageLength);
    struct sigaction sa {};
    sa.sa_handler = onCpuLimit;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGXCPU, &sa, nullptr);
#if !KFX_SHADOW_MEMORY
    lowerLimit(RLIMIT_AS, kThumbnailAddressSpace, kThumbnailAddressSpace);
#endif
}

} // namespace

int runThumbnail(const CommandLine& cl)
{
    const std::vector<std::string>& args = cl.operands;
    if (args.size() != 3)
        usageError("thumbnail takes an input fax, an output PNG and a size");
    const auto size = parsePositive(args[2]);
    if (!size || *size > 4096)
        usageError("bad thumbnail size '" + args[2] + "' (1 to 4096)");
    // A stream is read as far as the largest fax taken, and no further.
    const InputSource source = openInput(args[0], kThumbnailMaxInput);
    const std::string& in = source.path;
    const std::string& shown = source.shown;
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(in, error);
    if (source.truncated || (!error && bytes > kThumbnailMaxInput))
        throw Failure(shown + ": the fax is " + (source.truncated ? "more than " : "") + std::to_string(bytes) +
                      " bytes long; thumbnails are made of faxes up to " + std::to_string(kThumbnailMaxInput >> 20) +
                      " MiB");
    refuseOutputOverInput(source, args[1]);
    limitThumbnailResources(shown);
    kfx::exporting::GreyImage image;
    std::vector<std::uint8_t> png;
    try {
        if (const int e = kfx::exporting::thumbnailOfFirstPage(in.c_str(), *size, image)) {
            const std::string problem = inputProblem(in, e);
            throw Failure(shown + ": " + (problem.empty() ? ErrorMsg(e) : problem));
        }
        png = kfx::exporting::encodeGreyPng(image.pixels, image.width, image.height);
    } catch (const std::bad_alloc&) {
        throw Failure(shown + ": " + ErrorMsg(ecOutOfMemory));
    }
    if (const int w = kfx::platform::writeWholeFile(args[1].c_str(), png.data(), png.size(), {in.c_str()}))
        throw Failure(w == kfx::platform::kErrOutputIsInput
                          ? sameFileText(shown, args[1])
                          : args[1] + ": " + ErrorMsg(-w));
    return 0;
}

} // namespace kfx::cli
