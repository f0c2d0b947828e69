// kestrixfax: the command-line converter of KestrixFax.
#include "cli/batch.h"
#include "cli/command_line.h"
#include "cli/conversion.h"
#include "cli/input_list.h"
#include "cli/json_text.h"
#include "cli/options.h"
#include "cli/output_names.h"
#include "cli/pbm.h"
#include "engine/mh_encoder.h"
#include "engine/unpacker.h"
#include "errors/exceptions.h"
#include "export/fax_pages.h"
#include "export/fax_unpacker.h"
#include "export/png_writer.h"
#include "export/writers.h"
#include "platform/file_io.h"
#include "platform/temp_files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

using kfx::cli::ConvertOptions;
using kfx::cli::Failure;
using kfx::cli::Format;
using kfx::cli::UsageError;
using kfx::cli::sameFileText;

const char* const kUsage =
    "Usage: kestrixfax [-h|-V] COMMAND [OPTION]... ARGUMENT...\n"
    "Read, convert and make APF fax files.\n"
    "\n"
    "Commands:\n"
    "  info [--json] FILE.apf...\n"
    "      show the pages of each fax: header date and station, resolution,\n"
    "      width, layout, size, and from a decode of each page the lines kept,\n"
    "      the lines dropped (wrong widths), the bad codes met and whether the\n"
    "      page ended with its end-of-page sequence, so that damaged faxes can\n"
    "      be found; --json prints one JSON object per file, one per line\n"
    "  convert [OPTION]... IN.apf OUT\n"
    "      convert a fax to BMP, TIFF, PCX, DCX, PDF or PNG, chosen by --format or\n"
    "      by OUT's extension (.bmp, .tif, .tiff, .pcx, .dcx, .pdf, .png); OUT is\n"
    "      used exactly as given, and an extension that names another format\n"
    "      than --format is refused; IN '-' reads the fax from standard input,\n"
    "      OUT '-' writes to standard output (with --format). A whole fax as\n"
    "      TIFF is a multi-page TIFF (a page a directory, with its resolution,\n"
    "      Group 4 coded); as BMP, PCX or PNG, a fax of several pages makes a\n"
    "      file a page, OUT-1.png, OUT-2.png, ... (numbers padded to the page\n"
    "      count's width), unless --stacked\n"
    "  convert -f FORMAT -o DIR [OPTION]... IN.apf...\n"
    "      convert many faxes in parallel, each into DIR under its own name\n"
    "      with the format's extension (a/x.apf to DIR/x.pdf)\n"
    "  convert -f FORMAT -o DIR --from-file LIST [OPTION]...\n"
    "      the same for the faxes named in LIST, one a line ('-': standard\n"
    "      input)\n"
    "  pack [--normal] [--wide] IN.pbm... OUT.apf\n"
    "      make a fax from PBM images (P4 or P1), one page per image\n"
    "  thumbnail IN.apf OUT.png SIZE\n"
    "      a grey PNG picture of page 1, at most SIZE pixels either way, in\n"
    "      the page's shape (for file managers); faxes of up to 32 MiB, in at\n"
    "      most 2 seconds of processor time and 256 MiB of memory\n"
    "\n"
    "Options:\n"
    "  -h, --help                 show this help and exit (also after a command)\n"
    "  -V, --version              show the version and exit\n"
    "  --                         end the options: what follows are file names\n"
    "Long options take their value as '--name VALUE' or '--name=VALUE', and may\n"
    "be shortened to any beginning that names one option.\n"
    "\n"
    "Options of convert:\n"
    "  -f, --format FORMAT        bmp, tif, pcx, dcx, pdf, png or faxtiff (the\n"
    "                             multi-page TIFF in the fax archive form: CCITT\n"
    "                             one-dimensional coding unless --compression)\n"
    "      --multipage            with .tif: the fax archive form (faxtiff)\n"
    "      --compression CODING   how PDF and multi-page TIFF code pages: g4\n"
    "                             (ITU-T T.6, the default but for faxtiff), g3\n"
    "                             (T.4 one-dimensional, faxtiff's default) or\n"
    "                             packbits (TIFF only)\n"
    "      --stacked              a whole fax as one tall image, pages one under\n"
    "                             another (tif, bmp, pcx, png)\n"
    "  -p, --page N               convert page N only (default: the whole fax)\n"
    "      --autoscale MODE       proportions of normal-resolution pages:\n"
    "                             none, double-height (default) or half-width\n"
    "      --whitespace FROM:TO   shrink runs of FROM or more blank lines to TO\n"
    "      --scale HM/HD[xVM/VD]  scale the image, for example 1/2 or 1/2x1/4\n"
    "  -q, --quiet                show no progress and no batch summary\n"
    "  -n, --no-clobber           keep an existing output file: fail instead\n"
    "                             (default: replace it once the new one is whole)\n"
    "\n"
    "Options of batches (convert with --output-dir):\n"
    "  -o, --output-dir DIR       write each output into DIR (made if missing)\n"
    "      --mirror               keep each input's folders under DIR (a/x.apf to\n"
    "                             DIR/a/x.pdf; a path from the root or climbing\n"
    "                             out with '..' is kept whole, from the root), so\n"
    "                             that inputs of one name do not clash; --parents\n"
    "                             is another name for it\n"
    "      --from-file LIST       take the inputs from LIST, one name a line ('-':\n"
    "                             standard input); may be given more than once\n"
    "  -0, --null                 names in LIST end with NUL, not a new line (as\n"
    "                             find -print0 writes them)\n"
    "      --skip-existing        leave an input whose output exists: outputs take\n"
    "                             their names only when complete, so one there is\n"
    "                             whole; a run after an interruption goes on\n"
    "      --report FILE.jsonl    add a JSON line per input to FILE: input, output,\n"
    "                             status (converted, skipped or failed), message,\n"
    "                             pages, bad_codes, bytes_in, bytes_out, seconds\n"
    "  -j, --jobs N               convert N files at a time (default: the\n"
    "                             processors this process may use, as its\n"
    "                             affinity and its control group's quota allow)\n"
    "A batch ends with a summary line on standard error: converted, skipped,\n"
    "failed. On a terminal, convert shows its progress page by page, and a\n"
    "batch the files done of all.\n"
    "\n"
    "Options of pack:\n"
    "      --normal               normal resolution (default: fine)\n"
    "      --wide                 2048-pixel pages (default: 1728)\n"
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
    "Exit status:\n"
    "  0  success\n"
    "  1  a conversion failed (in a batch or for info: every input failed)\n"
    "  2  usage error: an unknown option, a bad value, missing arguments\n"
    "  3  some inputs failed and others succeeded (a batch, or info)\n"
    "Every error is one line on standard error naming the file and what is\n"
    "wrong with it.\n"
    "\n"
    "Examples:\n"
    "  $ kestrixfax info --json *.apf > faxes.jsonl\n"
    "  $ kestrixfax convert -p 2 in.apf page2.tif\n"
    "  $ cat in.apf | kestrixfax convert -f pdf - - > in.pdf\n"
    "  $ kestrixfax convert -f pdf -o out *.apf\n"
    "  $ find archive -name '*.apf' -print0 > list\n"
    "  $ kestrixfax convert -f pdf -o out --mirror --from-file list -0 --skip-existing --report report.jsonl\n"
    "\n"
    "*See also*\n"
    "kestrixfax-viewer(1), parallel(1), sbatch(1), tiffinfo(1)\n";

[[noreturn]] void usageError(const std::string& message)
{
    throw UsageError(message);
}

// What went wrong with `file` in a command that reads it alone (info).
std::string readFailureText(const std::string& file, const std::exception& e)
{
    return kfx::cli::failureText(file, file, e);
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

// The header's DOS date and time as "YYYY-MM-DDTHH:MM:SS", or nothing for
// none (0) or one that names no day.
std::optional<std::string> headerDate(std::uint32_t dos)
{
    const unsigned date = dos >> 16, time = dos & 0xFFFF;
    const unsigned year = 1980 + (date >> 9), month = (date >> 5) & 15, day = date & 31;
    const unsigned hour = time >> 11, minute = (time >> 5) & 63, second = (time & 31) * 2;
    if (dos == 0 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", year, month, day, hour, minute, second);
    return std::string(text);
}

// The sender's station identifier, its padding dropped; empty for none.
std::string stationId(const Str20& id)
{
    std::string s(id.Chars, std::min<std::size_t>(id.Length, sizeof id.Chars));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    while (!s.empty() && s.front() == ' ')
        s.erase(s.begin());
    return s;
}

// The report of one fax, text or one JSON line. Raises when the fax cannot
// be read.
std::string infoOf(const std::string& file, bool json)
{
    TFaxHeaderRec header{};
    CheckException(nullptr, upGetFaxHeader(nullptr, file.c_str(), header));
    const unsigned pages = header.PageCount;
    const std::optional<std::string> date = headerDate(header.DateTime);
    const std::string station = stationId(header.StationId);

    std::unique_ptr<TUnpackFax> unpack;
    LineCount count;
    CheckException(nullptr, upInitFaxUnpacker(unpack, &count, countLine));
    upOptionsOff(*unpack, ufYield | ufDoubleHeight); // count the lines as stored

    std::ostringstream out;
    std::string pageArray = "[";
    if (!json) {
        out << file << ": " << pages << (pages == 1 ? " page" : " pages");
        if (date)
            out << ", dated " << date->substr(0, 10) << " " << date->substr(11);
        if (!station.empty())
            out << ", from station '" << station << "'";
        out << "\n";
    }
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
            kfx::cli::JsonObject p;
            p.number("page", page).boolean("high", high).boolean("wide", wide).boolean("chunked", chunked);
            p.number("bytes", ph.DataLength).number("lines", count.lines).number("dropped_lines", dropped);
            p.number("bad_codes", bad).boolean("end_of_page", rtc).boolean("empty", count.lines == 0);
            pageArray += (page > 1 ? ", " : "") + p.str();
            continue;
        }
        out << "page " << page << ": " << (high ? "fine" : "normal") << ", " << (wide ? 2048 : 1728)
            << " pixels, " << (chunked ? "chunked" : "plain") << ", " << ph.DataLength << " bytes, "
            << count.lines << " lines";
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
    if (!json)
        return out.str();
    kfx::cli::JsonObject line;
    line.text("file", file).number("pages", pages);
    date ? line.text("date", *date) : line.null("date");
    station.empty() ? line.null("station_id") : line.text("station_id", station);
    line.raw("page", pageArray + "]");
    return line.str() + "\n";
}

int info(const kfx::cli::CommandLine& cl)
{
    if (cl.operands.empty())
        usageError("info takes one or more fax files");
    std::size_t ok = 0, failed = 0;
    for (const std::string& file : cl.operands) {
        std::string text;
        try {
            text = infoOf(file, cl.json);
            ++ok;
        } catch (const std::exception& e) {
            const std::string why = readFailureText(file, e);
            std::fprintf(stderr, "kestrixfax: %s\n", why.c_str());
            ++failed;
            // A JSON reader gets a line for every file.
            if (cl.json) {
                const std::string prefix = file + ": ";
                const std::string message = why.rfind(prefix, 0) == 0 ? why.substr(prefix.size()) : why;
                text = kfx::cli::JsonObject().text("file", file).text("error", message).str() + "\n";
            }
        }
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    }
    return kfx::cli::batchStatus(ok, failed);
}

// ---- convert -----------------------------------------------------------------------

// The progress of one conversion on standard error, page by page: the
// conversion reports between pages, so showing it costs nothing of the
// decode's speed.
class Progress {
public:
    Progress(bool on, std::string name) : on_(on), name_(std::move(name)) {}
    ~Progress() { finish(); }
    bool on() const { return on_; }

    void pageDone(unsigned page, unsigned done, unsigned count)
    {
        if (!on_ || count == 0)
            return;
        // The first page, the last, and between them a page at most every
        // tenth of a second: a terminal that redraws for every short page
        // would cost a fax of many pages its time.
        const auto now = std::chrono::steady_clock::now();
        if (shown_ && done < count && now - drawn_ < std::chrono::milliseconds(100))
            return;
        drawn_ = now;
        const unsigned percent = static_cast<unsigned>(100ull * done / count);
        const unsigned filled = percent * kWidth / 100;
        std::string text = name_ + ": page " + std::to_string(page) + " (" + std::to_string(done) + " of " +
                           std::to_string(count) + ") [" + std::string(filled, '#') +
                           std::string(kWidth - filled, ' ') + "] " + std::to_string(percent) + "%";
        std::fprintf(stderr, "\r\033[K%s", text.c_str());
        std::fflush(stderr);
        shown_ = true;
    }

    void finish()
    {
        if (shown_)
            std::fputs("\r\033[K", stderr);
        shown_ = false;
    }

private:
    static constexpr unsigned kWidth = 30;
    bool on_;
    std::string name_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point drawn_;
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

// Raises the failure of a file operation that returned the classic error
// number `e`, as the writers raise theirs.
[[noreturn]] void raiseFileError(int e)
{
    if (e == kfx::platform::kErrOutputIsInput)
        throw EDuzException(ecOutputIsInput);
    if (e == kfx::platform::kErrOutputExists)
        throw EDuzException(ecOutputExists);
    throw EInOutError(ErrorMsg(-e), e);
}

// Puts a finished spool under the name `target` exactly, with the rules of
// every output: written under a temporary name beside it and renamed once
// complete, never over `in`, and with `noClobber` never over a file.
void deliverSpool(const Spool& spool, const std::string& target, const std::string& in, bool noClobber)
{
    kfx::platform::OutputFile file;
    if (const int e = file.create(target.c_str(), {in.c_str(), noClobber}))
        raiseFileError(e);
    const int from = ::open(spool.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        throw Failure(spool.path() + ": " + ErrorMsg(-kfx::platform::classicError(errno)));
    std::vector<char> buf(1 << 16);
    for (;;) {
        const ssize_t n = ::read(from, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(from);
            throw Failure(spool.path() + ": " + ErrorMsg(-kfx::platform::classicError(err)));
        }
        if (n == 0)
            break;
        if (const int e = file.write(buf.data(), static_cast<std::size_t>(n))) {
            ::close(from);
            raiseFileError(e);
        }
    }
    ::close(from);
    if (const int e = file.close())
        raiseFileError(e);
}

Format batchFormat(const ConvertOptions& o)
{
    if (!o.format)
        usageError("a batch needs --format (bmp, tif, pcx, dcx, pdf, faxtiff or png)");
    return o.multipage && *o.format == Format::Tiff ? Format::FaxTiff : *o.format;
}

int convert(const kfx::cli::CommandLine& cl)
{
    const ConvertOptions& o = cl.convert;
    const bool batch = o.outputDir || !o.fromFiles.empty();
    auto settle = [&](Format format) {
        if (o.page != 0 && (format == Format::Pdf || format == Format::FaxTiff))
            usageError("--page does not go with PDF or fax TIFF: they keep every page");
        const bool multiPageTiff = format == Format::FaxTiff || (format == Format::Tiff && !o.stacked && o.page == 0);
        if (o.compression && format != Format::Pdf && !multiPageTiff)
            usageError("--compression goes with PDF and multi-page TIFF outputs (not --stacked or --page)");
        if (o.compression == fcPackBits && format == Format::Pdf)
            usageError("--compression packbits goes with TIFF; PDF takes g3 or g4");
        if (o.stacked && format != Format::Tiff && format != Format::Bmp && format != Format::Pcx &&
            format != Format::Png)
            usageError("--stacked goes with tif, bmp, pcx and png outputs");
    };
    if (!batch) {
        const char* batchOnly = o.mirror ? "--mirror" : o.skipExisting ? "--skip-existing" : o.report ? "--report"
                                : o.nulSeparated ? "--null" : nullptr;
        if (batchOnly)
            usageError(std::string(batchOnly) + " goes with a batch (--output-dir or --from-file)");
    }
    if (batch) {
        if (o.mirror && !o.outputDir)
            usageError("--mirror goes with --output-dir");
        if (o.nulSeparated && o.fromFiles.empty())
            usageError("--null goes with --from-file");
        const Format format = batchFormat(o);
        settle(format);
        std::vector<std::string> inputs = cl.operands;
        if (inputs.empty() && o.fromFiles.empty())
            usageError("convert --output-dir takes one or more input faxes (or --from-file LIST)");
        for (const std::string& list : o.fromFiles)
            try {
                kfx::cli::readInputList(list, o.nulSeparated, inputs);
            } catch (const std::runtime_error& e) {
                throw Failure(e.what());
            }
        return kfx::cli::runBatch(o, format, inputs);
    }

    if (cl.operands.size() != 2)
        usageError("convert takes an input fax and an output file (or --output-dir DIR and inputs)");
    const std::string& inArg = cl.operands[0];
    const std::string& outArg = cl.operands[1];
    Format format{};
    if (outArg == "-") {
        if (!o.format)
            usageError("writing to standard output needs --format");
        format = batchFormat(o);
    } else {
        format = kfx::cli::outputFormat(o.format, o.multipage, outArg);
    }
    settle(format);
    // Standard input is spooled; a streamed output is made in a spool and
    // sent once complete, with nothing else on standard output. So is an
    // output named without an extension, which the writers would add: it
    // then takes its name as given.
    std::unique_ptr<Spool> inSpool;
    if (inArg == "-")
        inSpool = spoolStandardInput();
    const std::string in = inSpool ? inSpool->path() : inArg;
    const std::string inShown = inSpool ? std::string("standard input") : inArg;
    const bool streamed = isStreamedOutput(outArg);
    // A file a page: named after OUT (out-1.png, ...), never one stream.
    const std::size_t files = kfx::cli::outputsOf(o, format, in, outArg).size();
    if (files > 1 && streamed)
        throw Failure(inShown + ": " + std::to_string(files) + " pages make " + std::to_string(files) +
                      " files, which " + (outArg == "-" ? std::string("standard output") : outArg) +
                      " cannot take; add --stacked for one image or --page N for one page");
    const bool exactName = !streamed && files == 1 && kfx::cli::extensionOfName(outArg).empty();
    if (exactName) {
        // Refused before any work, as the writers refuse theirs.
        if (kfx::platform::sameFile(in.c_str(), outArg.c_str()))
            throw Failure(sameFileText(inShown, outArg));
        if (o.noClobber && kfx::platform::fileExists(outArg.c_str()))
            throw Failure(outArg + ": the file exists and was kept (--no-clobber)");
    }
    std::unique_ptr<Spool> outSpool;
    if (streamed || exactName)
        outSpool = std::make_unique<Spool>(std::string(".") + kfx::cli::extensionOf(format));
    ConvertOptions settings = o;
    if (outSpool)
        settings.noClobber = false; // the spool is ours
    Progress progress(!o.quiet && ::isatty(STDERR_FILENO), inShown);
    try {
        kfx::cli::convertFile(settings, format, in, outSpool ? outSpool->path() : outArg, 0,
                              [&](unsigned page, unsigned done, unsigned count) { progress.pageDone(page, done, count); });
        progress.finish();
        if (exactName)
            deliverSpool(*outSpool, outArg, in, o.noClobber);
    } catch (const std::exception& e) {
        progress.finish();
        throw Failure(kfx::cli::failureText(in, outArg, e, inShown));
    }
    if (streamed)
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

int pack(const kfx::cli::CommandLine& cl)
{
    const bool normal = cl.normal;
    const bool wide = cl.wide;
    const std::vector<std::string>& files = cl.operands;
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
    try {
        const kfx::cli::CommandLine cl = kfx::cli::parseCommandLine({argv + 1, argv + argc});
        if (cl.help) {
            std::fputs(kUsage, stdout);
            return kfx::cli::kExitSuccess;
        }
        if (cl.version) {
            std::printf("kestrixfax (KestrixFax) %s\n", KFX_VERSION);
            return kfx::cli::kExitSuccess;
        }
        switch (cl.command) {
        case kfx::cli::Command::Info: return info(cl);
        case kfx::cli::Command::Convert: return convert(cl);
        case kfx::cli::Command::Pack: return pack(cl);
        case kfx::cli::Command::Thumbnail: return thumbnail(cl.operands);
        case kfx::cli::Command::None: break;
        }
        usageError("no command given");
    } catch (const UsageError& e) {
        std::fprintf(stderr, "kestrixfax: %s\nTry 'kestrixfax --help' for more information.\n", e.what());
        return kfx::cli::kExitUsage;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "kestrixfax: %s\n", ErrorMsg(ecOutOfMemory).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrixfax: %s\n", e.what());
    }
    return kfx::cli::kExitFailure;
}
