// Helpers of the engine tests: a temporary directory, hand-made APF files and
// a recording output-line callback.
#pragma once

#include "engine/unpacker.h"
#include "engine/mh_encoder.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>

namespace kfx::test {

using Bytes = std::vector<std::uint8_t>;

class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kfxtest.XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string path(const std::string& name) const { return (path_ / name).string(); }

    std::string write(const std::string& name, const Bytes& bytes) const
    {
        const std::string p = path(name);
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return p;
    }

private:
    std::filesystem::path path_;
};

// Page data with the flags to put in its page header.
struct RawPage {
    std::uint16_t flags;
    Bytes data;
    std::int32_t dataLength = -1; // -1: the true length
};

inline Bytes apfFile(const std::vector<RawPage>& pages, int pageCount = -1)
{
    TFaxHeaderRec header{};
    header.Signature = DefAPFSig;
    header.PageCount = static_cast<std::uint16_t>(pageCount < 0 ? pages.size() : pageCount);
    header.FirstPageOffset = sizeof header;
    Bytes file(sizeof header);
    std::memcpy(file.data(), &header, sizeof header);
    for (const RawPage& p : pages) {
        TPageHeaderRec ph{};
        ph.DataLength = p.dataLength < 0 ? static_cast<std::int32_t>(p.data.size()) : p.dataLength;
        ph.PageFlags = p.flags;
        const auto* b = reinterpret_cast<const std::uint8_t*>(&ph);
        file.insert(file.end(), b, b + sizeof ph);
        file.insert(file.end(), p.data.begin(), p.data.end());
    }
    return file;
}

// Splits a bit stream into chunks of `size` bytes, each with its length word.
inline Bytes chunked(const Bytes& stream, std::size_t size)
{
    Bytes out;
    for (std::size_t i = 0; i < stream.size(); i += size) {
        const std::size_t n = std::min(size, stream.size() - i);
        out.push_back(static_cast<std::uint8_t>(n & 0xFF));
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(i),
                   stream.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
    return out;
}

// Writes a code stream bit by bit: "0101" strings, runs and EOLs.
class StreamBuilder {
public:
    StreamBuilder& bits(const std::string& s)
    {
        for (char c : s)
            if (c == '0' || c == '1')
                w_.put(c == '1' ? 1u : 0u, 1);
        return *this;
    }
    StreamBuilder& eol()
    {
        encodeEol(w_);
        return *this;
    }
    StreamBuilder& white(unsigned n)
    {
        encodeRun(w_, n, false);
        return *this;
    }
    StreamBuilder& black(unsigned n)
    {
        encodeRun(w_, n, true);
        return *this;
    }
    StreamBuilder& zeros(unsigned n)
    {
        w_.putZeros(n);
        return *this;
    }
    // One row of `width` pixels with black pixels in [from, to).
    StreamBuilder& line(unsigned width, unsigned from = 0, unsigned to = 0)
    {
        RasterPage row(width, 1);
        row.fillRect(from, 0, to - from, 1);
        encodeRuns(w_, row.row(0), width);
        return *this;
    }
    StreamBuilder& rows(const RasterPage& page)
    {
        for (unsigned y = 0; y < page.height; ++y) {
            encodeRuns(w_, page.row(y), page.width);
            encodeEol(w_);
        }
        return *this;
    }
    Bytes take() { return w_.take(); }

private:
    BitWriter w_;
};

struct Call {
    std::uint16_t flags;
    Bytes data;
    unsigned page;
};

// Records every output-line call; can fail on a given line call.
struct Recorder {
    std::vector<Call> calls;
    int failOnLine = 0; // 1-based line call that returns -1
    int lineCalls = 0;

    static std::int32_t callback(TUnpackFax& r, std::uint16_t flags, const std::uint8_t* data,
                                 unsigned len, unsigned page)
    {
        auto* self = static_cast<Recorder*>(r.UserData);
        self->calls.push_back({flags, flags == 0 ? Bytes(data, data + len) : Bytes{}, page});
        if (flags == 0 && ++self->lineCalls == self->failOnLine)
            return -1;
        return 0;
    }

    std::vector<Bytes> lines() const
    {
        std::vector<Bytes> out;
        for (const Call& c : calls)
            if (c.flags == 0)
                out.push_back(c.data);
        return out;
    }
    int count(std::uint16_t flags) const
    {
        int n = 0;
        for (const Call& c : calls)
            n += c.flags == flags;
        return n;
    }
};

// A record wired to a recorder, with the options of plain decoding (no
// yield, no doubling) unless a test turns them on.
struct Unpacker {
    Recorder rec;
    std::unique_ptr<TUnpackFax> r;

    Unpacker()
    {
        if (upInitFaxUnpacker(r, &rec, Recorder::callback) != 0)
            throw std::runtime_error("upInitFaxUnpacker failed");
        upOptionsOff(*r, ufYield | ufDoubleHeight);
    }
    TUnpackFax& operator*() { return *r; }
    TUnpackFax* operator->() { return r.get(); }
};

inline Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Whether a program of that name is on the path (the independent readers).
inline bool haveTool(const char* tool)
{
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

struct CommandResult {
    int status;      // the exit status, -1 when the command did not exit
    std::string out; // standard output and error together
};

inline CommandResult runCommand(const std::string& cmd)
{
    FILE* p = ::popen(("(" + cmd + ") 2>&1").c_str(), "r");
    std::string out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    const int st = ::pclose(p);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

inline std::size_t filesIn(const TempDir& dir)
{
    const std::filesystem::path p = dir.path("");
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(p),
                                                  std::filesystem::directory_iterator{}));
}

inline Bytes blankLine(unsigned bytes = kNormalLineBytes)
{
    return Bytes(bytes, 0);
}

// Holds the process's file size limit at `bytes` while it lives: a write
// past it fails as on a full disk (SIGXFSZ is ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old_;
        small.rlim_cur = bytes;
        set_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return set_; }

private:
    struct rlimit old_ {};
    void (*handler_)(int) = nullptr;
    bool set_ = false;
};

} // namespace kfx::test
