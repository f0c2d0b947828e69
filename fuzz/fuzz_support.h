// Helpers of the fuzz targets: input bytes as a file the engine can open.
#pragma once

#include "engine/unpacker.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kfx::fuzz {

// An in-memory file holding the bytes, reachable by a path.
class MemFile {
public:
    MemFile(const std::uint8_t* data, std::size_t size)
    {
        fd_ = ::memfd_create("kfxfuzz", 0);
        std::size_t done = 0;
        while (fd_ >= 0 && done < size) {
            const ssize_t w = ::write(fd_, data + done, size - done);
            if (w <= 0)
                break;
            done += static_cast<std::size_t>(w);
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;
    const char* path() const { return path_.c_str(); }

private:
    int fd_ = -1;
    std::string path_;
};

// A folder on tmpfs for outputs, one per process.
inline const std::string& outputDir()
{
    static const std::string dir = [] {
        std::string d = "/dev/shm/kfxfuzz-" + std::to_string(::getpid());
        ::mkdir(d.c_str(), 0700);
        return d;
    }();
    return dir;
}

// What a writer must leave: on success a file that starts with one of
// `magics`, on failure no file at all. The file is removed for the next
// input.
inline void checkOutput(int result, const std::string& out, std::initializer_list<const char*> magics)
{
    std::ifstream in(out, std::ios::binary);
    const bool exists = in.good();
    if (result != 0) {
        if (exists)
            std::abort(); // a failed conversion left its file
        return;
    }
    if (!exists)
        std::abort(); // a conversion that succeeded wrote nothing
    char head[8] = {};
    in.read(head, sizeof head);
    bool known = false;
    for (const char* magic : magics)
        known = known || std::memcmp(head, magic, std::strlen(magic)) == 0;
    if (!known)
        std::abort();
    ::unlink(out.c_str());
}

// A whole-file writer fed from a fuzzed fax: the input is the fax file
// whole, so that a fax is its own seed; its last two bytes also choose the
// whitespace compression. A failure must leave no file, a success a file
// that starts with one of `magics`, and the page store released either way.
inline int fuzzWholeFileWriter(const std::uint8_t* data, std::size_t size,
                               int (*writer)(TUnpackFax&, const char*, const char*), const char* outName,
                               std::initializer_list<const char*> magics)
{
    if (size < 2)
        return 0;
    MemFile file(data, size);
    std::unique_ptr<TUnpackFax> u;
    upInitFaxUnpacker(u, nullptr, nullptr);
    upOptionsOff(*u, ufYield);
    upSetWhitespaceCompression(*u, data[size - 2] % 32, data[size - 1] % 32);
    const std::string out = outputDir() + "/" + outName;
    checkOutput(writer(*u, file.path(), out.c_str()), out, magics);
    if (u->StoreBits() != nullptr)
        std::abort(); // the store was not released
    return 0;
}

} // namespace kfx::fuzz
