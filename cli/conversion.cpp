/*
 * Runs one fax conversion for the command and turns its failures into messages that name the file
 * at fault. Callers check optionProblem and outputsOf before any work, and startRecognition builds
 * the recogniser pools once. convertFile then checks the requested page, configures a
 * TDuzFaxUnpacker from the options, runs recognition so page turns and PDF text are ready, and
 * picks a writer by format or writes a file per page. When a conversion throws, failureText sorts
 * the exception, and for engine codes it asks inputProblem, which looks at the input's kind and
 * walks its pages for damage.
 */
#include "cli/conversion.h"

#include "engine/unpacker.h"
#include "errors/exceptions.h"
#include "cli/output_names.h"
#include "export/fax_damage.h"
#include "export/fax_unpacker.h"
#include "export/page_files.h"
#include "cli/commands.h"
#include "cli/processors.h"
#include "ocr/recognizer.h"
#include "ocr/text_layer.h"
#include "platform/file_io.h"

#include <filesystem>
#include <new>

namespace kfx::cli {

namespace {

using namespace kfx::platform;

// A page asked for that the fax does not have.
struct MissingPage : std::runtime_error {
    // Keeps the page asked for and the fax's page count so failureText can write "page 5
    // requested, the fax has 3 pages"; the what() text is not used for that message.
    MissingPage(unsigned page, unsigned count) : std::runtime_error("no such page"), page(page), count(count) {}
    unsigned page, count;
};

std::string pagesText(unsigned n)
{
    // 1 gives "1 page"; 0 or 3 give "0 pages" or "3 pages".
    return std::to_string(n) + (n == 1 ? " page" : " pages");
}

// A failure of writing: the output's side whatever the input.
bool writeSide(int code)
{
    // Engine codes arrive negated; a full disk or write-protected medium is blamed on the output
    // name without looking at the input.
    return code == -kErrDiskFull || code == -kErrWriteProtected;
}

// A failure of opening a file, which may be either side's.
bool openFailure(int code)
{
    // These codes could belong to either file, so failureText first asks inputProblem about the
    // input and blames the output only if that says nothing.
    return code == -kErrFileNotFound || code == -kErrPathNotFound || code == -kErrTooManyOpenFiles ||
           code == -kErrAccessDenied;
}

bool singleImage(Format format)
{
    // The formats holding one image per file; TIFF and DCX are left out because they can carry
    // several pages.
    return format == Format::Bmp || format == Format::Pcx || format == Format::Png;
}

unsigned pageCountOf(const std::string& in)
{
    TFaxHeaderRec header{};
    // A header that cannot be read counts as 0 pages, which outputsOf treats as a single output
    // and leaves the failure to the conversion itself.
    return upGetFaxHeader(nullptr, in.c_str(), header) == 0 ? header.PageCount : 0;
}

} // namespace

std::string optionProblem(const ConvertOptions& o, Format format)
{
    // The checks run in order and the first problem found is returned; an empty string means the
    // options go together.
    if (o.page != 0 && (format == Format::Pdf || format == Format::FaxTiff))
        return "--page does not go with PDF or fax TIFF: they keep every page";
    // Fax TIFF is always multi-page; plain TIFF is multi-page only when neither --stacked nor
    // --page picks one image.
    const bool multiPageTiff = format == Format::FaxTiff || (format == Format::Tiff && !o.stacked && o.page == 0);
    if (o.compression && format != Format::Pdf && !multiPageTiff)
        return "--compression goes with PDF and multi-page TIFF outputs (not --stacked or --page)";
    // PDF passes the check above, so packbits has to be refused for it here.
    if (o.compression == fcPackBits && format == Format::Pdf)
        return "--compression packbits goes with TIFF; PDF takes g3 or g4";
    if (o.ocr && format != Format::Pdf)
        return "--ocr goes with PDF outputs";
    if (o.autoRotate && o.stacked)
        return "--auto-rotate does not go with --stacked: pages one under another cannot each be turned";
    if (o.stacked && format != Format::Tiff && format != Format::Bmp && format != Format::Pcx && format != Format::Png)
        return "--stacked goes with tif, bmp, pcx and png outputs";
    return "";
}

std::vector<std::string> outputsOf(const ConvertOptions& o, Format format, const std::string& in,
                                   const std::string& out)
{
    if (!singleImage(format) || o.stacked || o.page != 0)
        return {out};
    // For out.png and a 3-page fax this yields three names from pageFileName (extension, page p of
    // count); a 1-page or unreadable fax keeps the name out.png.
    const unsigned count = pageCountOf(in);
    if (count <= 1)
        return {out};
    std::vector<std::string> names;
    for (unsigned p = 1; p <= count; ++p)
        names.push_back(exporting::pageFileName(out, extensionOf(format), p, count));
    return names;
}

std::string sameFileText(const std::string& in, const std::string& out)
{
    return in + ": the output '" + out + "' is this same file; choose another output name";
}

std::string inputProblem(const std::string& in, int code)
{
    const ApfFileKind kind = awApfFileKind(in.c_str());
    // For an unreadable file, only open, format and read-past-end codes get the engine's message;
    // any other code gives empty, so the caller falls back to the exception text.
    if (kind == ApfFileKind::Unreadable)
        return openFailure(code) || code == ecFaxBadFormat || code == -kErrReadPastEnd ? ErrorMsg(code) : "";
    if (kind == ApfFileKind::Empty || kind == ApfFileKind::NoSignature)
        return exporting::faxProblem(in, code, 0);
    // Which page stops the fax, found by a walk of its pages.
    if (code == -kErrReadPastEnd || code == ecFaxBadFormat) {
        // The page walk runs only for truncation or bad-format codes, and the first damage entry's
        // problem names the page that stops the fax.
        const exporting::FaxDamage found = exporting::findDamage(in);
        if (found.any())
            return found.pages.front().problem;
    }
    if (code == -kErrReadPastEnd)
        return "the fax is cut short: " + ErrorMsg(code);
    if (code == ecFaxBadFormat)
        return "the fax is damaged (its page headers or page data): " + ErrorMsg(code);
    return "";
}

std::string failureText(const std::string& in, const std::string& out, const std::exception& e,
                        const std::string& inShown)
{
    // A Failure already names its file, so its text passes through unchanged.
    if (dynamic_cast<const Failure*>(&e))
        return e.what();
    // inShown replaces a spool path, such as the copy of standard input, with the name the user
    // knows.
    const std::string& name = inShown.empty() ? in : inShown;
    if (const auto* missing = dynamic_cast<const MissingPage*>(&e))
        return name + ": page " + std::to_string(missing->page) + " requested, the fax has " +
               pagesText(missing->count);
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return name + ": " + ErrorMsg(ecOutOfMemory);
    // Only engine exceptions carry a code for XlatException; any other exception is reported by
    // its own text.
    const bool known = dynamic_cast<const EDuzException*>(&e) || dynamic_cast<const EInOutError*>(&e);
    if (!known)
        return name + ": " + e.what();
    const int code = XlatException(e);
    if (code == ecOutputIsInput)
        return sameFileText(name, out);
    if (code == ecOutputExists)
        return out + ": the file exists and was kept (--no-clobber)";
    if (writeSide(code))
        return out + ": " + ErrorMsg(code);
    if (openFailure(code) || code == ecFaxBadFormat || code == -kErrReadPastEnd) {
        const std::string problem = inputProblem(in, code);
        if (!problem.empty())
            return name + ": " + problem;
        if (openFailure(code)) {
            // The input opens: the output cannot be made.
            std::string text = out + ": " + ErrorMsg(code);
            // For -kErrPathNotFound on "dir/x.pdf" with no folder dir, the text becomes
            // "dir/x.pdf: MESSAGE (there is no folder dir)"; the error_code overload keeps exists
            // from throwing.
            const std::filesystem::path folder = std::filesystem::path(out).parent_path();
            std::error_code ec;
            if (code == -kErrPathNotFound && !folder.empty() && !std::filesystem::exists(folder, ec))
                text += " (there is no folder " + folder.string() + ")";
            return text;
        }
    }
    return name + ": " + e.what();
}

RecognitionPools startRecognition(const ConvertOptions& o, Format format, unsigned processes)
{
    RecognitionPools pools;
    // The orientation pool passes true and the text pool false as the second option; a text pool
    // is started only for PDF output.
    if (o.autoRotate)
        pools.orientation = startRecogniser({o.language, true, processes, {}});
    if (o.ocr && format == Format::Pdf)
        pools.text = startRecogniser({o.language, false, processes, {}});
    return pools;
}

ConversionCounts convertFile(const ConvertOptions& o, Format format, const std::string& in, const std::string& out,
                             bool filePerPage, unsigned threads, const PagesDone& onPage,
                             const RecognitionPools& pools)
{
    // A page the fax does not have is named as such, before anything is made.
    if (o.page != 0) {
        TFaxHeaderRec header{};
        // If the header cannot be read, the check is skipped and the unpacker reports the failure
        // later in its own words.
        if (upGetFaxHeader(nullptr, in.c_str(), header) == 0 && o.page > header.PageCount)
            throw MissingPage(o.page, header.PageCount);
    }
    TDuzFaxUnpacker unpacker;
    // Without -j the processors are a ceiling, not a request.
    unpacker.SetThreads(threads, o.jobs == 0);
    unpacker.SetOptions({});
    unpacker.SetInFileName(in);
    unpacker.SetOutFileName(out);
    unpacker.SetNoClobber(o.noClobber);
    unpacker.SetAutoScaleMode(o.autoScale);
    unpacker.SetWhitespaceCompression(o.whitespace);
    unpacker.SetWhitespaceFrom(o.wsFrom);
    unpacker.SetWhitespaceTo(o.wsTo);
    // Scaling is switched on only when --scale was given; otherwise the unpacker keeps its own
    // setting.
    if (o.scale) {
        unpacker.SetScaling(true);
        unpacker.SetHorizMult(o.scale->horizMult);
        unpacker.SetHorizDiv(o.scale->horizDiv);
        unpacker.SetVertMult(o.scale->vertMult);
        unpacker.SetVertDiv(o.scale->vertDiv);
    }
    ConversionCounts counts;
    // Reports come between pages: the decode keeps its speed.
    unpacker.OnPageDone = [&](TComponent*, int page, int done, int count) {
        counts.pages = static_cast<unsigned>(done);
        if (onPage)
            onPage(static_cast<unsigned>(page), static_cast<unsigned>(done), static_cast<unsigned>(count));
    };
    // fcDefault is a placeholder that the multi-page TIFF branch replaces with Group 4 when no
    // compression was asked for.
    unpacker.SetCompression(o.compression.value_or(fcDefault));
    const unsigned page = o.page;
    // Recognition first: the outputs' pages are turned as it finds them,
    // and the PDF's carry the text it reads.
    std::vector<exporting::PdfPageExtras> extras;
    // Recognition reads the input itself before the unpacker writes anything.
    if (pools.orientation || pools.text) {
        const bool text = pools.text != nullptr;
        ocr::FaxRecognition found =
            ocr::recogniseForOutput(in, pools.orientation.get(), pools.text.get(), page);
        // A fax that does not decode fails below as it would without
        // recognition, and says so in the same words.
        extras = std::move(found.extras);
        counts.pagesRecognised = found.pagesRecognised;
        counts.wordsRecognised = found.words;
        counts.recognitionNotes = std::move(found.notes);
        // Counts the pages with a nonzero turn.
        for (const std::uint8_t turn : found.turns)
            counts.pagesTurned += turn != 0;
        // Turns and text are handed over only when recognition succeeded; extras is a local that
        // lives until return, so the pointer passed at 322 stays valid through unpacking.
        if (found.result == 0) {
            unpacker.SetPageTurns(std::move(found.turns));
            if (text)
                unpacker.SetPdfExtras(&extras);
        }
    }
    // A single-image format of a fax of several pages: a file a page, the
    // files made as one set.
    if (filePerPage) {
        const exporting::PageFileFormat pageFormat = format == Format::Bmp   ? exporting::PageFileFormat::Bmp
                                                     : format == Format::Pcx ? exporting::PageFileFormat::Pcx
                                                                             : exporting::PageFileFormat::Png;
        // Cleared so the per-page-file callback alone reports progress, with no double counting.
        unpacker.OnPageDone = nullptr;
        unpacker.UnpackFileToPageFiles(pageFormat, extensionOf(format), [&](unsigned done, unsigned count) {
            counts.pages = done;
            if (onPage)
                onPage(done, done, count);
        });
        counts.badCodes = unpacker.BadCodes();
        return counts;
    }
    switch (format) {
    // A nonzero page writes that one page; zero writes the whole fax.
    case Format::Bmp: page ? unpacker.UnpackPageToBmp(page) : unpacker.UnpackFileToBmp(); break;
    case Format::Pcx: page ? unpacker.UnpackPageToPcx(page) : unpacker.UnpackFileToPcx(); break;
    case Format::Png: page ? unpacker.UnpackPageToPng(page) : unpacker.UnpackFileToPng(); break;
    case Format::Tiff:
        if (page) {
            unpacker.UnpackPageToTiff(page);
        } else if (o.stacked) {
            unpacker.UnpackFileToTiff(); // the pages one under another
        } else {
            // A page a directory, Group 4 unless asked otherwise.
            unpacker.SetCompression(o.compression.value_or(fcGroup4));
            unpacker.UnpackFileToFaxTiff();
        }
        break;
    case Format::Dcx: page ? unpacker.UnpackPageToDcx(page) : unpacker.UnpackFileToDcx(); break;
    // PDF and fax TIFF ignore page, which optionProblem has already refused for them.
    case Format::Pdf: unpacker.UnpackFileToPdf(); break;
    case Format::FaxTiff: unpacker.UnpackFileToFaxTiff(); break;
    }
    // Read after unpacking so it covers every page decoded.
    counts.badCodes = unpacker.BadCodes();
    return counts;
}

} // namespace kfx::cli
