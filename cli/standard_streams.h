// Standard input and output, and other streamed outputs (devices, pipes):
// spooled into private temporary files, so that a fax read once can be
// sought in, and an output is sent only once complete.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

namespace kfx::cli {

// A private temporary file in $TMPDIR (else /tmp), listed for removal on a
// signal and removed when it goes out of scope.
class Spool {
public:
    // Made in $TMPDIR (else /tmp), ending in `suffix`. Raises Failure.
    explicit Spool(const std::string& suffix);
    ~Spool();
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    const std::string& path() const { return path_; }
    int fd() const { return fd_; }

private:
    std::string path_;
    int fd_ = -1;
    int ticket_ = -1;
};

// An input as the commands read it. A regular file is read by its name;
// standard input ("-") and anything else that can be read only once (a
// pipe, a FIFO such as "<(cat a.apf)", a device) is copied into a spool
// first. Raises Failure when it cannot be read.
struct InputSource {
    std::unique_ptr<Spool> spool;
    std::string path;  // what to read: the file, or the spool
    std::string shown; // how messages name it: as given, "standard input" for "-"
    // The file behind it (device, inode) when that is a regular file:
    // standard input redirected from a file counts as that file.
    bool regular = false;
    dev_t device = 0;
    ino_t inode = 0;
    // A stream cut at `limit` bytes: it is longer.
    bool truncated = false;
};
// `limit` (0 for none) bounds what a stream may bring.
InputSource openInput(const std::string& arg, std::uint64_t limit = 0);

// Refuses (Failure) an output that is the input's file, however either is
// spelled: the same path or a link to it, /dev/stdout or "-" whose standard
// output is that file (">> in.apf", "1<>in.apf"), or standard input read
// from the very file the output names. Compared by device and inode.
void refuseOutputOverInput(const InputSource& in, const std::string& output);

// An output that is streamed rather than replaced: standard output ("-"),
// or a name that exists and is not a regular file or folder (a device, a
// pipe, a terminal: /dev/stdout on a pipe, /dev/fd/N). /dev/stdout
// redirected into a file names that file, replaced as any other.
bool isStreamedOutput(const std::string& name);

// Sends a finished spool to its streamed output.
void sendSpool(const Spool& spool, const std::string& output);

// Puts a finished spool under the name `target` exactly, with the rules of
// every output: written under a temporary name beside it and renamed once
// complete, never over `in`, and with `noClobber` never over a file.
void deliverSpool(const Spool& spool, const std::string& target, const std::string& in, bool noClobber);

} // namespace kfx::cli
