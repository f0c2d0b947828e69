/*
 * Chooses output formats and names. outputFormat reconciles the requested format with the output's
 * extension, turns TIFF into fax TIFF for several pages, and raises UsageError on a conflict.
 * batchOutputName places a batch input's output beside the input or under an output folder.
 * pageFileName numbers per-page files. extensionOf gives the lower-case extension of each format,
 * and formatName the name used in messages.
 */
#include "cli/output_names.h"

#include "cli/command_line.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace kfx::cli {

namespace {

// Extensions of pictures and documents that are not ours to write: an
// output named so would be mistaken for one.
bool namesOtherFormat(const std::string& extension)
{
    static const char* const kOthers[] = {"jpg", "jpeg", "jpe", "jfif", "gif", "webp", "jp2", "jxl",
                                          "heic", "avif", "pbm", "pgm", "ppm", "pnm", "pam", "ps", "eps",
                                          "svg", "xpm", "ico", "apf", "g3", "fax", "txt", "json", "html"};
    return std::find(std::begin(kOthers), std::end(kOthers), extension) != std::end(kOthers);
}

const char* formatName(Format f)
{
    switch (f) {
    case Format::Bmp: return "BMP";
    case Format::Tiff: return "TIFF";
    case Format::Pcx: return "PCX";
    case Format::Dcx: return "DCX";
    case Format::Pdf: return "PDF";
    case Format::FaxTiff: return "fax TIFF";
    case Format::Png: return "PNG";
    }
    return "";
}

} // namespace

const char* extensionOf(Format format)
{
    switch (format) {
    case Format::Bmp: return "bmp";
    case Format::Tiff: return "tif";
    case Format::Pcx: return "pcx";
    case Format::Dcx: return "dcx";
    case Format::Pdf: return "pdf";
    case Format::FaxTiff: return "tif";
    case Format::Png: return "png";
    }
    return "";
}

std::string extensionOfName(const std::string& path)
{
    const std::size_t mark = path.find_last_of("./");
    if (mark == std::string::npos || path[mark] != '.')
        return {};
    return path.substr(mark + 1);
}

Format outputFormat(std::optional<Format> given, bool multipage, const std::string& out)
{
    const std::string extension = lowerCase(extensionOfName(out));
    // faxtiff is a format value, not an extension, so a file named x.faxtiff names no format.
    std::optional<Format> named = extension == "faxtiff" ? std::nullopt : parseFormat(extension);
    if (!given) {
        if (!named)
            throw UsageError("cannot tell the format from '" + out + "': give --format (bmp, tif, pcx, dcx, pdf, faxtiff or png)");
        given = named;
    }
    Format format = *given;
    // A plain TIFF request becomes fax TIFF for several pages. The .tif name still matches, which
    // is what tiffs allows below.
    if (multipage && format == Format::Tiff)
        format = Format::FaxTiff;
    const bool tiffs = named == Format::Tiff && format == Format::FaxTiff;
    // An unknown extension passes unless it is in the list of other formats. "scan.jpg" or
    // "scan.JPG" with png asked for is refused; "scan.2024" is not.
    if ((named && *named != format && !tiffs) || (!named && namesOtherFormat(extension)))
        throw UsageError(out + ": the name says " + (named ? formatName(*named) : lowerCase(extension)) +
                         ", the format asked for is " + formatName(format) + "; name the output ." +
                         extensionOf(format) + " or leave out --format");
    return format;
}

std::string batchOutputName(Format format, const std::string& in, const std::string& outputDir, bool mirror)
{
    namespace fs = std::filesystem;
    if (outputDir.empty() && !mirror) // beside the input
        return fs::path(in).replace_extension(extensionOf(format)).string();
    fs::path rel = fs::path(in).filename();
    if (mirror) {
        fs::path p = fs::path(in).lexically_normal();
        // A path that is absolute or climbs above the current folder is made absolute, with ..
        // resolved against the real folders. relative_path then drops the root so the path nests
        // under the output folder: "../x/a.fax" run from /d/w becomes /d/x/a.fax, then d/x/a.fax.
        if (p.is_absolute() || (!p.empty() && *p.begin() == ".."))
            p = fs::weakly_canonical(fs::absolute(p));
        rel = p.relative_path();
    }
    fs::path out = fs::path(outputDir.empty() ? std::string(".") : outputDir) / rel;
    out.replace_extension(extensionOf(format));
    return out.string();
}

std::string pageFileName(const std::string& out, Format format, unsigned page, unsigned count)
{
    std::string number = std::to_string(page);
    // Page numbers are padded to the width of the count: page 7 of 12 becomes "07", while page 7
    // of 9 stays "7".
    const std::size_t digits = std::to_string(count).size();
    if (number.size() < digits)
        number.insert(0, digits - number.size(), '0');
    const std::string extension = extensionOfName(out);
    if (extension.empty())
        return out + "-" + number + "." + extensionOf(format);
    return out.substr(0, out.size() - extension.size() - 1) + "-" + number + "." + extension;
}

} // namespace kfx::cli
