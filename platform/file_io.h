// Thin file wrappers for the engine. Every failure is reported as one of the
// classic file-system error numbers that the message table knows (2 missing
// file, 3 missing directory, 5 access denied, 100 read past the end, ...),
// as a positive number; callers negate it into an error code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace kfx::platform {

// Classic error numbers used by the file layer.
inline constexpr int kErrFileNotFound = 2;
inline constexpr int kErrPathNotFound = 3;
inline constexpr int kErrTooManyOpenFiles = 4;
inline constexpr int kErrAccessDenied = 5;
inline constexpr int kErrInvalidHandle = 6;
inline constexpr int kErrNoMemory = 8;
inline constexpr int kErrReadPastEnd = 100;
inline constexpr int kErrDiskFull = 101;
inline constexpr int kErrNotOpen = 103;
inline constexpr int kErrWriteProtected = 150;
inline constexpr int kErrSeek = 156;
inline constexpr int kErrGeneralFailure = 162;
// Refusals of an output file, numbered as their fax error codes.
inline constexpr int kErrOutputIsInput = 8104;
inline constexpr int kErrOutputExists = 8105;

// Maps an errno value onto a classic error number. Values that have no
// classic counterpart pass through unchanged unless they would be mistaken
// for a classic number with another meaning; those become 162.
int classicError(int err);
// The classic number of a failed open or create of `path`: ENOENT stands
// for a missing file and for a missing folder alike, and the two numbers
// (2, 3) tell them apart.
int classicOpenError(int err, const char* path);

// A file opened for reading only. Closed by the destructor on every way out.
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // 0 or a classic error number. A null or empty path gives 2.
    int open(const char* path);
    bool isOpen() const { return fd_ >= 0; }

    // Reads up to n bytes; got receives the count (0 at the end of the file).
    // Small reads are served from a read-ahead buffer.
    int read(void* buf, std::size_t n, std::size_t& got);
    // Reads exactly n bytes; a file that ends first gives 100. Reads that
    // the read-ahead buffer holds are a copy, here.
    int readExact(void* buf, std::size_t n)
    {
        if (n != 0 && n <= aheadLen_ - aheadPos_) {
            std::memcpy(buf, ahead_.get() + aheadPos_, n);
            aheadPos_ += n;
            return 0;
        }
        return readExactSlow(buf, n);
    }
    // The next n bytes where the read-ahead buffer holds them all, without
    // a copy: the read position moves past them, and they stay valid until
    // the next call on the file. Null, with nothing moved, when the buffer
    // holds fewer (read() them instead).
    const unsigned char* readInPlace(std::size_t n)
    {
        if (n == 0 || n > aheadLen_ - aheadPos_)
            return nullptr;
        const unsigned char* p = ahead_.get() + aheadPos_;
        aheadPos_ += n;
        return p;
    }
    // Moves to an absolute position; a negative position gives 156.
    int seek(std::int64_t pos);
    // Reads up to n bytes at `pos` without moving the read position or the
    // read-ahead buffer; got receives the count (short only at the end of
    // the file). For hops along a chain of headers.
    int readAt(std::int64_t pos, void* buf, std::size_t n, std::size_t& got);
    // Size and modification time, to tell whether a file is still the one
    // read before; zeros when unknown.
    std::pair<std::int64_t, std::int64_t> identity() const;
    // 0 or a classic error number; closing a closed file is a no-op.
    int close();

private:
    int fillFromFile(void* buf, std::size_t n, std::size_t& got);
    int readExactSlow(void* buf, std::size_t n);

    int fd_ = -1;
    static constexpr std::size_t kAheadSize = 64 * 1024;
    static constexpr std::size_t kAfterSeekSize = 4096;
    std::unique_ptr<unsigned char[]> ahead_;
    std::int64_t aheadStart_ = 0; // file offset of ahead_[0]
    std::size_t aheadPos_ = 0;
    std::size_t aheadLen_ = 0;
    bool justSought_ = true;      // the next fill is small: a header, likely
};

class OutputSet;
class BackgroundSync;

// What an output file must not do.
struct OutputRules {
    // A file the output must not replace, however it is named (the input):
    // the same path, a symbolic or a hard link to it. create refuses it with
    // kErrOutputIsInput.
    const char* protect = nullptr;
    // An existing file is kept: create, or a commit that finds one made
    // meanwhile, fails with kErrOutputExists.
    bool noReplace = false;
    // The set the file belongs to (output_set.h): it is written into the
    // set's private folder, and takes its name when the whole set commits.
    // The set's own rules apply.
    OutputSet* set = nullptr;
};

// A file being written to take the place of `path`. The bytes go to a
// temporary file in the target's folder, named ".NAME.kfx-XXXXXX.tmp" and
// locked while it is written (so that removeStaleTemporaries can tell one
// a killed process left from one being written), which
// close() syncs and renames over the target once complete; discard(), a
// failed close() and the destructor remove it, and an existing target stays
// as it was. The temporary file is listed for removal on a signal
// (temp_files.h). A symbolic link as target is followed: the file it names
// is replaced and the link stays. A target that exists and is not a regular
// file (a device, a pipe) is written directly. A file replaced keeps its
// permissions; a new one gets 0666 less the umask.
class OutputFile {
public:
    OutputFile();
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    int create(const char* path, const OutputRules& rules = {});
    bool isOpen() const { return fd_ >= 0; }
    // Writes all n bytes; a write that stores fewer gives 101.
    int write(const void* data, std::size_t n);
    int seek(std::int64_t pos);
    std::int64_t position() const;
    // Completes the file: synced, closed and renamed over the target. On
    // failure the temporary file is removed. Closing a closed file is a no-op.
    int close();
    // Drops what was written, leaving the target as it was.
    void discard();
    // Where the bytes go until close(): the temporary file, or the target
    // itself when it is written directly.
    const std::string& writtenPath() const { return temp_; }

private:
    void forget();

    OutputSet* set_ = nullptr; // the set the file belongs to, if any
    std::size_t member_ = 0;
    int fd_ = -1;
    // The write position, and how far writeback has been started.
    static constexpr std::int64_t kWritebackStretch = std::int64_t{4} << 20;
    std::int64_t at_ = 0;
    std::int64_t writtenBack_ = 0;
    // Syncs the file while it is written, once it is long (see write()).
    std::unique_ptr<BackgroundSync> syncer_;
    bool direct_ = false;
    bool noReplace_ = false;
    int ticket_ = -1;
    std::string temp_;
    std::string target_;
};

// A name for a temporary file or folder of `base` in `dir`, of our own
// naming: "DIR/.BASE.kfx-XXXXXX.tmp" (BASE cut to fit a name's 255 bytes),
// XXXXXX differing with `attempt`.
std::string temporaryNameFor(const std::string& dir, const std::string& base, unsigned attempt);
// True for a name made by temporaryNameFor (the last part of a path).
bool isTemporaryName(const std::string& name);

// True when both paths name one existing file (device and inode), whatever
// the spelling: "./" forms, symbolic and hard links.
bool sameFile(const char* a, const char* b);

// Appends bytes to a file, creating it when missing. 0 or a classic error
// number.
int appendToFile(const char* path, const void* data, std::size_t size);

bool fileExists(const char* path);
// 0 or a classic error number.
int deleteFile(const char* path);

// Writes a whole file through an OutputFile, so a failure leaves no
// half-written file behind and an existing one as it was. 0 or a classic
// error number.
int writeWholeFile(const char* path, const void* data, std::size_t size,
                   const OutputRules& rules = {});

} // namespace kfx::platform
