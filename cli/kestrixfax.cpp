// kestrixfax: the command-line converter of KestrixFax.
#include "cli/options.h"
#include "cli/pbm.h"
#include "engine/unpacker.h"
#include "engine/mh_encoder.h"
#include "errors/exceptions.h"
#include "export/fax_unpacker.h"
#include "export/fax_pages.h"
#include "export/png_writer.h"
#include "export/writers.h"
#include "platform/file_io.h"
#include "platform/temp_files.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <ctime>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <fcntl.h>
#include <map>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <vector>

namespace {

using kfx::cli::Format;

const char* const kUsage =
    "Usage: kestrixfax COMMAND [OPTION]... ARGUMENTS\n"
    "Read, convert and make APF fax files.\n"
    "\n"
    "Commands:\n"
    "  info [--json] FILE.apf\n"
    "      show the pages of a fax: resolution, width, layout, size, and from a\n"
    "      decode of each page the lines kept, the lines dropped (wrong widths),\n"
    "      the bad codes met and whether the page ended with its end-of-page\n"
    "      sequence, so that damaged faxes can be found\n"
    "  convert [OPTION]... IN.apf OUT\n"
    "      convert a fax to BMP, TIFF, PCX, DCX or PDF, chosen by OUT's extension\n"
    "      (.bmp, .tif, .tiff, .pcx, .dcx, .pdf) or by --format; IN '-' reads the\n"
    "      fax from standard input, OUT '-' writes to standard output (--format)\n"
    "  convert --format F --output-dir DIR [OPTION]... IN.apf...\n"
    "      convert several faxes in parallel, each into DIR under its own name\n"
    "  pack [--normal] [--wide] IN.pbm... OUT.apf\n"
    "      make a fax from PBM images (P4 or P1), one page per image\n"
    "  thumbnail IN.apf OUT.png SIZE\n"
    "      a grey PNG picture of page 1, at most SIZE pixels either way, in\n"
    "      the page's shape (for file managers); faxes of up to 32 MiB, in at\n"
    "      most 2 seconds of processor time and 256 MiB of memory\n"
    "\n"
    "Options of convert:\n"
    "  --format FORMAT            bmp, tif, pcx, dcx, pdf or faxtiff (a multi-page\n"
    "                             TIFF in the fax archive form, CCITT coded)\n"
    "  --multipage                with .tif: the multi-page fax TIFF\n"
    "  --page N                   convert page N only (default: the whole fax)\n"
    "  --autoscale MODE           proportions of normal-resolution pages:\n"
    "                             none, double-height (default) or half-width\n"
    "  --whitespace FROM:TO       shrink runs of FROM or more blank lines to TO\n"
    "  --scale HM/HD[xVM/VD]      scale the image, for example 1/2 or 1/2x1/4\n"
    "  --quiet                    show no progress\n"
    "  -n, --no-clobber           keep an existing output file: fail instead\n"
    "                             (default: replace it once the new one is whole)\n"
    "  --output-dir DIR           batch: write each output into DIR\n"
    "  --parents                  batch: keep each input's folders under DIR\n"
    "                             (a/x.apf to DIR/a/x.pdf), so that inputs of one\n"
    "                             name from different folders do not clash\n"
    "  --jobs N                   batch: convert N files at a time (default: the\n"
    "                             number of processors)\n"
    "\n"
    "Options of pack:\n"
    "  --normal                   normal resolution (default: fine)\n"
    "  --wide                     2048-pixel pages (default: 1728)\n"
    "\n"
    "  --help                     show this help and exit\n"
    "  --version                  show the version and exit\n"
    "\n"
    "Cost: every command does work linear in the size of its input (each\n"
    "page's decode ends at its own data; only the last page may run on), and\n"
    "keeps memory bounded by the output being made: each format's row limit\n"
    "is checked as lines arrive.\n"
    "\n"
    "Existing files: an output is written under a temporary name beside it\n"
    "and takes its name only when complete, so a failed or interrupted\n"
    "conversion leaves an existing file as it was; an output that is the input\n"
    "is refused.\n"
    "\n"
    "Exit status: 0 on success, 1 on any error.\n";

// A failure to report as "kestrixfax: MESSAGE".
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void usageError(const std::string& message)
{
    throw Failure(message + "\nTry 'kestrixfax --help' for more information.");
}

// Takes the value of an option: "--name value" or "--name=value".
bool optionValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
                 std::string& value)
{
    const std::string& a = args[i];
    if (a == name) {
        if (i + 1 >= args.size())
            usageError("option '" + name + "' needs a value");
        value = args[++i];
        return true;
    }
    if (a.rfind(name + "=", 0) == 0) {
        value = a.substr(name.size() + 1);
        return true;
    }
    return false;
}

// ---- info ------------------------------------------------------------------------

struct LineCount {
    unsigned lines = 0;
};

std::int32_t countLine(TUnpackFax& r, std::uint16_t flags, const std::uint8_t*, unsigned, unsigned)
{
    if (flags == 0)
        ++static_cast<LineCount*>(r.UserData)->lines;
    return 0;
}

// A JSON string: quotes, backslashes and control characters escaped; other
// bytes as they are (file names are bytes; UTF-8 ones stay readable).
std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

int info(const std::vector<std::string>& args)
{
    bool json = false;
    std::vector<std::string> files;
    for (const std::string& a : args) {
        if (a == "--json")
            json = true;
        else if (a.rfind("--", 0) == 0)
            usageError("unknown option '" + a + "'");
        else
            files.push_back(a);
    }
    if (files.size() != 1)
        usageError("info takes one fax file");
    const std::string& file = files[0];

    TDuzFaxUnpacker unpacker;
    unpacker.SetInFileName(file);
    const unsigned pages = unpacker.NumPages();

    std::unique_ptr<TUnpackFax> unpack;
    LineCount count;
    CheckException(nullptr, upInitFaxUnpacker(unpack, &count, countLine));
    upOptionsOff(*unpack, ufYield | ufDoubleHeight); // count the lines as stored

    std::ostringstream out;
    if (json)
        out << "{\"file\": " << jsonString(file) << ", \"pages\": " << pages << ", \"page\": [";
    else
        out << file << ": " << pages << (pages == 1 ? " page\n" : " pages\n");
    // Page after page through the record's page index: the chain of page
    // headers is walked once.
    for (unsigned page = 1; page <= pages; ++page) {
        count.lines = 0;
        const unsigned badBefore = unpack->BadCodes;
        CheckException(nullptr, upUnpackPage(*unpack, file.c_str(), page));
        const TPageHeaderRec ph = unpack->PageHeader; // the page just decoded
        const bool high = ph.PageFlags & pfHighResolution;
        const bool wide = ph.PageFlags & pfWide;
        const bool chunked = ph.PageFlags & pfChunked;
        const unsigned bad = unpack->BadCodes - badBefore;
        const unsigned dropped = unpack->DroppedLines;
        const bool rtc = unpack->PageEndedByRtc;
        if (json) {
            out << (page > 1 ? ", " : "") << "{\"high\": " << (high ? "true" : "false")
                << ", \"wide\": " << (wide ? "true" : "false")
                << ", \"chunked\": " << (chunked ? "true" : "false") << ", \"bytes\": " << ph.DataLength
                << ", \"lines\": " << count.lines << ", \"dropped_lines\": " << dropped
                << ", \"bad_codes\": " << bad << ", \"end_of_page\": " << (rtc ? "true" : "false")
                << ", \"empty\": " << (count.lines == 0 ? "true" : "false") << "}";
            continue;
        }
        out << "page " << page << ": " << (high ? "fine" : "normal") << ", "
            << (wide ? 2048 : 1728) << " pixels, " << (chunked ? "chunked" : "plain") << ", "
            << ph.DataLength << " bytes, " << count.lines << " lines";
        if (count.lines == 0)
            out << " (empty)";
        if (dropped != 0)
            out << ", " << dropped << " lines dropped";
        if (bad != 0)
            out << ", " << bad << " bad codes";
        if (!rtc)
            out << ", no end-of-page sequence";
        out << "\n";
    }
    if (json)
        out << "]}\n";
    std::fputs(out.str().c_str(), stdout);
    return 0;
}

// ---- convert -----------------------------------------------------------------------

// A progress bar on standard error, redrawn when its text changes.
class Progress {
public:
    explicit Progress(bool on) : on_(on) {}
    bool on() const { return on_; }
    ~Progress() { finish(); }

    void update(int page, int done, int total)
    {
        if (!on_)
            return;
        const int percent = total > 0 ? static_cast<int>(100LL * done / total) : 0;
        if (percent == lastPercent_ && page == lastPage_)
            return;
        lastPercent_ = percent;
        lastPage_ = page;
        const int filled = percent * kWidth / 100;
        const std::string text = "page " + std::to_string(page) + " [" + std::string(filled, '#') +
                                 std::string(kWidth - filled, ' ') + "] " + std::to_string(percent) + "%";
        if (text == last_)
            return;
        last_ = text;
        std::fprintf(stderr, "\r%s", text.c_str());
        std::fflush(stderr);
    }

    void finish()
    {
        if (on_ && !last_.empty())
            std::fprintf(stderr, "\r%*s\r", static_cast<int>(last_.size()), "");
        last_.clear();
    }

private:
    static constexpr int kWidth = 30;
    bool on_;
    std::string last_;
    int lastPercent_ = -1;
    int lastPage_ = -1;
};

// ---- spooled standard input and output -------------------------------------------------

// A private temporary file in $TMPDIR (else /tmp), listed for removal on a
// signal and removed when it goes out of scope.
class Spool {
public:
    explicit Spool(const std::string& suffix)
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/kestrixfax-XXXXXX" + suffix;
        // Made and listed with the signals held, so that none finds it unlisted.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &old);
        fd_ = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
        const int err = errno;
        if (fd_ >= 0)
            ticket_ = kfx::platform::rememberTempFile(name.c_str());
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        if (fd_ < 0)
            throw Failure(name + ": cannot make a temporary file: " + ErrorMsg(-kfx::platform::classicError(err)));
        path_ = name;
    }
    ~Spool()
    {
        if (fd_ >= 0)
            ::close(fd_);
        ::unlink(path_.c_str());
        kfx::platform::forgetTempFile(ticket_);
    }
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    const std::string& path() const { return path_; }
    int fd() const { return fd_; }

private:
    std::string path_;
    int fd_ = -1;
    int ticket_ = -1;
};

// Copies everything readable from `from` to `to`; 0 or a classic error
// number, with `readFailed` telling which side failed.
int copyAll(int from, int to, bool& readFailed)
{
    std::vector<char> buf(1 << 16);
    for (;;) {
        const ssize_t r = ::read(from, buf.data(), buf.size());
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            readFailed = true;
            return kfx::platform::classicError(errno);
        }
        if (r == 0)
            return 0;
        for (ssize_t done = 0; done < r;) {
            const ssize_t w = ::write(to, buf.data() + done, static_cast<std::size_t>(r - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                readFailed = false;
                return w < 0 ? kfx::platform::classicError(errno) : kfx::platform::kErrDiskFull;
            }
            done += w;
        }
    }
}

// The fax on standard input, kept in a spool file: pages are found by seeking.
std::unique_ptr<Spool> spoolStandardInput()
{
    auto spool = std::make_unique<Spool>(".apf");
    bool readFailed = false;
    if (const int e = copyAll(STDIN_FILENO, spool->fd(), readFailed))
        throw Failure(std::string(readFailed ? "standard input" : spool->path()) + ": " + ErrorMsg(-e));
    return spool;
}

// An output that is streamed rather than replaced: standard output ("-"),
// a device or pipe, or anything under /dev (/dev/stdout, /dev/fd/N).
bool isStreamedOutput(const std::string& name)
{
    if (name == "-" || name.rfind("/dev/", 0) == 0)
        return true;
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// Sends a finished spool to its streamed output.
void sendSpool(const Spool& spool, const std::string& output)
{
    const int from = ::open(spool.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        throw Failure(spool.path() + ": " + ErrorMsg(-kfx::platform::classicError(errno)));
    int to = STDOUT_FILENO;
    if (output != "-") {
        to = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (to < 0) {
            const int err = errno;
            ::close(from);
            throw Failure(output + ": " + ErrorMsg(-kfx::platform::classicError(err)));
        }
    }
    bool readFailed = false;
    int e = copyAll(from, to, readFailed);
    ::close(from);
    if (to != STDOUT_FILENO && ::close(to) < 0 && e == 0)
        e = kfx::platform::classicError(errno);
    if (e != 0)
        throw Failure((readFailed ? spool.path() : output == "-" ? std::string("standard output") : output) +
                      ": " + ErrorMsg(-e));
}

struct ConvertSettings {
    std::optional<Format> format;
    unsigned page = 0;
    TAutoScaleMode autoScale = asDoubleHeight;
    bool whitespace = false;
    unsigned wsFrom = 0, wsTo = 0;
    std::optional<kfx::cli::Scale> scale;
    bool noClobber = false;
};

// Converts one fax with a component of its own; raises on failure.
void convertOne(const ConvertSettings& c, const std::string& in, const std::string& out,
                Progress* progress, unsigned threads = 0)
{
    TDuzFaxUnpacker unpacker;
    unpacker.SetThreads(threads);
    unpacker.SetOptions({});
    unpacker.SetInFileName(in);
    unpacker.SetOutFileName(out);
    unpacker.SetNoClobber(c.noClobber);
    unpacker.SetAutoScaleMode(c.autoScale);
    unpacker.SetWhitespaceCompression(c.whitespace);
    unpacker.SetWhitespaceFrom(c.wsFrom);
    unpacker.SetWhitespaceTo(c.wsTo);
    if (c.scale) {
        unpacker.SetScaling(true);
        unpacker.SetHorizMult(c.scale->horizMult);
        unpacker.SetHorizDiv(c.scale->horizDiv);
        unpacker.SetVertMult(c.scale->vertMult);
        unpacker.SetVertDiv(c.scale->vertDiv);
    }
    if (progress)
        unpacker.OnStatus = [progress](TComponent*, const std::string&, int pageNum, int done, int total) {
            progress->update(pageNum, done, total);
        };
    const unsigned page = c.page;
    switch (*c.format) {
    case Format::Bmp: page ? unpacker.UnpackPageToBmp(page) : unpacker.UnpackFileToBmp(); break;
    case Format::Tiff: page ? unpacker.UnpackPageToTiff(page) : unpacker.UnpackFileToTiff(); break;
    case Format::Pcx: page ? unpacker.UnpackPageToPcx(page) : unpacker.UnpackFileToPcx(); break;
    case Format::Dcx: page ? unpacker.UnpackPageToDcx(page) : unpacker.UnpackFileToDcx(); break;
    case Format::Pdf: unpacker.UnpackFileToPdf(); break;
    case Format::FaxTiff: unpacker.UnpackFileToFaxTiff(); break;
    }
}

const char* extensionOf(Format f)
{
    switch (f) {
    case Format::Bmp: return "BMP";
    case Format::Tiff: return "TIF";
    case Format::Pcx: return "PCX";
    case Format::Dcx: return "DCX";
    case Format::Pdf: return "PDF";
    case Format::FaxTiff: return "TIF";
    }
    return "";
}

std::string messageOf(const std::exception& e)
{
    return dynamic_cast<const std::bad_alloc*>(&e) ? ErrorMsg(ecOutOfMemory) : e.what();
}

// The refusal of an output that is the input.
std::string sameFileText(const std::string& in, const std::string& out)
{
    return in + ": the output '" + out + "' is this same file; choose another output name";
}

// What went wrong converting `in` into `out`, in words that name the files.
std::string failureText(const std::string& in, const std::string& out, const std::exception& e)
{
    const auto* duz = dynamic_cast<const EDuzException*>(&e);
    if (duz && duz->ErrorCode == ecOutputIsInput)
        return sameFileText(in, out);
    if (duz && duz->ErrorCode == ecOutputExists)
        return out + ": the file exists and was kept (--no-clobber)";
    return in + ": " + messageOf(e);
}

// The output file of `in` in a batch: in `outputDir` under its own name,
// or with --parents under its folders as well. A folder path that climbs
// out of the current folder ("../x") is taken whole from the root instead.
std::string batchOutputName(const ConvertSettings& c, const std::string& in, const std::string& outputDir,
                            bool parents)
{
    namespace fs = std::filesystem;
    const std::string dir = outputDir.empty() ? std::string(".") : outputDir;
    fs::path rel = fs::path(in).filename();
    if (parents) {
        fs::path p = fs::path(in).lexically_normal();
        if (p.is_absolute() || (!p.empty() && *p.begin() == ".."))
            p = fs::weakly_canonical(fs::absolute(p));
        rel = p.relative_path();
    }
    return upOutputName("", (fs::path(dir) / rel).string(), extensionOf(*c.format));
}

// Several faxes, one output each in `outputDir`, on `jobs` threads. A failed
// file does not stop the others.
int convertMany(const ConvertSettings& c, const std::vector<std::string>& inputs,
                const std::string& outputDir, bool parents, unsigned jobs, bool quiet)
{
    // Every output is named before any conversion starts: two inputs that
    // would be written to one file are refused, naming both.
    std::vector<std::string> outputs;
    std::map<std::string, std::size_t> byOutput;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i] == "-")
            usageError("standard input ('-') takes a single conversion, not --output-dir");
        outputs.push_back(batchOutputName(c, inputs[i], outputDir, parents));
        const auto [at, added] = byOutput.emplace(outputs.back(), i);
        if (!added)
            throw Failure(inputs[at->second] + " and " + inputs[i] + " would both be written to " + outputs.back() +
                          (parents ? "" : "; use --parents to keep their folders apart"));
    }
    if (parents)
        for (const std::string& out : outputs) {
            std::error_code made;
            std::filesystem::create_directories(std::filesystem::path(out).parent_path(), made);
            if (made)
                throw Failure(std::filesystem::path(out).parent_path().string() + ": " + made.message());
        }
    std::atomic<std::size_t> next{0};
    std::atomic<unsigned> failed{0};
    std::atomic<std::size_t> done{0};
    std::mutex outputMutex;
    const bool showProgress = !quiet && ::isatty(STDERR_FILENO);
    auto worker = [&] {
        for (std::size_t i; (i = next++) < inputs.size();) {
            const std::string& in = inputs[i];
            const std::string& out = outputs[i];
            std::string error;
            try {
                // The files are the parallel work: each converts on its job's thread alone.
                convertOne(c, in, out, nullptr, 1);
            } catch (const std::exception& e) {
                error = failureText(in, out, e);
                ++failed;
            }
            const std::lock_guard<std::mutex> lock(outputMutex);
            ++done;
            if (!error.empty())
                std::fprintf(stderr, "%skestrixfax: %s\n", showProgress ? "\r" : "", error.c_str());
            if (showProgress)
                std::fprintf(stderr, "\r%zu of %zu files", done.load(), inputs.size());
        }
    };
    std::vector<std::thread> threads;
    const unsigned n = std::max(1u, std::min<unsigned>(jobs, static_cast<unsigned>(inputs.size())));
    for (unsigned t = 1; t < n; ++t)
        threads.emplace_back(worker);
    worker();
    for (std::thread& t : threads)
        t.join();
    if (showProgress)
        std::fprintf(stderr, "\n");
    return failed == 0 ? 0 : 1;
}

int convert(const std::vector<std::string>& args)
{
    ConvertSettings c;
    bool quiet = false;
    bool multipage = false;
    std::optional<std::string> outputDir;
    bool parents = false;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string v;
        if (optionValue(args, i, "--format", v)) {
            c.format = kfx::cli::parseFormat(v);
            if (!c.format)
                usageError("unknown format '" + v + "' (bmp, tif, pcx, dcx, pdf or faxtiff)");
        } else if (optionValue(args, i, "--page", v)) {
            const auto n = kfx::cli::parsePositive(v);
            if (!n)
                usageError("bad page number '" + v + "'");
            c.page = *n;
        } else if (optionValue(args, i, "--autoscale", v)) {
            const auto m = kfx::cli::parseAutoScale(v);
            if (!m)
                usageError("unknown autoscale mode '" + v + "' (none, double-height or half-width)");
            c.autoScale = *m;
        } else if (optionValue(args, i, "--whitespace", v)) {
            if (!kfx::cli::parseWhitespace(v, c.wsFrom, c.wsTo))
                usageError("bad whitespace setting '" + v + "' (FROM:TO)");
            c.whitespace = true;
        } else if (optionValue(args, i, "--scale", v)) {
            c.scale = kfx::cli::parseScale(v);
            if (!c.scale)
                usageError("bad scale '" + v + "' (HM/HD or HM/HDxVM/VD, no factor 0)");
        } else if (optionValue(args, i, "--output-dir", v)) {
            outputDir = v;
        } else if (optionValue(args, i, "--jobs", v)) {
            const auto n = kfx::cli::parsePositive(v);
            if (!n)
                usageError("bad number of jobs '" + v + "'");
            jobs = *n;
        } else if (args[i] == "--quiet") {
            quiet = true;
        } else if (args[i] == "--no-clobber" || args[i] == "-n") {
            c.noClobber = true;
        } else if (args[i] == "--parents") {
            parents = true;
        } else if (args[i] == "--multipage") {
            multipage = true;
        } else if (args[i].rfind("--", 0) == 0) {
            usageError("unknown option '" + args[i] + "'");
        } else {
            files.push_back(args[i]);
        }
    }
    auto settle = [&] {
        if (multipage && c.format == Format::Tiff)
            c.format = Format::FaxTiff;
        if (c.page != 0 && (c.format == Format::Pdf || c.format == Format::FaxTiff))
            usageError("--page does not go with PDF or fax TIFF: they keep every page");
    };
    // Batch: every file is an input, written into the output directory.
    if (outputDir) {
        if (files.empty())
            usageError("convert --output-dir takes one or more input faxes");
        if (!c.format)
            usageError("convert --output-dir needs --format");
        settle();
        std::error_code made;
        std::filesystem::create_directories(*outputDir, made);
        if (made)
            throw Failure(*outputDir + ": " + made.message());
        return convertMany(c, files, *outputDir, parents, jobs, quiet);
    }
    if (parents)
        usageError("--parents goes with --output-dir");
    if (files.size() != 2)
        usageError("convert takes an input fax and an output file (or --output-dir DIR and inputs)");
    const std::string& inArg = files[0];
    const std::string& outArg = files[1];
    if (!c.format && outArg == "-")
        usageError("writing to standard output needs --format");
    if (!c.format)
        c.format = kfx::cli::formatOfName(outArg);
    if (!c.format)
        usageError("cannot tell the format from '" + outArg + "': use --format");
    settle();
    // Standard input is spooled; a streamed output is made in a spool and
    // sent once complete, with nothing else on standard output.
    std::unique_ptr<Spool> inSpool;
    if (inArg == "-")
        inSpool = spoolStandardInput();
    const std::string in = inSpool ? inSpool->path() : inArg;
    std::unique_ptr<Spool> outSpool;
    std::string out = outArg;
    if (isStreamedOutput(outArg)) {
        outSpool = std::make_unique<Spool>(std::string(".") + extensionOf(*c.format));
        out = outSpool->path();
        c.noClobber = false; // the spool is ours
    } else {
        // The name the writer makes, for messages; the writer itself refuses
        // an output that is the input, or one --no-clobber keeps.
        out = upOutputName(outArg, in, extensionOf(*c.format));
    }
    Progress progress(!quiet && ::isatty(STDERR_FILENO));
    try {
        convertOne(c, in, out, progress.on() ? &progress : nullptr);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        progress.finish();
        throw Failure(failureText(inArg, outSpool ? outArg : out, e));
    }
    progress.finish();
    if (outSpool)
        sendSpool(*outSpool, outArg);
    return 0;
}

// ---- pack --------------------------------------------------------------------------

std::uint32_t nowDosDateTime()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return kfx::dosDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                            tm.tm_sec);
}

int pack(const std::vector<std::string>& args)
{
    bool normal = false;
    bool wide = false;
    std::vector<std::string> files;
    for (const std::string& a : args) {
        if (a == "--normal")
            normal = true;
        else if (a == "--wide")
            wide = true;
        else if (a.rfind("--", 0) == 0)
            usageError("unknown option '" + a + "'");
        else
            files.push_back(a);
    }
    if (files.size() < 2)
        usageError("pack takes one or more PBM images and an output fax");
    const unsigned width = wide ? 2048 : 1728;
    for (std::size_t i = 0; i + 1 < files.size(); ++i)
        if (kfx::platform::sameFile(files[i].c_str(), files.back().c_str()))
            throw Failure(sameFileText(files[i], files.back()));
    std::vector<kfx::RasterPage> pages;
    for (std::size_t i = 0; i + 1 < files.size(); ++i) {
        std::ifstream f(files[i], std::ios::binary);
        if (!f)
            throw Failure(files[i] + ": cannot read the file");
        const std::string data((std::istreambuf_iterator<char>(f)), {});
        std::vector<kfx::RasterPage> images;
        std::string error;
        if (!kfx::cli::parsePbm(data, images, error))
            throw Failure(files[i] + ": " + error);
        for (const kfx::RasterPage& image : images) {
            if (image.width > width)
                throw Failure(files[i] + ": the image is " + std::to_string(image.width) +
                              " pixels wide; a fax page holds " + std::to_string(width) +
                              (wide ? "" : " (2048 with --wide)"));
            kfx::RasterPage page = kfx::cli::padToWidth(image, width);
            page.highResolution = !normal;
            pages.push_back(std::move(page));
        }
    }
    if (pages.size() > 0xFFFF)
        throw Failure("a fax holds at most 65535 pages");
    kfx::ApfOptions options;
    options.dateTime = nowDosDateTime();
    CheckException(nullptr, kfx::writeApfFile(files.back().c_str(), pages, options));
    return 0;
}

// ---- thumbnail ---------------------------------------------------------------------

// File managers run the thumbnail command on every fax a user downloads: no
// file may hold it long or make it large. It reads faxes up to this size,
// and allows itself this much processor time and address space.
constexpr std::uintmax_t kThumbnailMaxInput = 32u << 20;
constexpr rlim_t kThumbnailCpuSeconds = 2;
[[maybe_unused]] constexpr rlim_t kThumbnailAddressSpace = 256u << 20;

// The message of a thumbnail that ran out of processor time, made before
// decoding starts: the signal handler may only write it.
char gCpuLimitMessage[512];
std::size_t gCpuLimitMessageLength = 0;

void onCpuLimit(int)
{
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, gCpuLimitMessage, gCpuLimitMessageLength);
    // An output being written goes the way of an interrupted one: its
    // temporary file is removed and an existing file stays as it was.
    if (kfx::platform::listedTempFiles() > 0)
        ::raise(SIGTERM);
    ::_exit(1);
}

// The sanitizers' shadow memory takes terabytes of address space: no limit
// of address space under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KFX_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KFX_SHADOW_MEMORY 1
#endif
#endif
#ifndef KFX_SHADOW_MEMORY
#define KFX_SHADOW_MEMORY 0
#endif

// Lowers a limit (a limit already lower stays).
void lowerLimit(int resource, rlim_t soft, rlim_t hard)
{
    struct rlimit limit {};
    if (::getrlimit(resource, &limit) != 0)
        return;
    limit.rlim_max = std::min(limit.rlim_max, hard); // RLIM_INFINITY is the largest value
    limit.rlim_cur = std::min({limit.rlim_cur, soft, limit.rlim_max});
    ::setrlimit(resource, &limit);
}

void limitThumbnailResources(const std::string& input)
{
    // SIGXCPU at the limit; the hard limit a second later kills a process
    // that has not ended by then.
    lowerLimit(RLIMIT_CPU, kThumbnailCpuSeconds, kThumbnailCpuSeconds + 1);
    struct rlimit cpu {};
    ::getrlimit(RLIMIT_CPU, &cpu); // a caller's lower limit stays: name it
    const std::string message = "kestrixfax: " + input + ": the thumbnail took more than " +
                                std::to_string(cpu.rlim_cur) + (cpu.rlim_cur == 1 ? " second" : " seconds") +
                                " of processor time\n";
    gCpuLimitMessageLength = std::min(message.size(), sizeof gCpuLimitMessage);
    std::memcpy(gCpuLimitMessage, message.data(), gCpuLimitMessageLength);
    struct sigaction sa {};
    sa.sa_handler = onCpuLimit;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGXCPU, &sa, nullptr);
#if !KFX_SHADOW_MEMORY
    lowerLimit(RLIMIT_AS, kThumbnailAddressSpace, kThumbnailAddressSpace);
#endif
}

int thumbnail(const std::vector<std::string>& args)
{
    if (args.size() != 3)
        usageError("thumbnail takes an input fax, an output PNG and a size");
    const auto size = kfx::cli::parsePositive(args[2]);
    if (!size || *size > 4096)
        usageError("bad thumbnail size '" + args[2] + "' (1 to 4096)");
    const std::string& in = args[0];
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(in, error);
    if (!error && bytes > kThumbnailMaxInput)
        throw Failure(in + ": the fax is " + std::to_string(bytes) + " bytes long; thumbnails are made of faxes up to " +
                      std::to_string(kThumbnailMaxInput >> 20) + " MiB");
    limitThumbnailResources(in);
    kfx::exporting::GreyImage image;
    std::vector<std::uint8_t> png;
    try {
        if (const int e = kfx::exporting::thumbnailOfFirstPage(in.c_str(), *size, image))
            throw Failure(in + ": " + ErrorMsg(e));
        png = kfx::exporting::encodeGreyPng(image.pixels, image.width, image.height);
    } catch (const std::bad_alloc&) {
        throw Failure(in + ": " + ErrorMsg(ecOutOfMemory));
    }
    if (const int w = kfx::platform::writeWholeFile(args[1].c_str(), png.data(), png.size(), {in.c_str()}))
        throw Failure(w == kfx::platform::kErrOutputIsInput
                          ? sameFileText(in, args[1])
                          : args[1] + ": " + ErrorMsg(-w));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
#if defined(__GLIBC__)
    // Freed memory is kept for the next page instead of going back to the
    // system at once: with decoders on several threads each give-back
    // clears every processor's address cache. Pages need a few megabytes.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
    // An interrupted conversion leaves no temporary file, and an existing
    // output as it was.
    kfx::platform::removeTempFilesOnSignals();
    const std::vector<std::string> all(argv + 1, argv + argc);
    try {
        if (all.empty())
            usageError("no command given");
        const std::string& command = all[0];
        if (command == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (command == "--version") {
            std::printf("kestrixfax (KestrixFax) %s\n", KFX_VERSION);
            return 0;
        }
        const std::vector<std::string> args(all.begin() + 1, all.end());
        for (const std::string& a : args)
            if (a == "--help") {
                std::fputs(kUsage, stdout);
                return 0;
            }
        if (command == "info")
            return info(args);
        if (command == "convert")
            return convert(args);
        if (command == "pack")
            return pack(args);
        if (command == "thumbnail")
            return thumbnail(args);
        usageError("unknown command '" + command + "'");
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "kestrixfax: %s\n", ErrorMsg(ecOutOfMemory).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrixfax: %s\n", e.what());
    }
    return 1;
}
