/*
 * Moves bytes between streams and spool files, so that commands can read any input as a file they
 * can seek in and write an output only once it is complete. openInput either passes a regular file
 * on by name or copies a one-pass source into a Spool, stopping early for a non-fax or an
 * over-long stream. sendSpool copies a finished spool to standard output or a named stream, and
 * deliverSpool hands it to platform::OutputFile. The helpers pass failures on as classic error
 * numbers, and the public functions raise them as Failure or the writers' exceptions.
 */
#include "cli/standard_streams.h"

#include "cli/conversion.h"
#include "engine/fax_records.h"
#include "errors/exceptions.h"
#include "platform/file_io.h"
#include "platform/temp_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kfx::cli {

namespace {

// read(2), tried again when a signal interrupts it.
ssize_t readRetrying(int fd, char* buf, std::size_t n)
{
    // Only EINTR is retried; other errors and end of file are returned unchanged.
    ssize_t r;
    do {
        r = ::read(fd, buf, n);
    } while (r < 0 && errno == EINTR);
    return r;
}

// Writes all `n` bytes to `to`; 0 or a classic error number.
int writeAll(int to, const char* data, std::size_t n)
{
    for (std::size_t done = 0; done < n;) {
        const ssize_t w = ::write(to, data + done, n - done);
        if (w < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as a full disk, since retrying it would make no progress.
        if (w <= 0)
            return w < 0 ? platform::classicError(errno) : platform::kErrDiskFull;
        done += static_cast<std::size_t>(w);
    }
    return 0;
}

// Copies everything readable from `from` to `to`; 0 or a classic error
// number, with `readFailed` telling which side failed.
int copyAll(int from, int to, bool& readFailed)
{
    std::vector<char> buf(1 << 16);
    for (;;) {
        const ssize_t r = readRetrying(from, buf.data(), buf.size());
        // readFailed is set on both failure paths, so the caller can name the right file in its
        // message.
        if (r < 0) {
            readFailed = true;
            return platform::classicError(errno);
        }
        if (r == 0)
            return 0;
        if (const int e = writeAll(to, buf.data(), static_cast<std::size_t>(r))) {
            readFailed = false;
            return e;
        }
    }
}

// Raises the failure of a file operation that returned the classic error
// number `e`, as the writers raise theirs.
[[noreturn]] void raiseFileError(int e)
{
    // The same-file and existing-output refusals get their own codes; every other number is raised
    // as EInOutError with its message.
    if (e == platform::kErrOutputIsInput)
        throw EDuzException(ecOutputIsInput);
    if (e == platform::kErrOutputExists)
        throw EDuzException(ecOutputExists);
    throw EInOutError(ErrorMsg(-e), e);
}

} // namespace

Spool::Spool(const std::string& suffix)
{
    const char* tmp = std::getenv("TMPDIR");
    // mkstemps replaces the XXXXXX that comes before the suffix, and the suffix length tells it
    // where they end. An empty TMPDIR counts as unset.
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/kestrixfax-XXXXXX" + suffix;
    // Made and listed with the signals held, so that none finds it unlisted.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    fd_ = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    // errno is saved before pthread_sigmask runs, so the message reports the failure of mkstemps.
    const int err = errno;
    if (fd_ >= 0)
        ticket_ = platform::rememberTempFile(name.c_str());
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // The mask is restored before throwing, so a failure leaves the thread's signals as they were.
    if (fd_ < 0)
        throw Failure(name + ": cannot make a temporary file: " + ErrorMsg(-platform::classicError(err)));
    path_ = name;
}

Spool::~Spool()
{
    if (fd_ >= 0)
        ::close(fd_);
    ::unlink(path_.c_str());
    platform::forgetTempFile(ticket_);
}

bool isStreamedOutput(const std::string& name)
{
    if (name == "-")
        return true;
    struct stat st {};
    // A name that cannot be stat'ed is not streamed: it is a new file to be created.
    return ::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

InputSource openInput(const std::string& arg, std::uint64_t limit)
{
    InputSource in;
    struct stat st {};
    const bool fromStdin = arg == "-";
    // For "-" the descriptor itself is examined, so standard input redirected from a file records
    // that file's device and inode.
    const int got = fromStdin ? ::fstat(STDIN_FILENO, &st) : ::stat(arg.c_str(), &st);
    in.shown = fromStdin ? std::string("standard input") : arg;
    if (got == 0 && S_ISREG(st.st_mode)) {
        in.regular = true;
        in.device = st.st_dev;
        in.inode = st.st_ino;
    }
    // A regular file is sought in; a missing one fails later, naming it.
    if (!fromStdin && (got != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        in.path = arg;
        return in;
    }
    // Only "-" and existing names that are neither regular files nor folders get this far.
    in.spool = std::make_unique<Spool>(".apf");
    int from = STDIN_FILENO;
    if (!fromStdin) {
        from = ::open(arg.c_str(), O_RDONLY | O_CLOEXEC);
        if (from < 0)
            throw Failure(arg + ": " + ErrorMsg(-platform::classicOpenError(errno, arg.c_str())));
    }
    // Copied as far as it is a fax: a stream that does not start as one
    // (/dev/zero) is read no further than that, and one longer than
    // `limit` no further than the limit.
    std::vector<char> buf(1 << 16);
    // `start` gathers the first bytes up to the signature's length, across reads of any size.
    TSigArray start{};
    std::uint64_t total = 0;
    int e = 0;
    bool readFailed = false;
    for (;;) {
        const ssize_t n = readRetrying(from, buf.data(), buf.size());
        if (n <= 0) {
            readFailed = n < 0;
            e = n < 0 ? platform::classicError(errno) : 0;
            break;
        }
        // Only bytes that still fall inside `start` are copied, so a signature split across two
        // reads is still assembled.
        for (ssize_t i = 0; i < n && total + static_cast<std::uint64_t>(i) < start.size(); ++i)
            start[total + static_cast<std::uint64_t>(i)] = buf[i];
        if ((e = writeAll(in.spool->fd(), buf.data(), static_cast<std::size_t>(n))) != 0)
            break;
        total += static_cast<std::uint64_t>(n);
        const std::size_t known = static_cast<std::size_t>(std::min<std::uint64_t>(total, start.size()));
        // Only what has arrived is compared: after 3 bytes, just those 3 must match. The
        // mismatching chunk is already in the spool, so the reader still sees the wrong signature.
        if (!std::equal(start.begin(), start.begin() + known, DefAPFSig.begin()))
            break; // not a fax: what is read tells so
        // Example: with a limit of 32 MiB, reading stops after the first 64 KiB chunk that takes
        // the total past it, so the spool holds at most the limit plus one chunk.
        if (limit != 0 && total > limit) {
            in.truncated = true;
            break;
        }
    }
    if (!fromStdin)
        ::close(from);
    if (e != 0)
        throw Failure((readFailed ? in.shown : in.spool->path()) + ": " + ErrorMsg(-e));
    in.path = in.spool->path();
    return in;
}

void refuseOutputOverInput(const InputSource& in, const std::string& output)
{
    // Only a regular input recorded a device and inode, so nothing else can be compared.
    if (!in.regular)
        return;
    struct stat st {};
    const int got = output == "-" ? ::fstat(STDOUT_FILENO, &st) : ::stat(output.c_str(), &st);
    if (got == 0 && S_ISREG(st.st_mode) && st.st_dev == in.device && st.st_ino == in.inode)
        throw Failure(sameFileText(in.shown, output == "-" ? std::string("standard output") : output));
}

void sendSpool(const Spool& spool, const std::string& output)
{
    // Opened again by path, so the copy starts at offset 0 whatever the spool descriptor's
    // position is.
    const int from = ::open(spool.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        throw Failure(spool.path() + ": " + ErrorMsg(-platform::classicError(errno)));
    int to = STDOUT_FILENO;
    if (output != "-") {
        // An existing device or pipe is opened for writing as it is; a regular file given here is
        // truncated.
        to = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (to < 0) {
            const int err = errno;
            ::close(from);
            throw Failure(output + ": " + ErrorMsg(-platform::classicError(err)));
        }
    }
    bool readFailed = false;
    int e = copyAll(from, to, readFailed);
    ::close(from);
    // Standard output is left open. A failed close is reported only when the copy itself
    // succeeded, so the first error wins.
    if (to != STDOUT_FILENO && ::close(to) < 0 && e == 0)
        e = platform::classicError(errno);
    if (e != 0)
        throw Failure((readFailed ? spool.path() : output == "-" ? std::string("standard output") : output) +
                      ": " + ErrorMsg(-e));
}

void deliverSpool(const Spool& spool, const std::string& target, const std::string& in, bool noClobber)
{
    platform::OutputFile file;
    // The output is created before the spool is opened, so the same-file and no-clobber refusals
    // come first.
    if (const int e = file.create(target.c_str(), {in.c_str(), noClobber}))
        raiseFileError(e);
    const int from = ::open(spool.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        throw Failure(spool.path() + ": " + ErrorMsg(-platform::classicError(errno)));
    std::vector<char> buf(1 << 16);
    for (;;) {
        const ssize_t n = readRetrying(from, buf.data(), buf.size());
        if (n < 0) {
            const int err = errno;
            ::close(from);
            throw Failure(spool.path() + ": " + ErrorMsg(-platform::classicError(err)));
        }
        if (n == 0)
            break;
        if (const int e = file.write(buf.data(), static_cast<std::size_t>(n))) {
            ::close(from);
            raiseFileError(e);
        }
    }
    ::close(from);
    // The delivery counts as complete only once close succeeds; its error is raised like a write
    // error.
    if (const int e = file.close())
        raiseFileError(e);
}

} // namespace kfx::cli
