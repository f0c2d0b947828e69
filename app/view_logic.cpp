/*
 * Holds the viewer's logic that needs no window: fitting, stepping and parsing the zoom, keeping a
 * point still when the scale changes, status and damage messages, command-line parsing, the
 * settings and state folders, and the recent-files list. The functions share no state. The zoom
 * functions rely on kZoomPresets, kMinPercent and kMaxPercent; readSettings and writeSettings both
 * use a fixed record of kBufferSize bytes, so changing that size changes the file's layout.
 */
#include "app/view_logic.h"

#include "platform/file_io.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cctype>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kfx::app {

int fitPercent(bool wholePage, int paperWidth, int paperHeight, int areaWidth, int areaHeight, int bar)
{
    // Any size that is zero or negative gives 100%.
    if (paperWidth <= 0 || paperHeight <= 0 || areaWidth <= 0 || areaHeight <= 0)
        return 100;
    // 64-bit, so 100 * area cannot overflow; the division truncates.
    auto percentOf = [](std::int64_t area, std::int64_t paper) { return static_cast<int>(100 * area / paper); };
    int p = percentOf(areaWidth, paperWidth);
    // Example: paper 1728 by 2200 in an area 864 by 1000 gives 50 across and 45 down, so Fit Page
    // takes 45.
    if (wholePage)
        p = std::min(p, percentOf(areaHeight, paperHeight));
    // The view shows paper * p / 100 pixels: taller than the area, a
    // vertical scroll bar takes its width.
    else if (std::int64_t{paperHeight} * p / 100 > areaHeight)
        p = percentOf(std::max(1, areaWidth - bar), paperWidth);
    // Fit Width example: the same paper at 50% is 1100 rows, more than 1000, so with a 17-pixel
    // bar it becomes 847 * 100 / 1728 = 49; either result is then kept within 1 to kMaxPercent.
    return std::clamp(p, 1, kMaxPercent);
}

int zoomInStep(int p)
{
    // The first preset, in the table's order, above p; 0 when there is none, which wheelZoom takes
    // as no step.
    for (int preset : kZoomPresets)
        if (preset > p)
            return preset;
    return 0;
}

int zoomOutStep(int p)
{
    // The last preset, in the table's order, below p; 0 when there is none.
    int below = 0;
    for (int preset : kZoomPresets)
        if (preset < p)
            below = preset;
    return below;
}

int wheelZoom(int percent, int notches)
{
    int p = percent;
    // One preset step per notch, positive zooming in and negative zooming out, stopping at the
    // last preset reached; 0 notches leave the percent as it is.
    for (int i = 0; i < std::abs(notches); ++i) {
        const int next = notches > 0 ? zoomInStep(p) : zoomOutStep(p);
        if (next == 0)
            break;
        p = next;
    }
    return p;
}

namespace {

std::string trimmed(const std::string& text, const char* blanks = " \t")
{
    // An all-blank string gives an empty one; otherwise blanks are cut from both ends.
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

ZoomEntry zoomEntry(const std::string& text)
{
    const std::string t = trimmed(text);
    std::string lower = t;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Matched after trimming and without regard to case, so " Fit Page " works too.
    if (lower == "fit width")
        return {ZoomEntry::Kind::FitWidth, 0, {}};
    if (lower == "fit page")
        return {ZoomEntry::Kind::FitPage, 0, {}};
    // A trailing percent sign is dropped along with blanks before it: "150 %" reads 150.
    const std::string number = t.empty() || t.back() != '%' ? t : trimmed(t.substr(0, t.size() - 1));
    // At most six digits keeps stoi within int; signs, points and inner blanks fail the digit test
    // and are refused.
    const bool digits = !number.empty() && number.size() <= 6 &&
                        std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c); });
    const int value = digits ? std::stoi(number) : 0;
    if (digits && value >= kMinPercent && value <= kMaxPercent)
        return {ZoomEntry::Kind::Percent, value, {}};
    // The message quotes the trimmed entry.
    return {ZoomEntry::Kind::Refused, 0,
            "The zoom goes from " + std::to_string(kMinPercent) + "% to " + std::to_string(kMaxPercent) +
                "%, or Fit Width or Fit Page: \"" + t + "\" is not a zoom."};
}

std::string zoomText(int percent)
{
    return std::to_string(percent) + "%";
}

ScrollPosition scrollKeepingPoint(ScrollPosition before, const ScaleFactors& from, const ScaleFactors& to,
                                  ScrollPosition at)
{
    // The point in unscaled page pixels, then scaled anew.
    const double x = (before.x + at.x) * double(from.hDiv) / from.hMult;
    const double y = (before.y + at.y) * double(from.vDiv) / from.vMult;
    // Example: from scale 1/1 to 2/1, scroll 100 and point 50 across: x = 150 page pixels, 300
    // scaled, so the new scroll is 250 and the point stays 50 from the edge.
    return {static_cast<int>(std::lround(x * to.hMult / to.hDiv)) - at.x,
            static_cast<int>(std::lround(y * to.vMult / to.vDiv)) - at.y};
}

std::string firstShowPath(const std::string& defaultDirectory, const std::string& commandLine,
                          const std::function<bool(const std::string&)>& exists)
{
    // An absolute path is used as given.
    if (!commandLine.empty() && commandLine[0] == '/')
        return commandLine;
    // A path found as given, or no default folder, leaves it as it is; an empty command line with
    // a default folder gives the folder with a slash.
    if (defaultDirectory.empty() || exists(commandLine))
        return commandLine;
    std::string joined = defaultDirectory;
    if (joined.back() != '/')
        joined += '/';
    return joined + commandLine;
}

std::string statusFirstPage(unsigned pages, const std::string& fileName)
{
    return "  Viewing page 1 of " + std::to_string(pages) + " in " + fileName;
}

std::string statusPage(unsigned page, unsigned pages, const std::string& fileName)
{
    return "  Viewing page " + std::to_string(page) + " of " + std::to_string(pages) + " in " +
           fileName;
}

std::string statusNoSuchPage(unsigned page, unsigned pages)
{
    // Example: page 7 of a five-page fax gives "  Page 7 is not in this fax: pages 1 to 5".
    const std::string has = pages == 1 ? "page 1 only" : "pages 1 to " + std::to_string(pages);
    return "  Page " + std::to_string(page) + " is not in this fax: " + has;
}

DamageNotice damageNotice(const std::string& fax, const std::vector<std::string>& problems, unsigned first,
                          unsigned wholeUpTo, const std::string& verb)
{
    // Matched without case: anything but print reads as converted in the text, while the verb is
    // used as given in the question and the action.
    std::string lower = verb;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string text = baseName(fax) + " cannot be " + (lower == "print" ? "printed" : "converted") + " whole: ";
    for (std::size_t i = 0; i < problems.size(); ++i)
        text += (i > 0 ? "; " : "") + problems[i];
    text += ".";
    DamageNotice notice;
    // No whole page from first on: the notice has the text only and no action.
    if (wholeUpTo < first) {
        text += "\n\nNo page before the damage can be " + std::string(lower == "print" ? "printed" : "converted") +
                ". The pages that can be read are still shown in the window.";
        notice.text = text;
        return notice;
    }
    // pages is for the question and Pages for the action: first 1, wholeUpTo 3 and verb Print give
    // "Print pages 1 to 3, which are whole, or cancel?" and "Print Pages 1-3".
    const std::string pages = wholeUpTo == first ? "page " + std::to_string(first)
                                                 : "pages " + std::to_string(first) + " to " + std::to_string(wholeUpTo);
    const std::string Pages = wholeUpTo == first ? "Page " + std::to_string(first)
                                                 : "Pages " + std::to_string(first) + "-" + std::to_string(wholeUpTo);
    text += "\n\n" + verb + " " + pages + ", which are whole, or cancel?";
    // One page turns the last "which are" (nine characters) into "which is".
    if (wholeUpTo == first)
        text.replace(text.rfind("which are"), 9, "which is");
    notice.text = text;
    notice.action = verb + " " + Pages;
    return notice;
}

std::optional<long> parseInteger(const std::string& text)
{
    std::size_t i = 0;
    bool negative = false;
    // A leading sign is allowed; an empty string or a sign alone gives nothing.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == text.size())
        return std::nullopt;
    long value = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
        // Checked before the digit is added: a value of at most (LONG_MAX - 9) / 10 leaves room
        // for any digit, so the result never passes LONG_MAX.
        if (value > (LONG_MAX - 9) / 10)
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

std::string baseName(const std::string& path)
{
    // Only '/' separates; a path ending in a slash gives an empty name.
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string bufferText(const std::string& text)
{
    // One byte short of the record, leaving room for the NUL that writeSettings' zeroed record
    // puts after it.
    return text.substr(0, kBufferSize - 1);
}

namespace {

// Our folder in the XDG base directory `variable` names (an absolute path),
// else in its default under the home folder.
std::string xdgFolder(const char* variable, const char* underHome)
{
    const char* xdg = std::getenv(variable);
    // Only an absolute value counts; a relative or empty one falls back to the default under home.
    if (xdg && *xdg == '/')
        return std::string(xdg) + "/kestrixfax";
    const char* home = std::getenv("HOME");
    // With HOME unset or empty, /tmp is used in its place.
    return std::string(home && *home ? home : "/tmp") + underHome + "/kestrixfax";
}

} // namespace

std::string settingsFolder()
{
    return xdgFolder("XDG_CONFIG_HOME", "/.config");
}

std::string stateFolder()
{
    return xdgFolder("XDG_STATE_HOME", "/.local/state");
}

std::string printLogPath()
{
    const std::string folder = stateFolder();
    std::error_code ignored;
    // Errors in making the folder are ignored; the path is returned whether or not it could be
    // made.
    std::filesystem::create_directories(folder, ignored);
    return folder + "/FAXPRINT.LOG";
}

bool readSettings(std::string& directory, const std::string& folder)
{
    const std::string path = folder + "/" + kSettingsFileName;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened returns false and leaves directory as it was.
    if (!f)
        return false;
    // The zeroed record gives a NUL after a short read.
    std::array<char, kBufferSize> record{};
    const std::size_t n = std::fread(record.data(), 1, record.size(), f);
    std::fclose(f);
    // A record without a NUL is read as 179 characters.
    const std::size_t len = strnlen(record.data(), std::min(n, kBufferSize - 1));
    directory.assign(record.data(), len);
    return true;
}

int writeSettings(const std::string& directory, const std::string& folder)
{
    // The whole fixed-size record is written, the text followed by zeros, whatever its length.
    std::array<char, kBufferSize> record{};
    const std::string text = bufferText(directory);
    std::memcpy(record.data(), text.data(), text.size());
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    // A folder that cannot be made returns its error through classicError, before any write.
    if (made)
        return platform::classicError(made.value());
    const std::string path = folder + "/" + kSettingsFileName;
    return platform::writeWholeFile(path.c_str(), record.data(), record.size());
}

ViewerArgs parseViewerArgs(const std::vector<std::string>& args)
{
    ViewerArgs out;
    bool options = true;
    std::vector<std::string> files;
    std::string printOnly; // an option that only printing takes
    // Sets Usage mode with the reason and returns out, so each error path reads return usage(...).
    auto usage = [&](std::string why) {
        out.mode = ViewerArgs::Mode::Usage;
        out.error = std::move(why);
        return out;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // After "--", and for any argument not starting with '-' or only one character long such
        // as "-", the argument is a file name.
        if (!options || a.size() < 2 || a[0] != '-') {
            files.push_back(a);
            continue;
        }
        if (a == "--") {
            options = false;
        } else if (a == "--help" || a == "-h") {
            out.mode = ViewerArgs::Mode::Help;
            return out;
        } else if (a == "--version" || a == "-V") {
            out.mode = ViewerArgs::Mode::Version;
            return out;
        } else if (a == "--natural-size") {
            out.naturalSize = true;
            printOnly = a;
        } else if (a == "--pages" || a.rfind("--pages=", 0) == 0 || a == "--per-sheet" ||
                   a.rfind("--per-sheet=", 0) == 0) {
            const bool pages = a.rfind("--pages", 0) == 0;
            const std::string name = pages ? "--pages" : "--per-sheet";
            std::string value;
            // In the "=" form the value follows the sign; otherwise the next argument is taken and
            // skipped.
            if (a.size() > name.size())
                value = a.substr(name.size() + 1);
            else if (i + 1 < args.size())
                value = args[++i];
            else
                return usage("option '" + name + "' needs a value");
            printOnly = name;
            if (pages) {
                const std::size_t dash = value.find('-');
                const auto from = parseInteger(value.substr(0, dash));
                const auto to = dash == std::string::npos ? from : parseInteger(value.substr(dash + 1));
                // parseInteger accepts a sign, so a leading one is refused here; "3" gives 3 to 3,
                // "2-5" gives 2 to 5, while "5-2", "2-", "0" and anything above 65535 are refused.
                if (!from || !to || *from < 1 || *to < *from || *to > 65535 || value[0] == '+' || value[0] == '-')
                    return usage("--pages takes FROM-TO or one page, counted from 1: '" + value + "'");
                out.firstPage = static_cast<unsigned>(*from);
                out.lastPage = static_cast<unsigned>(*to);
            } else {
                if (value != "1" && value != "2" && value != "4")
                    return usage("--per-sheet takes 1, 2 or 4: '" + value + "'");
                // value is one of the three single digits checked above.
                out.perSheet = static_cast<unsigned>(value[0] - '0');
            }
        } else if (a == "--print-to" || a.rfind("--print-to=", 0) == 0) {
            // Longer than "--print-to" means the "=" form, whose name starts after its 11
            // characters; "--print-to=" alone gives an empty name, refused below.
            if (a.size() > 10) {
                out.printTo = a.substr(11);
            } else if (i + 1 < args.size()) {
                out.printTo = args[++i];
            } else {
                return usage("option '--print-to' needs the name of the PDF file to write");
            }
            if (out.printTo.empty())
                return usage("option '--print-to' needs the name of the PDF file to write");
        } else {
            return usage("unrecognized option '" + a + "'");
        }
    }
    // Only one file is taken; the second is named in the message.
    if (files.size() > 1)
        return usage("one fax at a time: '" + files[1] + "' is a second file name");
    if (!files.empty())
        out.file = files[0];
    // Print-only options without --print-to are usage errors; printOnly names the last such option
    // given.
    if (!out.printTo.empty()) {
        if (out.file.empty())
            return usage("--print-to needs the fax file to print");
        out.mode = ViewerArgs::Mode::PrintTo;
    } else if (!printOnly.empty()) {
        return usage("option '" + printOnly + "' goes with --print-to");
    }
    return out;
}

std::string aboutText(const std::string& version)
{
    return "KestrixFax Viewer " + version +
           "\n\nViews, converts and prints APF fax files: multi-page black-and-white pages in the "
           "one-dimensional Modified Huffman code.";
}

std::vector<std::string> addRecent(std::vector<std::string> list, const std::string& path)
{
    // The path is removed wherever it stands and put first, so it is listed once; the list is then
    // cut to kRecentFiles.
    std::erase(list, path);
    list.insert(list.begin(), path);
    if (list.size() > kRecentFiles)
        list.resize(kRecentFiles);
    return list;
}

} // namespace kfx::app
