// Helpers of the fuzz targets: input bytes as a file the engine can open.
#pragma once

#include <cstddef>
#include <cstdint>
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

} // namespace kfx::fuzz
