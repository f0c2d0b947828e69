#include "cli/standard_streams.h"

#include "cli/conversion.h"
#include "errors/exceptions.h"
#include "platform/file_io.h"
#include "platform/temp_files.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kfx::cli {

namespace {

// Copies everything readable from `from` to `to`; 0 or a classic error
// number, with `readFailed` telling which side failed.
int copyAll(int from, int to, bool& readFailed)
{
    std::vector<char> buf(1 << 16);
    for (;;) {
        const ssize_t r = ::read(from, buf.data(), buf.size());
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            readFailed = true;
            return platform::classicError(errno);
        }
        if (r == 0)
            return 0;
        for (ssize_t done = 0; done < r;) {
            const ssize_t w = ::write(to, buf.data() + done, static_cast<std::size_t>(r - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                readFailed = false;
                return w < 0 ? platform::classicError(errno) : platform::kErrDiskFull;
            }
            done += w;
        }
    }
}

// Raises the failure of a file operation that returned the classic error
// number `e`, as the writers raise theirs.
[[noreturn]] void raiseFileError(int e)
{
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
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/kestrixfax-XXXXXX" + suffix;
    // Made and listed with the signals held, so that none finds it unlisted.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    fd_ = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    const int err = errno;
    if (fd_ >= 0)
        ticket_ = platform::rememberTempFile(name.c_str());
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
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

std::unique_ptr<Spool> spoolStandardInput()
{
    auto spool = std::make_unique<Spool>(".apf");
    bool readFailed = false;
    if (const int e = copyAll(STDIN_FILENO, spool->fd(), readFailed))
        throw Failure(std::string(readFailed ? "standard input" : spool->path()) + ": " + ErrorMsg(-e));
    return spool;
}

bool isStreamedOutput(const std::string& name)
{
    if (name == "-" || name.rfind("/dev/", 0) == 0)
        return true;
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

void sendSpool(const Spool& spool, const std::string& output)
{
    const int from = ::open(spool.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        throw Failure(spool.path() + ": " + ErrorMsg(-platform::classicError(errno)));
    int to = STDOUT_FILENO;
    if (output != "-") {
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
    if (to != STDOUT_FILENO && ::close(to) < 0 && e == 0)
        e = platform::classicError(errno);
    if (e != 0)
        throw Failure((readFailed ? spool.path() : output == "-" ? std::string("standard output") : output) +
                      ": " + ErrorMsg(-e));
}

void deliverSpool(const Spool& spool, const std::string& target, const std::string& in, bool noClobber)
{
    platform::OutputFile file;
    if (const int e = file.create(target.c_str(), {in.c_str(), noClobber}))
        raiseFileError(e);
    const int from = ::open(spool.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        throw Failure(spool.path() + ": " + ErrorMsg(-platform::classicError(errno)));
    std::vector<char> buf(1 << 16);
    for (;;) {
        const ssize_t n = ::read(from, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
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
    if (const int e = file.close())
        raiseFileError(e);
}

} // namespace kfx::cli
