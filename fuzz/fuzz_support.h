// Helpers of the fuzz targets: input bytes as a file the engine can open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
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

} // namespace kfx::fuzz
