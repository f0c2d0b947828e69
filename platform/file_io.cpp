#include "platform/file_io.h"

#include "platform/output_set.h"
#include "platform/temp_files.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <cstdint>
#include <span>
#include <string>
#include <fcntl.h>
#include <time.h>
#include <sys/file.h>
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

int classicOpenError(int err, const char* path)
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

namespace {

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

// Reads up to n bytes, from the file position or (pos >= 0) from `pos`,
// until n or the end of the file; got receives the count. 0 or a classic
// error number.
int readFully(int fd, void* buf, std::size_t n, std::int64_t pos, std::size_t& got)
{
    got = 0;
    auto* out = static_cast<unsigned char*>(buf);
    while (got < n) {
        const ssize_t r = pos < 0 ? ::read(fd, out + got, n - got)
                                  : ::pread(fd, out + got, n - got, static_cast<off_t>(pos + static_cast<std::int64_t>(got)));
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
    return fd_ < 0 ? classicOpenError(errno, path) : 0;
}

int InputFile::fillFromFile(void* buf, std::size_t n, std::size_t& got)
{
    return readFully(fd_, buf, n, -1, got);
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

int InputFile::readAt(std::int64_t pos, void* buf, std::size_t n, std::size_t& got)
{
    got = 0;
    if (fd_ < 0)
        return kErrNotOpen;
    if (pos < 0)
        return kErrSeek;
    return readFully(fd_, buf, n, pos, got);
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

// Syncs a file on a thread of its own while the file is written: a sync
// takes time in proportion to what is new since the last one (in a virtual
// machine the host flushes it too, 40 ms of a 60 MB fax TIFF), and made here
// beside the work that makes the rest, it leaves the sync at close the last
// stretch alone. Only a help: without a thread, close syncs it all.
class BackgroundSync {
public:
    explicit BackgroundSync(int fd) : fd_(fd)
    {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
        }
    }
    // More of the file was written: synced once the sync under way ends.
    void poke()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            wanted_ = true;
        }
        wake_.notify_one();
    }
    // Waits for the sync under way, if any; the descriptor may then go.
    ~BackgroundSync()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable())
            thread_.join();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return wanted_ || stop_; });
            if (stop_)
                return;
            wanted_ = false;
            lock.unlock();
            ::fdatasync(fd_);
            lock.lock();
        }
    }

    const int fd_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool wanted_ = false;
    bool stop_ = false;
    std::thread thread_;
};

OutputFile::OutputFile() = default;

OutputFile::~OutputFile()
{
    discard();
}

// Unlikely to be anyone else's: pid, a counter and the clock.
std::string temporaryNameFor(const std::string& dir, const std::string& base, unsigned attempt)
{
    static std::atomic<std::uint64_t> counter{0};
    struct timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    std::uint64_t x = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                      (counter++ + attempt) * 0xBF58476D1CE4E5B9ull ^
                      static_cast<std::uint64_t>(ts.tv_nsec) * 0x94D049BB133111EBull;
    static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    char tag[7];
    for (char& c : std::span(tag, 6)) {
        c = kDigits[x % 36];
        x /= 36;
    }
    tag[6] = '\0';
    // Room for the additions within a name's 255 bytes.
    return dir + "/." + base.substr(0, 200) + ".kfx-" + tag + ".tmp";
}

bool isTemporaryName(const std::string& name)
{
    constexpr std::size_t kTail = 15; // ".kfx-" XXXXXX ".tmp"
    if (name.size() < kTail + 2 || name[0] != '.' || name.compare(name.size() - kTail, 5, ".kfx-") != 0 ||
        name.compare(name.size() - 4, 4, ".tmp") != 0)
        return false;
    for (std::size_t i = name.size() - 10; i < name.size() - 4; ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i])) && !std::islower(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

int OutputFile::create(const char* path, const OutputRules& rules)
{
    discard();
    at_ = writtenBack_ = 0;
    if (path == nullptr || *path == '\0')
        return kErrFileNotFound;
    if (rules.set) {
        if (const int e = rules.set->openMember(path, fd_, member_))
            return e;
        set_ = rules.set;
        target_ = path;
        temp_ = rules.set->tempOf(member_);
        return 0;
    }
    target_ = path;
    // A symbolic link stays: the file it names is the target.
    struct stat st {};
    if (::lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path, nullptr)) {
            target_ = real;
            std::free(real);
        }
    }
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return kErrAccessDenied;
    if (rules.protect && sameFile(rules.protect, target_.c_str()))
        return kErrOutputIsInput;
    if (exists && rules.noReplace)
        return kErrOutputExists;
    // A file the user may not write stays, as it would for a rewrite in place.
    if (exists && ::access(target_.c_str(), W_OK) != 0)
        return classicError(errno);
    noReplace_ = rules.noReplace;
    if (exists && !S_ISREG(st.st_mode)) {
        fd_ = openRetrying(target_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0)
            return classicError(errno);
        direct_ = true;
        temp_ = target_;
        return 0;
    }
    const std::size_t slash = target_.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "" : target_.substr(0, slash);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    removeStaleTemporaries(dir);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temp_ = temporaryNameFor(dir, base, attempt);
        // Listed before it exists, so that no signal finds it made and unlisted.
        if (!beginMakingTempFile()) {
            temp_.clear();
            return kErrGeneralFailure; // the process is ending
        }
        ticket_ = rememberTempFile(temp_.c_str());
        fd_ = openRetrying(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const int err = errno;
        endMakingTempFile();
        if (fd_ >= 0)
            break;
        forgetTempFile(ticket_);
        ticket_ = -1;
        if (err != EEXIST) {
            temp_.clear();
            return classicOpenError(err, path);
        }
    }
    if (fd_ < 0) {
        temp_.clear();
        return kErrAccessDenied;
    }
    // Held while it is written: a file no one holds was left by a process
    // that is gone.
    ::flock(fd_, LOCK_EX | LOCK_NB);
    if (exists)
        ::fchmod(fd_, st.st_mode & 07777);
    return 0;
}

int OutputFile::write(const void* data, std::size_t n)
{
    if (fd_ < 0)
        return kErrNotOpen;
    if (const int e = writeAll(fd_, data, n))
        return e;
    // Writeback of each stretch written starts at once, beside the work
    // that makes the next: the sync at close then waits for little more
    // than the last stretch, not the whole file (70 ms of a 60 MB fax
    // TIFF). Only a hint: a file that cannot take it is synced as before.
    at_ += static_cast<std::int64_t>(n);
    if (at_ - writtenBack_ >= kWritebackStretch) {
        ::sync_file_range(fd_, writtenBack_, at_ - writtenBack_, SYNC_FILE_RANGE_WRITE);
        writtenBack_ = at_;
        // A long file is synced as it goes as well (BackgroundSync).
        if (!syncer_)
            syncer_ = std::make_unique<BackgroundSync>(fd_);
        syncer_->poke();
    }
    return 0;
}

int OutputFile::seek(std::int64_t pos)
{
    if (fd_ < 0)
        return kErrNotOpen;
    if (pos < 0)
        return kErrSeek;
    if (::lseek(fd_, static_cast<off_t>(pos), SEEK_SET) < 0)
        return classicError(errno);
    // Bytes rewritten before the stretch started go back with the next one.
    at_ = pos;
    writtenBack_ = std::min(writtenBack_, pos);
    return 0;
}

std::int64_t OutputFile::position() const
{
    return fd_ < 0 ? -1 : static_cast<std::int64_t>(::lseek(fd_, 0, SEEK_CUR));
}

int OutputFile::close()
{
    if (fd_ < 0)
        return 0;
    syncer_.reset();
    if (set_) {
        // Synced and named with the whole set, at its commit.
        const int err = closeAfter(fd_, 0);
        fd_ = -1;
        set_->memberClosed(member_, err == 0);
        forget();
        return err;
    }
    int err = 0;
    // On disk before it takes the target's name: a crash then leaves the old
    // file or the new one, never a new name on missing data. Devices and
    // pipes may not sync.
    if (::fsync(fd_) < 0 && errno != EINVAL && errno != EROFS && errno != EINTR)
        err = classicError(errno);
    err = closeAfter(fd_, err);
    fd_ = -1;
    if (direct_) {
        forget();
        return err;
    }
    if (err == 0) {
        int r = -1;
        if (noReplace_) {
            r = ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
            if (r < 0 && (errno == EINVAL || errno == ENOSYS)) {
                // A file system without it: a hard link also refuses an
                // existing name.
                r = ::link(temp_.c_str(), target_.c_str());
            }
        } else {
            r = ::rename(temp_.c_str(), target_.c_str());
        }
        if (r < 0)
            err = errno == EEXIST ? kErrOutputExists : classicError(errno);
    }
    if (err != 0 || noReplace_)
        ::unlink(temp_.c_str()); // after a link, the temporary name is left over
    forget();
    return err;
}

void OutputFile::discard()
{
    syncer_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        if (set_)
            set_->memberClosed(member_, false);
        else if (!direct_)
            ::unlink(temp_.c_str());
    }
    forget();
}

void OutputFile::forget()
{
    set_ = nullptr;
    member_ = 0;
    forgetTempFile(ticket_);
    ticket_ = -1;
    direct_ = false;
    noReplace_ = false;
    temp_.clear();
    target_.clear();
}

bool sameFile(const char* a, const char* b)
{
    struct stat sa {}, sb {};
    return a && b && *a && *b && ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int appendToFile(const char* path, const void* data, std::size_t size)
{
    if (path == nullptr || *path == '\0')
        return kErrFileNotFound;
    const int fd = openRetrying(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return classicOpenError(errno, path);
    return closeAfter(fd, writeAll(fd, data, size));
}

int deleteFile(const char* path)
{
    if (path == nullptr || *path == '\0')
        return kErrFileNotFound;
    return ::unlink(path) < 0 ? classicOpenError(errno, path) : 0;
}

bool fileExists(const char* path)
{
    struct stat st {};
    return path != nullptr && *path != '\0' && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

int writeWholeFile(const char* path, const void* data, std::size_t size, const OutputRules& rules)
{
    OutputFile f;
    if (const int e = f.create(path, rules))
        return e;
    if (const int e = f.write(data, size)) {
        f.discard();
        return e;
    }
    return f.close();
}

} // namespace kfx::platform
