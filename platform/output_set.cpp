#include "platform/output_set.h"

#include "platform/temp_files.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kfx::platform {

namespace {

// A temporary file or folder no one holds is left over once it has not
// changed for this long; younger ones may be in the moment between being
// made and being locked.
constexpr auto kStaleAfter = std::chrono::seconds(2);

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// `from` in the folder `fromDir` (AT_FDCWD: a path) to `to`, which must
// not exist.
int renameNoReplace(int fromDir, const char* from, const char* to)
{
    if (::renameat2(fromDir, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without it: a hard link also refuses an existing name.
    if (::linkat(fromDir, from, AT_FDCWD, to, 0) < 0)
        return -1;
    ::unlinkat(fromDir, from, 0);
    return 0;
}

// The signals a commit holds off its own thread, so that a handler there
// cannot wait for the commit it interrupted.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &old_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t old_;
};

// Removes `name` in the folder `dir` when it is a temporary of ours that no
// one holds and that has not changed for a while: a folder with its files,
// or a file.
void removeIfStale(int dir, const char* name)
{
    const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat st {};
    const bool ours = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
    const auto changed = std::chrono::system_clock::time_point(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec));
    if (!ours || std::chrono::system_clock::now() - changed < kStaleAfter || ::flock(fd, LOCK_EX | LOCK_NB) < 0) {
        ::close(fd);
        return;
    }
    if (S_ISREG(st.st_mode)) {
        ::unlinkat(dir, name, 0);
    } else if (DIR* d = ::fdopendir(fd)) {
        // Its numbered files, then the folder. fdopendir owns fd now.
        std::vector<std::string> files;
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                files.emplace_back(e->d_name);
        for (const std::string& f : files)
            ::unlinkat(::dirfd(d), f.c_str(), 0);
        ::closedir(d);
        ::unlinkat(dir, name, AT_REMOVEDIR);
        return;
    }
    ::close(fd);
}

} // namespace

void removeStaleTemporaries(const std::string& folder)
{
    static std::mutex mutex;
    static std::set<std::string> seen;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!seen.insert(folder.empty() ? std::string(".") : folder).second)
            return;
    }
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d)
        return;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d))
        if (isTemporaryName(e->d_name))
            names.emplace_back(e->d_name);
    for (const std::string& name : names)
        removeIfStale(::dirfd(d), name.c_str());
    ::closedir(d);
}

OutputSet::~OutputSet()
{
    discard();
}

int OutputSet::begin(const std::vector<std::string>& targets, const std::vector<std::string>& replaced,
                     const OutputRules& rules)
{
    discard();
    if (targets.empty())
        return kErrFileNotFound;
    members_.clear();
    members_.reserve(targets.size());
    // The file to protect, once: a target is compared by device and inode.
    struct stat kept {};
    const bool protect = rules.protect && *rules.protect && ::stat(rules.protect, &kept) == 0;
    for (const std::string& path : targets) {
        if (path.empty())
            return kErrFileNotFound;
        Member m;
        m.target = path;
        struct stat st {};
        bool exists = ::lstat(path.c_str(), &st) == 0;
        // A symbolic link stays: the file it names is the target.
        if (exists && S_ISLNK(st.st_mode)) {
            if (char* real = ::realpath(path.c_str(), nullptr)) {
                m.target = real;
                std::free(real);
            }
            exists = ::stat(m.target.c_str(), &st) == 0;
        }
        if (exists && S_ISDIR(st.st_mode))
            return kErrAccessDenied;
        if (exists && protect && st.st_dev == kept.st_dev && st.st_ino == kept.st_ino)
            return kErrOutputIsInput;
        if (exists && rules.noReplace)
            return kErrOutputExists;
        // A device or pipe cannot be one of a set replaced as a whole.
        if (exists && (!S_ISREG(st.st_mode) || ::access(m.target.c_str(), W_OK) != 0))
            return exists && !S_ISREG(st.st_mode) ? kErrAccessDenied : classicError(errno);
        m.existed = exists;
        m.mode = exists ? st.st_mode & 07777 : 0;
        members_.push_back(std::move(m));
    }
    noReplace_ = rules.noReplace;
    replaced_ = replaced;
    targetDir_ = folderOf(members_.front().target);
    removeStaleTemporaries(targetDir_);
    const std::string base = baseOf(members_.front().target);
    for (unsigned attempt = 0; attempt < 100 && folderFd_ < 0; ++attempt) {
        const std::string name = temporaryNameFor(targetDir_, base, attempt);
        if (!beginMakingTempFile())
            return kErrGeneralFailure; // the process is ending
        ticket_ = rememberTempFolder(name.c_str());
        const int made = ::mkdir(name.c_str(), 0700);
        const int err = errno;
        endMakingTempFile();
        if (made < 0) {
            forgetTempFile(ticket_);
            ticket_ = -1;
            if (err == EEXIST)
                continue;
            members_.clear();
            return classicOpenError(err, name.c_str());
        }
        folder_ = name;
        // Held, and locked, while the set lives: a folder no one holds was
        // left by a process that is gone.
        folderFd_ = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd_ < 0) {
            const int e = classicError(errno);
            removeFolder(0);
            return e;
        }
        ::flock(folderFd_, LOCK_EX | LOCK_NB);
    }
    if (folderFd_ < 0) {
        members_.clear();
        return kErrAccessDenied;
    }
    return 0;
}

int OutputSet::openMember(const std::string& path, int& fd, std::size_t& index)
{
    if (folderFd_ < 0)
        return kErrNotOpen;
    const std::lock_guard lock(membersMutex_);
    // Members are opened in order, most often: look there first.
    std::size_t i = made_ < members_.size() && members_[made_].target == path ? made_ : members_.size();
    if (i == members_.size())
        for (i = 0; i < members_.size() && members_[i].target != path; ++i) {
        }
    if (i == members_.size()) {
        // Named as given or through its link.
        char* real = ::realpath(path.c_str(), nullptr);
        for (i = 0; real && i < members_.size() && members_[i].target != real; ++i) {
        }
        std::free(real);
        if (i == members_.size())
            return kErrFileNotFound; // not a member: a caller's mistake
    }
    Member& m = members_[i];
    if (!beginMakingTempFile())
        return kErrGeneralFailure;
    if (i + 1 > made_) {
        made_ = i + 1;
        setTempFolderCount(ticket_, static_cast<unsigned>(made_));
    }
    fd = ::openat(folderFd_, std::to_string(i + 1).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const int err = errno;
    endMakingTempFile();
    if (fd < 0)
        return classicError(err);
    if (m.existed)
        ::fchmod(fd, m.mode);
    m.written = false;
    index = i;
    return 0;
}

void OutputSet::memberClosed(std::size_t index, bool complete)
{
    const std::lock_guard lock(membersMutex_);
    if (index < members_.size())
        members_[index].written = complete;
}

int OutputSet::commit()
{
    if (folderFd_ < 0)
        return kErrNotOpen;
    for (const Member& m : members_)
        if (!m.written)
            return kErrGeneralFailure; // a member never completed
    // On disk before any takes its name: one sync for the whole set.
    if (::syncfs(folderFd_) < 0) {
        const int e = classicError(errno);
        discard();
        return e;
    }
    if (!beginCommittingOutputs()) {
        discard();
        return kErrGeneralFailure;
    }
    int err = 0;
    {
        const SignalsHeld held;
        // What was done, undone in reverse on a failure.
        enum class Step { Exchanged, Moved, SetAside };
        struct Done {
            Step step;
            std::string from, to;
        };
        std::vector<Done> done;
        done.reserve(members_.size() + replaced_.size());
        std::size_t aside = members_.size();
        auto setAside = [&](const std::string& path) {
            const std::string to = folder_ + "/" + std::to_string(++aside);
            setTempFolderCount(ticket_, static_cast<unsigned>(aside));
            if (::rename(path.c_str(), to.c_str()) < 0)
                return errno == ENOENT ? 0 : classicError(errno);
            done.push_back({Step::SetAside, path, to});
            return 0;
        };
        for (std::size_t i = 0; i < members_.size(); ++i) {
            const Member& m = members_[i];
            // The member by its number in the private folder: no walk of
            // the folder's path for each.
            const std::string number = std::to_string(i + 1);
            const std::string temp = tempOf(i);
            // A name that was free is taken only if it still is; one that
            // is there (or has come meanwhile) is exchanged.
            if (!m.existed) {
                if (renameNoReplace(folderFd_, number.c_str(), m.target.c_str()) == 0) {
                    done.push_back({Step::Moved, temp, m.target});
                    continue;
                }
                if (errno != EEXIST) {
                    err = classicError(errno);
                    break;
                }
            }
            if (noReplace_) {
                err = kErrOutputExists; // made meanwhile
                break;
            }
            if (::renameat2(folderFd_, number.c_str(), AT_FDCWD, m.target.c_str(), RENAME_EXCHANGE) == 0) {
                done.push_back({Step::Exchanged, temp, m.target});
                continue;
            }
            if (errno == ENOENT && renameNoReplace(folderFd_, number.c_str(), m.target.c_str()) == 0) {
                done.push_back({Step::Moved, temp, m.target}); // gone meanwhile
                continue;
            }
            if (errno != EINVAL && errno != ENOSYS) {
                err = classicError(errno);
                break;
            }
            // Without exchange: the old file aside first, then the new one.
            if ((err = setAside(m.target)) != 0)
                break;
            if (renameNoReplace(folderFd_, number.c_str(), m.target.c_str()) < 0) {
                err = classicError(errno);
                break;
            }
            done.push_back({Step::Moved, temp, m.target});
        }
        for (std::size_t i = 0; err == 0 && i < replaced_.size(); ++i)
            err = setAside(replaced_[i]);
        if (err == 0 && made_ < aside)
            made_ = aside;
        if (err != 0) {
            for (auto d = done.rbegin(); d != done.rend(); ++d) {
                if (d->step == Step::Exchanged)
                    ::renameat2(AT_FDCWD, d->from.c_str(), AT_FDCWD, d->to.c_str(), RENAME_EXCHANGE);
                else // moved into place or set aside: back where it was
                    ::rename(d->to.c_str(), d->from.c_str());
            }
            made_ = aside;
        } else {
            // Left in the private folder: the files replaced.
            left_.clear();
            for (const Done& d : done)
                if (d.step != Step::Moved)
                    left_.push_back(d.step == Step::Exchanged ? d.from : d.to);
            // The names on disk too.
            const int dir = ::open(targetDir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0) {
                ::fsync(dir);
                ::close(dir);
            }
        }
    }
    endCommittingOutputs();
    // What is left in the private folder: the files replaced, or after a
    // failure the new ones.
    if (err == 0) {
        for (const std::string& file : left_)
            ::unlink(file.c_str());
        made_ = 0;
    }
    removeFolder(made_);
    return err;
}

void OutputSet::discard()
{
    if (folderFd_ >= 0 || ticket_ >= 0)
        removeFolder(made_);
    members_.clear();
    replaced_.clear();
}

void OutputSet::removeFolder(std::size_t files)
{
    for (std::size_t i = 1; i <= files; ++i)
        ::unlink((folder_ + "/" + std::to_string(i)).c_str());
    if (!folder_.empty())
        ::rmdir(folder_.c_str());
    if (folderFd_ >= 0)
        ::close(folderFd_);
    folderFd_ = -1;
    forgetTempFile(ticket_);
    ticket_ = -1;
    folder_.clear();
    made_ = 0;
}

} // namespace kfx::platform
