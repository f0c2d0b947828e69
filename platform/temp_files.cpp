#include "platform/temp_files.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace kfx::platform {

namespace {

// A slot's word: generation << 2 | state. The handler copies a live slot's
// path and unlinks it only when the word is unchanged afterwards, so a path
// being written or replaced on another thread is never used torn.
constexpr std::uint32_t kFree = 0;
constexpr std::uint32_t kWriting = 1;
constexpr std::uint32_t kLive = 2;
constexpr std::uint32_t kStateMask = 3;

constexpr int kSlots = 256;
constexpr std::size_t kPathMax = 4096;

struct Slot {
    std::atomic<std::uint32_t> word{0};
    // A folder of numbered files: how many to remove before the folder;
    // kNotFolder for a file.
    std::atomic<std::uint32_t> members{0};
    char path[kPathMax]{};
};
constexpr std::uint32_t kNotFolder = 0xFFFFFFFF;

// Constant-initialised, so that the table lies in zeroed memory whose
// pages are touched only when a slot is used, not 1 MiB written at start.
constinit Slot gSlots[kSlots];
// Set by a signal that ends the process: no temporary file is listed, or
// made, after it. gMaking counts the threads between listing a file and
// having made it, which the handler waits for.
std::atomic<bool> gDying{false};
std::atomic<int> gMaking{0};
// Threads moving a set of outputs into place; the handler waits for them.
std::atomic<int> gCommitting{0};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "the signal handler reads the slots");

std::uint32_t nextWord(std::uint32_t word, std::uint32_t state)
{
    return ((word >> 2) + 1) << 2 | state;
}

void removeListed()
{
    char path[kPathMax];
    for (Slot& s : gSlots) {
        const std::uint32_t before = s.word.load(std::memory_order_acquire);
        if ((before & kStateMask) != kLive)
            continue;
        std::memcpy(path, s.path, kPathMax);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (s.word.load(std::memory_order_relaxed) != before)
            continue;
        path[kPathMax - 1] = '\0';
        const std::uint32_t members = s.members.load(std::memory_order_relaxed);
        if (members == kNotFolder) {
            ::unlink(path);
            continue;
        }
        // The numbered files, named without the allocator: unsafe here.
        const std::size_t len = std::strlen(path);
        if (len + 12 >= kPathMax)
            continue;
        path[len] = '/';
        for (std::uint32_t i = 1; i <= members; ++i) {
            char digits[11];
            int n = 0;
            for (std::uint32_t v = i; v != 0; v /= 10)
                digits[n++] = static_cast<char>('0' + v % 10);
            for (int k = 0; k < n; ++k)
                path[len + 1 + k] = digits[n - 1 - k];
            path[len + 1 + n] = '\0';
            ::unlink(path);
        }
        path[len] = '\0';
        ::rmdir(path);
    }
}

void onSignal(int sig)
{
    const int savedErrno = errno;
    gDying = true;
    // Files being made on other threads are listed by the time they exist:
    // wait for those (a little while at most: this thread may be one).
    for (int i = 0; i < 200 && gMaking.load() > 0; ++i) {
        const struct timespec ms {0, 1000000};
        ::nanosleep(&ms, nullptr);
    }
    // A set of outputs being moved into place is let finish (the thread
    // moving it holds the signals off itself): a minute at most.
    for (int i = 0; i < 60000 && gCommitting.load() > 0; ++i) {
        const struct timespec ms {0, 1000000};
        ::nanosleep(&ms, nullptr);
    }
    removeListed();
    errno = savedErrno;
    // The handler was installed with SA_RESETHAND: the signal, blocked while
    // the handler runs, now takes its default course.
    ::raise(sig);
}

} // namespace

bool beginMakingTempFile()
{
    ++gMaking;
    if (gDying) {
        --gMaking;
        return false;
    }
    return true;
}

void endMakingTempFile()
{
    --gMaking;
}

bool beginCommittingOutputs()
{
    ++gCommitting;
    if (gDying) {
        --gCommitting;
        return false;
    }
    return true;
}

void endCommittingOutputs()
{
    --gCommitting;
}

namespace {

int remember(const char* path, std::uint32_t members)
{
    const std::size_t n = path ? std::strlen(path) : 0;
    if (n == 0 || n >= kPathMax)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = gSlots[i];
        std::uint32_t word = s.word.load(std::memory_order_relaxed);
        if ((word & kStateMask) != kFree)
            continue;
        if (!s.word.compare_exchange_strong(word, nextWord(word, kWriting), std::memory_order_acq_rel))
            continue;
        std::memcpy(s.path, path, n + 1);
        s.members.store(members, std::memory_order_relaxed);
        s.word.store(nextWord(nextWord(word, kWriting), kLive), std::memory_order_release);
        return i;
    }
    return -1;
}

} // namespace

int rememberTempFile(const char* path)
{
    return remember(path, kNotFolder);
}

int rememberTempFolder(const char* path)
{
    return remember(path, 0);
}

void setTempFolderCount(int ticket, unsigned count)
{
    if (ticket >= 0 && ticket < kSlots)
        gSlots[ticket].members.store(count, std::memory_order_release);
}

void forgetTempFile(int ticket)
{
    if (ticket < 0 || ticket >= kSlots)
        return;
    Slot& s = gSlots[ticket];
    const std::uint32_t word = s.word.load(std::memory_order_relaxed);
    s.word.store(nextWord(word, kFree), std::memory_order_release);
}

int listedTempFiles()
{
    int n = 0;
    for (const Slot& s : gSlots)
        n += (s.word.load(std::memory_order_acquire) & kStateMask) == kLive;
    return n;
}

void removeTempFilesOnSignals()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
            struct sigaction old {};
            if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
                continue;
            struct sigaction sa {};
            sa.sa_handler = onSignal;
            sigemptyset(&sa.sa_mask);
            sa.sa_flags = SA_RESETHAND;
            ::sigaction(sig, &sa, nullptr);
        }
        ::signal(SIGXFSZ, SIG_IGN);
    });
}

} // namespace kfx::platform
