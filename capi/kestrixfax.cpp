// The C interface over the engine and the writers. Every entry point catches
// everything at its edge: a C caller gets a code and a message, never an
// exception. The rules (which page decodes how, what an output may replace,
// what a failure is called) stay where the command has them; this file only
// translates.
#include "kestrixfax/kestrixfax.h"

#include "cli/command_line.h"
#include "cli/conversion.h"
#include "cli/output_names.h"
#include "cli/processors.h"
#include "engine/page_runs.h"
#include "engine/unpacker.h"
#include "errors/exceptions.h"
#include "export/fax_damage.h"
#include "export/fax_info.h"
#include "export/fax_pages.h"
#include "ocr/recognizer.h"
#include "platform/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kfx;

struct kfx_fax {
    std::string shown; // how messages name the fax
    std::string path;  // what the engine opens: the file held by `fd`
    int fd = -1;
    unsigned pageCount = 0;
    TFaxHeaderRec header{};
    std::unique_ptr<TUnpackFax> unpack; // its page index serves page after page
    std::optional<exporting::FaxInfo> counts; // every page's, once asked
    std::string message;

    kfx_fax() = default;
    kfx_fax(const kfx_fax&) = delete;
    kfx_fax& operator=(const kfx_fax&) = delete;
    ~kfx_fax()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

namespace {

// The smallest struct_size each struct takes: the size it had in the first
// version. Fields added later go after these and are only read or written
// when the caller's struct_size covers them.
constexpr std::size_t kFaxInfoSize = sizeof(kfx_fax_info);
constexpr std::size_t kPageInfoSize = sizeof(kfx_page_info);
constexpr std::size_t kPageDamageSize = sizeof(kfx_page_damage);
constexpr std::size_t kBitmapSize = sizeof(kfx_bitmap);
constexpr std::size_t kRunsSize = sizeof(kfx_runs);
// The options' first layout ended at `threads` (languages, ocr and
// auto_rotate came with KESTRIXFAX_0.1); languages, a pointer, starts
// where that struct's size ended, past its padding, so that no new field
// lies in bytes an old program left unset.
constexpr std::size_t kConvertOptionsSize = offsetof(kfx_convert_options, languages);
constexpr std::size_t kRecogniseOptionsSize = sizeof(kfx_recognise_options);

thread_local std::string tMessage;

// Lines go where each operation sends them; none goes here.
std::int32_t noLine(TUnpackFax&, std::uint16_t, const std::uint8_t*, unsigned, unsigned)
{
    return 0;
}

// Records a failure's message for the handle and the thread. Never
// throws: a message that cannot be copied (no memory) leaves none.
int fail(kfx_fax* fax, int status, std::string_view message) noexcept
{
    try {
        tMessage.assign(message);
        if (fax != nullptr)
            fax->message.assign(message);
    } catch (...) {
        tMessage.clear();
        if (fax != nullptr)
            fax->message.clear();
    }
    return status;
}

// The same with the fax's name before `text`.
int failNamed(kfx_fax* fax, int status, const char* text) noexcept
{
    try {
        return fail(fax, status, (fax != nullptr ? fax->shown + ": " : std::string()) + text);
    } catch (...) {
        return fail(fax, status, text);
    }
}

// Hands `value` to the caller's struct, as much of it as their struct_size
// holds, keeping their struct_size.
template <class T>
void deliver(T* out, T value)
{
    const std::size_t size = out->struct_size;
    value.struct_size = size;
    std::memcpy(static_cast<void*>(out), &value, std::min(size, sizeof(T)));
}

template <class T>
bool sizeOk(const T* s, std::size_t least)
{
    return s != nullptr && s->struct_size >= least;
}

// The text the command gives for an engine failure `code` of an operation
// reading `in` (named `shown`) into `out`.
std::string failureWords(const std::string& in, const std::string& out, int code, const std::string& shown)
{
    try {
        CheckException(nullptr, code);
    } catch (const std::exception& e) {
        return cli::failureText(in, out, e, shown);
    }
    return shown + ": " + ErrorMsg(code);
}

bool fileError(int code)
{
    return code <= ecFirstFileError && code >= ecLastFileError;
}

// The status of a failure to read the fax.
int inputStatus(const std::string& path, int code)
{
    if (code == ecOutOfMemory)
        return KFX_ERR_NO_MEMORY;
    switch (awApfFileKind(path.c_str())) {
    case ApfFileKind::Unreadable: return KFX_ERR_OPEN;
    case ApfFileKind::Empty:
    case ApfFileKind::NoSignature: return KFX_ERR_NOT_APF;
    case ApfFileKind::Apf: break;
    }
    if (code == ecDeviceRead)
        return KFX_ERR_TRUNCATED;
    if (code == ecFaxBadFormat)
        return KFX_ERR_DAMAGED;
    if (code == ecBadArgument)
        return KFX_ERR_ARGUMENT;
    if (fileError(code))
        return KFX_ERR_OPEN;
    return KFX_ERR_INTERNAL;
}

// Page `page` of the fax failed to decode with `code`.
int pageFailure(kfx_fax& fax, int code, unsigned page)
{
    if (code == ecOutOfMemory)
        return fail(&fax, KFX_ERR_NO_MEMORY, fax.shown + ": " + ErrorMsg(code));
    return fail(&fax, inputStatus(fax.path, code), fax.shown + ": " + exporting::faxProblem(fax.path, code, page));
}

std::string pagesText(unsigned n)
{
    return std::to_string(n) + (n == 1 ? " page" : " pages");
}

// A page number the fax has, else the failure (the command's words).
int checkPage(kfx_fax& fax, std::uint32_t page)
{
    if (page >= 1 && page <= fax.pageCount)
        return KFX_OK;
    return fail(&fax, KFX_ERR_NO_PAGE,
                fax.shown + ": page " + std::to_string(page) + " requested, the fax has " + pagesText(fax.pageCount));
}

// Runs `body`, turning whatever it throws into a code and a message.
template <class Body>
int guarded(kfx_fax* fax, Body body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        try {
            const std::string words = ErrorMsg(ecOutOfMemory); // the command's words
            return failNamed(fax, KFX_ERR_NO_MEMORY, words.c_str());
        } catch (...) {
            return failNamed(fax, KFX_ERR_NO_MEMORY, "out of memory");
        }
    } catch (const std::exception& e) {
        return failNamed(fax, KFX_ERR_INTERNAL, e.what());
    } catch (...) {
        return failNamed(fax, KFX_ERR_INTERNAL, "unexpected failure");
    }
}

// A name the engine can open for the file behind `fd`, which stays open:
// opening it gives the same file however its own name changes. The path
// `fallback` serves where /proc is not mounted.
std::string pathOf(int fd, const char* fallback)
{
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    if (::access(proc.c_str(), R_OK) == 0)
        return proc;
    return fallback != nullptr ? std::string(fallback) : std::string();
}

// An anonymous file in memory holding `size` bytes from `data`, or -1 with
// errno set.
int memoryFile(const void* data, std::size_t size)
{
    const int fd = ::memfd_create("kestrixfax", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            errno = err;
            return -1;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return fd;
}

// Reads `fd` to its end into an anonymous file in memory; -1 with errno set.
int spoolToMemory(int fd)
{
    const int out = ::memfd_create("kestrixfax", MFD_CLOEXEC);
    if (out < 0)
        return -1;
    std::vector<unsigned char> buffer(64 * 1024);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n == 0)
            return out;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(out);
            errno = err;
            return -1;
        }
        if (::write(out, buffer.data(), static_cast<std::size_t>(n)) != n) {
            const int err = errno != 0 ? errno : ENOSPC;
            ::close(out);
            errno = err;
            return -1;
        }
    }
}

// Makes the handle of the file held by `fd` (owned from here on), named
// `shown`, and checks that it is a fax.
int openHeld(kfx_fax** out, int fd, const char* path, const std::string& shown)
{
    auto fax = std::make_unique<kfx_fax>();
    fax->fd = fd;
    fax->shown = shown;
    fax->path = pathOf(fd, path);
    if (fax->path.empty())
        return fail(nullptr, KFX_ERR_OPEN, shown + ": cannot be read without /proc mounted");
    if (const int e = upGetFaxHeader(nullptr, fax->path.c_str(), fax->header); e < 0)
        return fail(nullptr, inputStatus(fax->path, e), failureWords(fax->path, fax->path, e, shown));
    fax->pageCount = fax->header.PageCount;
    if (const int e = upInitFaxUnpacker(fax->unpack, nullptr, noLine); e < 0)
        return fail(nullptr, e == ecOutOfMemory ? KFX_ERR_NO_MEMORY : KFX_ERR_INTERNAL, shown + ": " + ErrorMsg(e));
    // No event pump to call, and lines as stored.
    upOptionsOff(*fax->unpack, ufYield | ufDoubleHeight);
    *out = fax.release();
    return KFX_OK;
}

// The failure of a system call on `what`, in the command's words.
int systemFailure(const std::string& path, const std::string& shown, int err)
{
    const int code = -platform::classicOpenError(err, path.empty() ? nullptr : path.c_str());
    return fail(nullptr, KFX_ERR_OPEN, failureWords(path, path, code, shown));
}

std::uint32_t yDpi(bool fine)
{
    return fine ? 196 : 98;
}

} // namespace

extern "C" {

int kfx_version(void)
{
    return KFX_VERSION_NUMBER;
}

const char* kfx_version_string(void)
{
    return KFX_VERSION_STRING;
}

const char* kfx_strerror(int code)
{
    switch (code) {
    case KFX_OK: return "no error";
    case KFX_ERR_ARGUMENT: return "bad argument";
    case KFX_ERR_NO_MEMORY: return "out of memory";
    case KFX_ERR_OPEN: return "the file cannot be opened or read";
    case KFX_ERR_NOT_APF: return "not an APF fax file";
    case KFX_ERR_NO_PAGE: return "no such page";
    case KFX_ERR_TRUNCATED: return "the fax is cut short";
    case KFX_ERR_DAMAGED: return "the fax is damaged";
    case KFX_ERR_OUTPUT: return "the output cannot be written";
    case KFX_ERR_OUTPUT_EXISTS: return "the output exists and was kept";
    case KFX_ERR_OUTPUT_IS_INPUT: return "the output is the input";
    case KFX_ERR_TOO_LARGE: return "the page is too large for the output format";
    case KFX_ERR_INTERNAL: return "internal error";
    case KFX_ERR_NO_RECOGNISER: return "text recognition is not installed";
    case KFX_ERR_NO_LANGUAGE: return "the text recognition data of a language is not installed";
    default: return "unknown error";
    }
}

const char* kfx_message(const kfx_fax* fax)
{
    return fax != nullptr ? fax->message.c_str() : tMessage.c_str();
}

int kfx_open_path(kfx_fax** fax, const char* path)
{
    if (fax == nullptr)
        return fail(nullptr, KFX_ERR_ARGUMENT, "kfx_open_path: no place for the handle");
    *fax = nullptr;
    if (path == nullptr)
        return fail(nullptr, KFX_ERR_ARGUMENT, "kfx_open_path: no path");
    return guarded(nullptr, [&]() -> int {
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return systemFailure(path, path, errno);
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            // A folder: what the command says of it.
            ::close(fd);
            TFaxHeaderRec header{};
            const int e = upGetFaxHeader(nullptr, path, header);
            return fail(nullptr, KFX_ERR_OPEN, failureWords(path, path, e < 0 ? e : ecFileNotFound, path));
        }
        if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
            // A pipe or a device is read once, here: the engine reads a
            // fax more than once.
            const int spool = spoolToMemory(fd);
            const int err = errno;
            ::close(fd);
            if (spool < 0)
                return systemFailure(path, path, err);
            return openHeld(fax, spool, nullptr, path);
        }
        return openHeld(fax, fd, path, path);
    });
}

int kfx_open_fd(kfx_fax** fax, int fd, const char* name)
{
    if (fax == nullptr)
        return fail(nullptr, KFX_ERR_ARGUMENT, "kfx_open_fd: no place for the handle");
    *fax = nullptr;
    return guarded(nullptr, [&]() -> int {
        const std::string shown = name != nullptr ? std::string(name) : "file descriptor " + std::to_string(fd);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0)
            return fail(nullptr, KFX_ERR_ARGUMENT, shown + ": not an open file descriptor");
        if (S_ISREG(st.st_mode)) {
            const int held = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            if (held < 0)
                return systemFailure("", shown, errno);
            return openHeld(fax, held, nullptr, shown);
        }
        const int spool = spoolToMemory(fd);
        if (spool < 0)
            return systemFailure("", shown, errno);
        return openHeld(fax, spool, nullptr, shown);
    });
}

int kfx_open_memory(kfx_fax** fax, const void* data, size_t size, const char* name)
{
    if (fax == nullptr)
        return fail(nullptr, KFX_ERR_ARGUMENT, "kfx_open_memory: no place for the handle");
    *fax = nullptr;
    if (data == nullptr && size != 0)
        return fail(nullptr, KFX_ERR_ARGUMENT, "kfx_open_memory: no data");
    return guarded(nullptr, [&]() -> int {
        const std::string shown = name != nullptr ? std::string(name) : std::string("memory");
        const int fd = memoryFile(data, size);
        if (fd < 0)
            return systemFailure("", shown, errno);
        return openHeld(fax, fd, nullptr, shown);
    });
}

void kfx_close(kfx_fax* fax)
{
    delete fax;
}

void kfx_free(void* memory)
{
    std::free(memory);
}

int kfx_get_fax_info(kfx_fax* fax, kfx_fax_info* info)
{
    if (fax == nullptr || !sizeOk(info, kFaxInfoSize))
        return fail(fax, KFX_ERR_ARGUMENT, "kfx_get_fax_info: no handle, or no info of the right size");
    return guarded(fax, [&]() -> int {
        const exporting::FaxInfo header = exporting::readFaxHeader(fax->path);
        kfx_fax_info out{};
        out.page_count = header.pages;
        if (header.date)
            std::snprintf(out.date, sizeof out.date, "%s", header.date->c_str());
        std::snprintf(out.station_id, sizeof out.station_id, "%s", header.stationId.c_str());
        deliver(info, out);
        return KFX_OK;
    });
}

int kfx_get_page_info(kfx_fax* fax, uint32_t page, kfx_page_info* info)
{
    if (fax == nullptr || !sizeOk(info, kPageInfoSize))
        return fail(fax, KFX_ERR_ARGUMENT, "kfx_get_page_info: no handle, or no info of the right size");
    return guarded(fax, [&]() -> int {
        if (const int e = checkPage(*fax, page))
            return e;
        TPageHeaderRec header{};
        if (const int e = upGetPageHeader(fax->unpack.get(), fax->path.c_str(), page, header); e < 0)
            return pageFailure(*fax, e, page);
        kfx_page_info out{};
        out.page = page;
        out.fine = (header.PageFlags & pfHighResolution) ? 1 : 0;
        out.width = (header.PageFlags & pfWide) ? 2048 : 1728;
        out.chunked = (header.PageFlags & pfChunked) ? 1 : 0;
        out.coded_bytes = header.DataLength;
        out.x_dpi = 204;
        out.y_dpi = yDpi(out.fine);
        deliver(info, out);
        return KFX_OK;
    });
}

int kfx_get_page_damage(kfx_fax* fax, uint32_t page, kfx_page_damage* damage)
{
    if (fax == nullptr || !sizeOk(damage, kPageDamageSize))
        return fail(fax, KFX_ERR_ARGUMENT, "kfx_get_page_damage: no handle, or no damage of the right size");
    return guarded(fax, [&]() -> int {
        if (const int e = checkPage(*fax, page))
            return e;
        if (!fax->counts) {
            try {
                fax->counts = exporting::readFaxInfo(fax->path);
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception& e) {
                const int code = XlatException(e);
                return fail(fax, inputStatus(fax->path, code), cli::failureText(fax->path, fax->path, e, fax->shown));
            }
        }
        const exporting::FaxInfo& info = *fax->counts;
        if (page > info.page.size()) {
            // The fax is cut short before this page: its header is not in
            // the file, or not where the chain says.
            TPageHeaderRec header{};
            const int code = upGetPageHeader(fax->unpack.get(), fax->path.c_str(), info.lostFrom, header);
            return pageFailure(*fax, code < 0 ? code : ecDeviceRead, info.lostFrom);
        }
        const exporting::PageInfo& p = info.page[page - 1];
        kfx_page_damage out{};
        out.lines = p.lines;
        out.dropped_lines = p.droppedLines;
        out.bad_codes = p.badCodes;
        out.end_of_page = p.endOfPage ? 1 : 0;
        out.damaged = p.damage.empty() ? 0 : 1;
        if (out.damaged)
            fail(fax, KFX_OK, fax->shown + ": page " + std::to_string(page) + " is " + p.damage);
        deliver(damage, out);
        return KFX_OK;
    });
}

int kfx_decode_page(kfx_fax* fax, uint32_t page, kfx_bitmap* bitmap)
{
    if (fax == nullptr || !sizeOk(bitmap, kBitmapSize))
        return fail(fax, KFX_ERR_ARGUMENT, "kfx_decode_page: no handle, or no bitmap of the right size");
    bitmap->bits = nullptr;
    return guarded(fax, [&]() -> int {
        if (const int e = checkPage(*fax, page))
            return e;
        RasterPage raster;
        if (const int e = exporting::decodeStoredPage(*fax->unpack, fax->path.c_str(), page, raster))
            return pageFailure(*fax, e, page);
        kfx_bitmap out{};
        out.stride = raster.rowBytes();
        out.width = raster.width;
        out.height = raster.height;
        out.x_dpi = 204;
        out.y_dpi = yDpi(raster.highResolution);
        // malloc, so that the bits outlive the handle and go back with
        // kfx_free.
        out.bits = static_cast<unsigned char*>(std::malloc(std::max<std::size_t>(raster.bits.size(), 1)));
        if (out.bits == nullptr)
            throw std::bad_alloc();
        std::memcpy(out.bits, raster.bits.data(), raster.bits.size());
        deliver(bitmap, out);
        return KFX_OK;
    });
}

int kfx_decode_page_runs(kfx_fax* fax, uint32_t page, kfx_runs* runs)
{
    if (fax == nullptr || !sizeOk(runs, kRunsSize))
        return fail(fax, KFX_ERR_ARGUMENT, "kfx_decode_page_runs: no handle, or no runs of the right size");
    runs->changes = nullptr;
    runs->row_start = nullptr;
    return guarded(fax, [&]() -> int {
        if (const int e = checkPage(*fax, page))
            return e;
        RunRows rows;
        if (const int e = decodePageRuns(*fax->unpack, fax->path.c_str(), page, rows))
            return pageFailure(*fax, e, page);
        kfx_runs out{};
        out.width = rows.width;
        out.height = rows.height;
        out.x_dpi = 204;
        out.y_dpi = yDpi(rows.highResolution);
        out.change_count = rows.changes.size();
        std::unique_ptr<std::uint32_t, decltype(&std::free)> changes(
            static_cast<std::uint32_t*>(std::malloc(std::max<std::size_t>(rows.changes.size(), 1) * 4)), std::free);
        std::unique_ptr<std::uint32_t, decltype(&std::free)> starts(
            static_cast<std::uint32_t*>(std::malloc(std::max<std::size_t>(rows.rowStart.size(), 1) * 4)), std::free);
        if (!changes || !starts)
            throw std::bad_alloc();
        std::copy(rows.changes.begin(), rows.changes.end(), changes.get());
        std::copy(rows.rowStart.begin(), rows.rowStart.end(), starts.get());
        out.changes = changes.release();
        out.row_start = starts.release();
        deliver(runs, out);
        return KFX_OK;
    });
}

} // extern "C"

namespace {

// ---- The recogniser, as a library finds it ----

// Where the package installs the recogniser (CMake's libexec folder).
#ifndef KFX_INSTALLED_RECOGNISER
#define KFX_INSTALLED_RECOGNISER "/usr/libexec/kestrixfax/kestrixfax-ocr"
#endif

// The recogniser program: beside this library in the build tree
// (capi/../ocr/), else where its package installs it. Not beside the
// running program, which for a library's user (an interpreter) is
// somebody else's folder; never PATH or the working folder.
std::string recogniserProgram()
{
    Dl_info self{};
    // A function of this file's own, which no other copy of the library
    // loaded in the process can stand in for (as an exported one could).
    if (::dladdr(reinterpret_cast<void*>(&recogniserProgram), &self) != 0 && self.dli_fname != nullptr &&
        self.dli_fname[0] == '/') {
        std::string dir = self.dli_fname;
        dir.erase(dir.rfind('/'));
        const std::string beside = dir + "/../ocr/kestrixfax-ocr";
        if (::access(beside.c_str(), X_OK) == 0)
            return beside;
    }
    return KFX_INSTALLED_RECOGNISER;
}

std::string badLanguagesText(const std::string& languages)
{
    return "'" + languages + "' is not a list of languages (eng, eng+deu)";
}

// Why recognition could not start, as a status and its message (which
// names the package to install).
int recognitionFailure(kfx_fax& fax, const ocr::RecognitionError& e)
{
    switch (e.kind()) {
    case ocr::RecognitionError::Kind::NotInstalled: return fail(&fax, KFX_ERR_NO_RECOGNISER, e.what());
    case ocr::RecognitionError::Kind::MissingLanguage: return fail(&fax, KFX_ERR_NO_LANGUAGE, e.what());
    case ocr::RecognitionError::Kind::BadLanguage: return fail(&fax, KFX_ERR_ARGUMENT, e.what());
    case ocr::RecognitionError::Kind::Failed: break;
    }
    return fail(&fax, KFX_ERR_INTERNAL, e.what());
}

// Recognisers for `pages` pages on at most `threads` processes (0: the
// processors this process may use); raises RecognitionError.
std::unique_ptr<ocr::Recogniser> startRecogniser(const std::string& languages, bool orientation, unsigned threads,
                                                 unsigned pages)
{
    ocr::Recogniser::Options options;
    options.languages = languages;
    options.orientation = orientation;
    options.processes = std::max(1u, std::min(threads != 0 ? threads : cli::usableProcessors(), pages));
    options.program = recogniserProgram();
    return std::make_unique<ocr::Recogniser>(options);
}

// The command's options and format for `o`, or a failure (the command's
// words for a combination it refuses).
int commandOptions(kfx_fax& fax, const kfx_convert_options& o, cli::ConvertOptions& out, cli::Format& format)
{
    switch (o.format) {
    case KFX_FORMAT_PDF: format = cli::Format::Pdf; break;
    case KFX_FORMAT_TIFF: format = cli::Format::Tiff; break;
    case KFX_FORMAT_FAX_TIFF: format = cli::Format::FaxTiff; break;
    case KFX_FORMAT_BMP: format = cli::Format::Bmp; break;
    case KFX_FORMAT_PCX: format = cli::Format::Pcx; break;
    case KFX_FORMAT_PNG: format = cli::Format::Png; break;
    case KFX_FORMAT_DCX: format = cli::Format::Dcx; break;
    default: return fail(&fax, KFX_ERR_ARGUMENT, "no output format " + std::to_string(o.format));
    }
    switch (o.compression) {
    case KFX_COMPRESSION_DEFAULT: break;
    case KFX_COMPRESSION_GROUP3: out.compression = fcGroup3; break;
    case KFX_COMPRESSION_GROUP4: out.compression = fcGroup4; break;
    case KFX_COMPRESSION_PACKBITS: out.compression = fcPackBits; break;
    default: return fail(&fax, KFX_ERR_ARGUMENT, "no compression " + std::to_string(o.compression));
    }
    switch (o.proportions) {
    case KFX_PROPORTIONS_DOUBLE_HEIGHT: out.autoScale = asDoubleHeight; break;
    case KFX_PROPORTIONS_NONE: out.autoScale = asNone; break;
    case KFX_PROPORTIONS_HALF_WIDTH: out.autoScale = asHalfWidth; break;
    default: return fail(&fax, KFX_ERR_ARGUMENT, "no proportions " + std::to_string(o.proportions));
    }
    out.page = o.page;
    out.stacked = o.stacked != 0;
    out.noClobber = o.no_clobber != 0;
    if (o.whitespace_from != 0 && o.whitespace_to != 0) {
        if (o.whitespace_to > o.whitespace_from)
            return fail(&fax, KFX_ERR_ARGUMENT, "whitespace: blank runs of " + std::to_string(o.whitespace_from) +
                                                    " lines cannot grow to " + std::to_string(o.whitespace_to));
        out.whitespace = true;
        out.wsFrom = o.whitespace_from;
        out.wsTo = o.whitespace_to;
    }
    const std::uint32_t factors[] = {o.scale_x_mult, o.scale_x_div, o.scale_y_mult, o.scale_y_div};
    const bool anyFactor = std::any_of(std::begin(factors), std::end(factors), [](std::uint32_t f) { return f != 0; });
    if (anyFactor) {
        if (std::any_of(std::begin(factors), std::end(factors), [](std::uint32_t f) { return f == 0; }))
            return fail(&fax, KFX_ERR_ARGUMENT, "scale: no factor may be 0");
        out.scale = cli::Scale{o.scale_x_mult, o.scale_x_div, o.scale_y_mult, o.scale_y_div};
    }
    out.ocr = o.ocr != 0;
    out.autoRotate = o.auto_rotate != 0;
    if (o.languages != nullptr)
        out.language = o.languages;
    if ((out.ocr || out.autoRotate) && !ocr::validLanguages(out.language))
        return fail(&fax, KFX_ERR_ARGUMENT, badLanguagesText(out.language));
    if (const std::string problem = cli::optionProblem(out, format); !problem.empty())
        return fail(&fax, KFX_ERR_ARGUMENT, problem);
    if (o.page != 0)
        return checkPage(fax, o.page);
    return KFX_OK;
}

// A PDF of the whole fax, no recognition.
kfx_convert_options defaultConvertOptions()
{
    kfx_convert_options o{};
    o.struct_size = sizeof o;
    o.format = KFX_FORMAT_PDF;
    return o;
}

// Whether a caller's struct of `size` bytes holds the field at `offset` of
// `bytes` whole.
constexpr bool covers(std::size_t size, std::size_t offset, std::size_t bytes)
{
    return size >= offset + bytes;
}

int readOptions(kfx_fax* fax, const kfx_convert_options* options, kfx_convert_options& o)
{
    if (fax == nullptr || !sizeOk(options, kConvertOptionsSize))
        return fail(fax, KFX_ERR_ARGUMENT, "no handle, or no options of the right size");
    o = defaultConvertOptions();
    const std::size_t size = options->struct_size;
    std::memcpy(static_cast<void*>(&o), options, std::min(size, sizeof o));
    // A field the caller's layout does not hold whole keeps its default:
    // their struct ends before it, and what lies there is not theirs.
    const kfx_convert_options defaults = defaultConvertOptions();
    if (!covers(size, offsetof(kfx_convert_options, ocr), sizeof o.ocr))
        o.ocr = defaults.ocr;
    if (!covers(size, offsetof(kfx_convert_options, auto_rotate), sizeof o.auto_rotate))
        o.auto_rotate = defaults.auto_rotate;
    if (!covers(size, offsetof(kfx_convert_options, languages), sizeof o.languages))
        o.languages = defaults.languages;
    return KFX_OK;
}

// The status of a conversion's failure `e` (the input is held open: a file
// that cannot be opened is the output's).
int conversionStatus(const std::string& in, const std::exception& e)
{
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return KFX_ERR_NO_MEMORY;
    const int code = XlatException(e);
    switch (code) {
    case ecOutputIsInput: return KFX_ERR_OUTPUT_IS_INPUT;
    case ecOutputExists: return KFX_ERR_OUTPUT_EXISTS;
    case ecBmpTooTall:
    case ecPcxTooLarge:
    case ecTiffTooLarge:
    case ecDcxTooManyPages: return KFX_ERR_TOO_LARGE;
    case ecNoPages: return KFX_ERR_NO_PAGE;
    case -platform::kErrDiskFull:
    case -platform::kErrWriteProtected: return KFX_ERR_OUTPUT;
    case ecDeviceRead:
    case ecFaxBadFormat: return inputStatus(in, code);
    case ecBadArgument: return KFX_ERR_ARGUMENT;
    default: break;
    }
    if (fileError(code))
        return awApfFileKind(in.c_str()) == ApfFileKind::Apf ? KFX_ERR_OUTPUT : KFX_ERR_OPEN;
    return KFX_ERR_INTERNAL;
}

// Converts the fax into `out`, a file a page when `filePerPage`.
int convertInto(kfx_fax& fax, const cli::ConvertOptions& o, cli::Format format, const std::string& out,
                bool filePerPage, unsigned threads)
{
    // Recognisers for this conversion alone, ended before it returns.
    cli::RecognitionPools pools;
    try {
        const unsigned pages = o.page != 0 ? 1 : std::max(1u, fax.pageCount);
        if (o.autoRotate)
            pools.orientation = startRecogniser(o.language, true, threads, pages);
        if (o.ocr && format == cli::Format::Pdf)
            pools.text = startRecogniser(o.language, false, threads, pages);
    } catch (const ocr::RecognitionError& e) {
        return recognitionFailure(fax, e);
    }
    try {
        cli::convertFile(o, format, fax.path, out, filePerPage, threads, {}, pools);
    } catch (const std::exception& e) {
        return fail(&fax, conversionStatus(fax.path, e), cli::failureText(fax.path, out, e, fax.shown));
    }
    return KFX_OK;
}

// The failure `code` (an engine code) of writing `out`, named as the
// command names it.
int outputFailure(kfx_fax& fax, const std::string& out, int code)
{
    try {
        CheckException(nullptr, code);
    } catch (const std::exception& e) {
        return fail(&fax, conversionStatus(fax.path, e), cli::failureText(fax.path, out, e, fax.shown));
    }
    return fail(&fax, KFX_ERR_OUTPUT, out + ": " + ErrorMsg(code));
}

// A private folder in $TMPDIR (else /tmp), removed with all it holds.
class PrivateFolder {
public:
    PrivateFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrixfax-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~PrivateFolder()
    {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Memory handed out to the caller, freed with kfx_free (std::free).
using Bytes = std::unique_ptr<unsigned char, decltype(&std::free)>;

// Converts the fax into `bytes` of `size`: the file the writers make, made
// in a private folder and read back into memory the caller may keep.
int convertToBytes(kfx_fax& fax, cli::ConvertOptions command, cli::Format format, unsigned threads, Bytes& bytes,
                   std::size_t& size)
{
    command.noClobber = false; // the folder is ours
    const PrivateFolder folder;
    if (folder.path().empty())
        return fail(&fax, KFX_ERR_OUTPUT, fax.shown + ": no temporary folder: " + std::strerror(errno));
    const std::string out = folder.path() + "/fax." + cli::extensionOf(format);
    if (const int e = convertInto(fax, command, format, out, false, threads))
        return e;
    platform::InputFile file;
    if (const int e = file.open(out.c_str()))
        return fail(&fax, KFX_ERR_OUTPUT, out + ": " + ErrorMsg(-e));
    std::error_code ec;
    const std::uintmax_t length = std::filesystem::file_size(out, ec);
    if (ec)
        return fail(&fax, KFX_ERR_OUTPUT, out + ": " + ec.message());
    Bytes read(static_cast<unsigned char*>(std::malloc(std::max<std::uintmax_t>(length, 1))), std::free);
    if (!read)
        throw std::bad_alloc();
    if (const int e = file.readExact(read.get(), length))
        return fail(&fax, KFX_ERR_OUTPUT, out + ": " + ErrorMsg(-e));
    bytes = std::move(read);
    size = length;
    return KFX_OK;
}

} // namespace

extern "C" {

// kfx_convert_options_init in two versions. A program built against the
// first layout calls the first (KESTRIXFAX_0), whose struct is no larger
// than that layout: it fills that much alone. A program built since binds
// to the second (KESTRIXFAX_0.1, the default), which fills the whole.
__asm__(".symver kfx_convert_options_init_first, kfx_convert_options_init@KESTRIXFAX_0");
__asm__(".symver kfx_convert_options_init_0_1, kfx_convert_options_init@@KESTRIXFAX_0.1");

KFX_API void kfx_convert_options_init_first(kfx_convert_options* options)
{
    if (options == nullptr)
        return;
    kfx_convert_options o = defaultConvertOptions();
    o.struct_size = kConvertOptionsSize;
    std::memcpy(static_cast<void*>(options), &o, kConvertOptionsSize);
}

KFX_API void kfx_convert_options_init_0_1(kfx_convert_options* options)
{
    if (options != nullptr)
        *options = defaultConvertOptions();
}

int kfx_convert_to_file(kfx_fax* fax, const kfx_convert_options* options, const char* out_path)
{
    kfx_convert_options o;
    if (const int e = readOptions(fax, options, o))
        return e;
    return guarded(fax, [&]() -> int {
        if (out_path == nullptr || *out_path == '\0')
            return fail(fax, KFX_ERR_ARGUMENT, fax->shown + ": no output name");
        cli::ConvertOptions command;
        cli::Format format{};
        if (const int e = commandOptions(*fax, o, command, format))
            return e;
        // An extension naming another format than the one asked for is
        // refused, as the command refuses it.
        try {
            cli::outputFormat(format, false, out_path);
        } catch (const cli::UsageError& e) {
            return fail(fax, KFX_ERR_ARGUMENT, e.what());
        }
        const std::size_t files = cli::outputsOf(command, format, fax->path, out_path).size();
        if (files > 1 || !cli::extensionOfName(out_path).empty())
            return convertInto(*fax, command, format, out_path, files > 1, o.threads);
        // The writers would add an extension to a name without: the file is
        // made aside and put under the name as given, with the rules of
        // every output.
        Bytes bytes(nullptr, std::free);
        std::size_t length = 0;
        if (const int e = convertToBytes(*fax, command, format, o.threads, bytes, length))
            return e;
        platform::OutputRules rules;
        rules.protect = fax->path.c_str();
        rules.noReplace = command.noClobber;
        if (const int e = platform::writeWholeFile(out_path, bytes.get(), length, rules))
            return outputFailure(*fax, out_path, -e);
        return KFX_OK;
    });
}

int kfx_convert_to_memory(kfx_fax* fax, const kfx_convert_options* options, unsigned char** data, size_t* size)
{
    if (data == nullptr || size == nullptr)
        return fail(fax, KFX_ERR_ARGUMENT, "kfx_convert_to_memory: no place for the bytes");
    *data = nullptr;
    *size = 0;
    kfx_convert_options o;
    if (const int e = readOptions(fax, options, o))
        return e;
    return guarded(fax, [&]() -> int {
        cli::ConvertOptions command;
        cli::Format format{};
        if (const int e = commandOptions(*fax, o, command, format))
            return e;
        const std::size_t files = cli::outputsOf(command, format, fax->path, "fax").size();
        if (files > 1)
            return fail(fax, KFX_ERR_ARGUMENT,
                        fax->shown + ": " + std::to_string(files) + " pages make " + std::to_string(files) +
                            " files, which one buffer cannot take; ask for stacked or for one page");
        Bytes bytes(nullptr, std::free);
        std::size_t length = 0;
        if (const int e = convertToBytes(*fax, command, format, o.threads, bytes, length))
            return e;
        *data = bytes.release();
        *size = length;
        return KFX_OK;
    });
}

} // extern "C"

namespace {

// The page texts recognisers started for the call gave (`orientation`:
// the pages' turns instead of their words), whole or not at all: a page
// they failed on (one died or hung) fails the call, as a page that does not
// decode does; its text would be missing without a word of why.
int recogniseInto(kfx_fax& fax, std::uint32_t page, const std::string& languages, bool orientation,
                  unsigned threads, std::vector<ocr::PageText>& texts, std::vector<unsigned>& numbers)
{
    std::unique_ptr<ocr::Recogniser> recogniser;
    try {
        recogniser = startRecogniser(languages, orientation, threads, page != 0 ? 1 : std::max(1u, fax.pageCount));
    } catch (const ocr::RecognitionError& e) {
        return recognitionFailure(fax, e);
    }
    if (const int e = ocr::recogniseFax(fax.path.c_str(), page, *recogniser, texts)) {
        if (page != 0)
            return pageFailure(fax, e, page);
        if (e == ecOutOfMemory)
            return fail(&fax, KFX_ERR_NO_MEMORY, fax.shown + ": " + ErrorMsg(e));
        const std::string problem = cli::inputProblem(fax.path, e);
        return fail(&fax, inputStatus(fax.path, e), fax.shown + ": " + (problem.empty() ? ErrorMsg(e) : problem));
    }
    numbers.clear();
    for (std::size_t i = 0; i < texts.size(); ++i)
        numbers.push_back(page != 0 ? page : static_cast<unsigned>(i + 1));
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (texts[i].note == ocr::kRecogniserFailed)
            return fail(&fax, KFX_ERR_INTERNAL,
                        fax.shown + ": page " + std::to_string(numbers[i]) + ": " + ocr::kRecogniserFailed);
    return KFX_OK;
}

std::uint32_t clampedTo(int value, std::uint32_t limit)
{
    return value <= 0 ? 0 : std::min(static_cast<std::uint32_t>(value), limit);
}

// The caller's block: the struct, its words, then the text and the
// words' texts, in one allocation that kfx_free_page_text frees.
kfx_page_text* pageTextBlock(const std::string& text, const std::vector<kfx_word>& words,
                             const std::vector<const std::string*>& wordTexts)
{
    const std::size_t wordsAt = (sizeof(kfx_page_text) + alignof(kfx_word) - 1) / alignof(kfx_word) * alignof(kfx_word);
    const std::size_t textAt = wordsAt + words.size() * sizeof(kfx_word);
    std::size_t size = textAt + text.size() + 1;
    for (const std::string* w : wordTexts)
        size += w->size() + 1;
    auto* block = static_cast<unsigned char*>(std::malloc(size));
    if (block == nullptr)
        throw std::bad_alloc();
    auto* out = new (block) kfx_page_text{};
    out->words = words.empty() ? nullptr : reinterpret_cast<kfx_word*>(block + wordsAt);
    out->word_count = words.size();
    char* chars = reinterpret_cast<char*>(block + textAt);
    out->text = chars;
    out->text_size = text.size();
    std::memcpy(chars, text.c_str(), text.size() + 1);
    chars += text.size() + 1;
    for (std::size_t i = 0; i < words.size(); ++i) {
        kfx_word* w = new (block + wordsAt + i * sizeof(kfx_word)) kfx_word(words[i]);
        std::memcpy(chars, wordTexts[i]->c_str(), wordTexts[i]->size() + 1);
        w->text = chars;
        chars += wordTexts[i]->size() + 1;
    }
    return out;
}

} // namespace

extern "C" {

void kfx_recognise_options_init(kfx_recognise_options* options)
{
    if (options == nullptr)
        return;
    *options = kfx_recognise_options{};
    options->struct_size = sizeof *options;
}

int kfx_recognise_page(kfx_fax* fax, uint32_t page, const kfx_recognise_options* options, kfx_page_text** text)
{
    if (text == nullptr)
        return fail(fax, KFX_ERR_ARGUMENT, "kfx_recognise_page: no place for the text");
    *text = nullptr;
    if (fax == nullptr || (options != nullptr && !sizeOk(options, kRecogniseOptionsSize)))
        return fail(fax, KFX_ERR_ARGUMENT, "kfx_recognise_page: no handle, or no options of the right size");
    kfx_recognise_options o;
    kfx_recognise_options_init(&o);
    if (options != nullptr)
        std::memcpy(static_cast<void*>(&o), options, std::min(options->struct_size, sizeof o));
    return guarded(fax, [&]() -> int {
        if (page != 0)
            if (const int e = checkPage(*fax, page))
                return e;
        const std::string languages = o.languages != nullptr ? o.languages : "eng";
        if (!ocr::validLanguages(languages))
            return fail(fax, KFX_ERR_ARGUMENT, badLanguagesText(languages));
        std::vector<ocr::PageText> texts;
        std::vector<unsigned> numbers;
        if (const int e = recogniseInto(*fax, page, languages, false, o.threads, texts, numbers))
            return e;
        std::string all;
        std::vector<kfx_word> words;
        std::vector<const std::string*> wordTexts;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const ocr::PageText& t = texts[i];
            all += ocr::printedPageText(t);
            // The recogniser read the page at its true proportions: a
            // normal page's rows twice.
            TPageHeaderRec header{};
            if (const int e = upGetPageHeader(fax->unpack.get(), fax->path.c_str(), numbers[i], header); e < 0)
                return pageFailure(*fax, e, numbers[i]);
            const int rowsEach = (header.PageFlags & pfHighResolution) ? 1 : 2;
            const std::uint32_t height = (t.height + rowsEach - 1) / rowsEach;
            for (const ocr::Word& w : t.words) {
                kfx_word out{};
                out.page = numbers[i];
                out.left = clampedTo(w.left, t.width);
                out.right = clampedTo(w.right, t.width);
                out.top = clampedTo(w.top / rowsEach, height);
                out.bottom = clampedTo((w.bottom + rowsEach - 1) / rowsEach, height);
                out.confidence = clampedTo(w.confidence, 100);
                out.flags = (w.lineStart ? KFX_WORD_LINE_START : 0u) |
                            (w.paragraphStart ? KFX_WORD_PARAGRAPH_START : 0u) |
                            (w.blockStart ? KFX_WORD_BLOCK_START : 0u);
                words.push_back(out);
                wordTexts.push_back(&w.text);
            }
        }
        kfx_page_text* out = pageTextBlock(all, words, wordTexts);
        out->first_page = page != 0 ? page : 1;
        out->page_count = static_cast<std::uint32_t>(texts.size());
        *text = out;
        return KFX_OK;
    });
}

void kfx_free_page_text(kfx_page_text* text)
{
    std::free(text);
}

int kfx_page_orientation(kfx_fax* fax, uint32_t page, int* degrees)
{
    if (degrees == nullptr)
        return fail(fax, KFX_ERR_ARGUMENT, "kfx_page_orientation: no place for the turn");
    *degrees = KFX_ORIENTATION_UNKNOWN;
    if (fax == nullptr)
        return fail(fax, KFX_ERR_ARGUMENT, "kfx_page_orientation: no handle");
    return guarded(fax, [&]() -> int {
        if (const int e = checkPage(*fax, page))
            return e;
        std::vector<ocr::PageText> texts;
        std::vector<unsigned> numbers;
        if (const int e = recogniseInto(*fax, page, "eng", true, 1, texts, numbers))
            return e;
        if (!texts.empty() && texts[0].orientation >= 0)
            *degrees = texts[0].orientation % 360;
        return KFX_OK;
    });
}

} // extern "C"
