// Standard input and output, and other streamed outputs (devices, pipes):
// spooled into private temporary files, so that a fax read once can be
// sought in, and an output is sent only once complete.
#pragma once

#include <memory>
#include <string>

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

// The fax on standard input, kept in a spool file: pages are found by seeking.
std::unique_ptr<Spool> spoolStandardInput();

// An output that is streamed rather than replaced: standard output ("-"),
// a device or pipe, or anything under /dev (/dev/stdout, /dev/fd/N).
bool isStreamedOutput(const std::string& name);

// Sends a finished spool to its streamed output.
void sendSpool(const Spool& spool, const std::string& output);

// Puts a finished spool under the name `target` exactly, with the rules of
// every output: written under a temporary name beside it and renamed once
// complete, never over `in`, and with `noClobber` never over a file.
void deliverSpool(const Spool& spool, const std::string& target, const std::string& in, bool noClobber);

} // namespace kfx::cli
