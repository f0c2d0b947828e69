#include "platform/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kfx::platform {

int classicError(int err)
{
    switch (err) {
    case 0: return 0;
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kErrPathNotFound;
    case EMFILE:
    case ENFILE: return kErrTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY: return kErrAccessDenied;
    case EBADF: return kErrInvalidHandle;
    case ENOMEM: return kErrNoMemory;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kErrDiskFull;
    case EROFS: return kErrWriteProtected;
    case ESPIPE: return kErrSeek;
    case EIO: return kErrGeneralFailure;
    default: break;
    }
    // Numbers the classic table uses for other meanings must not leak through.
    const bool clashes = err == 15 || err == 18 || (err >= 100 && err <= 105) ||
                         (err >= 150 && err <= 162) || err <= 8;
    return clashes ? kErrGeneralFailure : err;
}

namespace {

// ENOENT stands for a missing file and for a missing directory alike; the
// classic numbers tell them apart.
int missingOrOther(int err, const char* path)
{
    if (err != ENOENT)
        return classicError(err);
    std::string dir(path);
    const std::size_t slash = dir.find_last_of('/');
    if (slash == std::string::npos)
        return kErrFileNotFound;
    dir.resize(slash == 0 ? 1 : slash);
    struct stat st {};
    return (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? kErrFileNotFound
                                                                  : kErrPathNotFound;
}

// open(2), tried again when a signal interrupts it.
int openRetrying(const char* path, int flags, mode_t mode = 0)
{
    int fd = -1;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Writes all n bytes; 0 or a classic error number (101 when nothing more
// can be stored).
int writeAll(int fd, const void* data, std::size_t n)
{
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, p + done, n - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return classicError(errno);
        }
        if (w == 0)
            return kErrDiskFull;
        done += static_cast<std::size_t>(w);
    }
    return 0;
}

// Closes a descriptor; the first error of the write before it wins.
int closeAfter(int fd, int err)
{
    if (::close(fd) < 0 && err == 0 && errno != EINTR)
        return classicError(errno);
    return err;
}

} // namespace

InputFile::~InputFile()
{
    close();
}

int InputFile::open(const char* path)
{
    close();
    if (path == nullptr || *path == '\0')
        return kErrFileNotFound;
    fd_ = openRetrying(path, O_RDONLY | O_CLOEXEC);
    return fd_ < 0 ? missingOrOther(errno, path) : 0;
}

int InputFile::fillFromFile(void* buf, std::size_t n, std::size_t& got)
{
    got = 0;
    auto* out = static_cast<unsigned char*>(buf);
    while (got < n) {
        const ssize_t r = ::read(fd_, out + got, n - got);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return classicError(errno);
        }
        if (r == 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    return 0;
}

int InputFile::read(void* buf, std::size_t n, std::size_t& got)
{
    got = 0;
    if (fd_ < 0)
        return kErrNotOpen;
    auto* out = static_cast<unsigned char*>(buf);
    // First what is read ahead already.
    const std::size_t fromAhead = std::min(n, aheadLen_ - aheadPos_);
    if (fromAhead > 0) {
        std::memcpy(out, ahead_.get() + aheadPos_, fromAhead);
        aheadPos_ += fromAhead;
        got = fromAhead;
    }
    if (got == n)
        return 0;
    // Large reads go straight to the caller; small ones through the buffer.
    if (n - got >= kAheadSize) {
        std::size_t more = 0;
        const int e = fillFromFile(out + got, n - got, more);
        got += more;
        aheadStart_ += static_cast<std::int64_t>(aheadLen_ + more);
        aheadPos_ = aheadLen_ = 0;
        return e;
    }
    if (!ahead_)
        ahead_.reset(new unsigned char[kAheadSize]);
    aheadStart_ += static_cast<std::int64_t>(aheadLen_);
    aheadPos_ = aheadLen_ = 0;
    std::size_t filled = 0;
    const std::size_t want = justSought_ ? std::max(kAfterSeekSize, n - got) : kAheadSize;
    justSought_ = false;
    if (const int e = fillFromFile(ahead_.get(), want, filled))
        return e;
    aheadLen_ = filled;
    const std::size_t take = std::min(n - got, aheadLen_);
    std::memcpy(out + got, ahead_.get(), take);
    aheadPos_ = take;
    got += take;
    return 0;
}

int InputFile::readExactSlow(void* buf, std::size_t n)
{
    std::size_t got = 0;
    if (const int e = read(buf, n, got))
        return e;
    return got == n ? 0 : kErrReadPastEnd;
}

int InputFile::seek(std::int64_t pos)
{
    if (fd_ < 0)
        return kErrNotOpen;
    if (pos < 0)
        return kErrSeek;
    // Within what is read ahead: only the read position moves.
    if (pos >= aheadStart_ && pos <= aheadStart_ + static_cast<std::int64_t>(aheadLen_)) {
        aheadPos_ = static_cast<std::size_t>(pos - aheadStart_);
        return 0;
    }
    if (::lseek(fd_, static_cast<off_t>(pos), SEEK_SET) < 0)
        return classicError(errno);
    aheadStart_ = pos;
    aheadPos_ = aheadLen_ = 0;
    justSought_ = true;
    return 0;
}

std::pair<std::int64_t, std::int64_t> InputFile::identity() const
{
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return {0, 0};
    return {static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

int InputFile::close()
{
    aheadStart_ = 0;
    aheadPos_ = aheadLen_ = 0;
    justSought_ = true;
    if (fd_ < 0)
        return 0;
    const int r = ::close(fd_);
    fd_ = -1;
    // Linux releases the descriptor even when close reports EINTR.
    return (r < 0 && errno != EINTR) ? classicError(errno) : 0;
}

OutputFile::~OutputFile()
{
    close();
}

int OutputFile::create(const char* path)
{
    close();
    if (path == nullptr || *path == '\0')
        return kErrFileNotFound;
    fd_ = openRetrying(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd_ < 0 ? missingOrOther(errno, path) : 0;
}

int OutputFile::write(const void* data, std::size_t n)
{
    return fd_ < 0 ? kErrNotOpen : writeAll(fd_, data, n);
}

int OutputFile::seek(std::int64_t pos)
{
    if (fd_ < 0)
        return kErrNotOpen;
    if (pos < 0)
        return kErrSeek;
    return ::lseek(fd_, static_cast<off_t>(pos), SEEK_SET) < 0 ? classicError(errno) : 0;
}

std::int64_t OutputFile::position() const
{
    return fd_ < 0 ? -1 : static_cast<std::int64_t>(::lseek(fd_, 0, SEEK_CUR));
}

int OutputFile::close()
{
    if (fd_ < 0)
        return 0;
    const int r = ::close(fd_);
    fd_ = -1;
    return (r < 0 && errno != EINTR) ? classicError(errno) : 0;
}

int appendToFile(const char* path, const void* data, std::size_t size)
{
    if (path == nullptr || *path == '\0')
        return kErrFileNotFound;
    const int fd = openRetrying(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return missingOrOther(errno, path);
    return closeAfter(fd, writeAll(fd, data, size));
}

int deleteFile(const char* path)
{
    if (path == nullptr || *path == '\0')
        return kErrFileNotFound;
    return ::unlink(path) < 0 ? missingOrOther(errno, path) : 0;
}

bool fileExists(const char* path)
{
    struct stat st {};
    return path != nullptr && *path != '\0' && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

int writeWholeFile(const char* path, const void* data, std::size_t size)
{
    if (path == nullptr || *path == '\0')
        return kErrFileNotFound;
    std::string tmp = std::string(path) + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return missingOrOther(errno, path);
    int err = closeAfter(fd, writeAll(fd, data, size));
    if (err == 0) {
        // mkstemp makes the file private; give it the usual permissions.
        ::chmod(tmp.c_str(), 0644);
        if (::rename(tmp.c_str(), path) < 0)
            err = classicError(errno);
    }
    if (err != 0)
        ::unlink(tmp.c_str());
    return err;
}

} // namespace kfx::platform
