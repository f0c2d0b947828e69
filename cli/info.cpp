// kestrixfax info: the header and pages of each fax, as text or JSON Lines.
#include "cli/batch.h"
#include "cli/commands.h"
#include "cli/conversion.h"
#include "cli/json_text.h"
#include "cli/standard_streams.h"
#include "engine/unpacker.h"
#include "export/fax_damage.h"
#include "errors/exceptions.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace kfx::cli {

namespace {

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

// Text for a terminal: a fax's station identifier and a file name are
// anyone's bytes, and control bytes among them could clear or retitle the
// terminal or forge a line of the report. Printable ASCII and UTF-8 pass;
// a backslash, the control characters (C1 ones too) and bytes that are not
// UTF-8 become escapes.
std::string printableText(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const char* named = c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : nullptr;
        if (named != nullptr) {
            out += named;
            ++i;
            continue;
        }
        std::size_t n = c < 0x20 || c == 0x7F ? 0 : utf8Length(text.substr(i));
        const bool c1 = n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (n != 0 && !c1) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        for (n = c1 ? 2 : 1; n > 0; --n) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(text[i++]));
            out += hex;
        }
    }
    return out;
}

struct FaxReport {
    std::string text;
    std::string problem; // the first thing wrong with the fax; empty when whole
};

// "damaged (its data ends early)" of "page 3 is damaged (its data ends early)".
std::string pageDamage(const std::string& problem, unsigned page)
{
    const std::string prefix = "page " + std::to_string(page) + " is ";
    return problem.rfind(prefix, 0) == 0 ? problem.substr(prefix.size()) : problem;
}

// The report of one fax, text or one JSON line. Raises when the fax cannot
// be read at all; a damaged page is reported in its place, and a fax cut
// short ends with the pages before the cut.
// `file` is read; `shown` names it in the report ("-" for standard input).
FaxReport infoOf(const std::string& file, const std::string& shown, bool json)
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
    std::string problem;
    if (!json) {
        out << printableText(shown) << ": " << pages << (pages == 1 ? " page" : " pages");
        if (date)
            out << ", dated " << date->substr(0, 10) << " " << date->substr(11);
        if (!station.empty())
            out << ", from station '" << printableText(station) << "'";
        out << "\n";
    }
    // Page after page through the record's page index: the chain of page
    // headers is walked once.
    for (unsigned page = 1; page <= pages; ++page) {
        count.lines = 0;
        const unsigned badBefore = unpack->BadCodes;
        const int failed = upUnpackPage(*unpack, file.c_str(), page);
        std::string damage;
        if (failed < 0) {
            if (failed == ecOutOfMemory)
                CheckException(nullptr, failed);
            const std::string why = exporting::faxProblem(file, failed, page);
            if (problem.empty())
                problem = why;
            // A page whose header cannot be reached ends the chain.
            TPageHeaderRec reached{};
            if (upGetPageHeader(unpack.get(), file.c_str(), page, reached) < 0) {
                if (!json)
                    out << "page " << page << ": not in the file (the fax is cut short here)\n";
                break;
            }
            damage = pageDamage(why, page);
        }
        const TPageHeaderRec ph = unpack->PageHeader; // the page just decoded
        const bool high = ph.PageFlags & pfHighResolution;
        const bool wide = ph.PageFlags & pfWide;
        const bool chunked = ph.PageFlags & pfChunked;
        const unsigned bad = unpack->BadCodes - badBefore;
        const unsigned dropped = unpack->DroppedLines;
        const bool rtc = unpack->PageEndedByRtc;
        if (json) {
            JsonObject p;
            p.number("page", page).boolean("high", high).boolean("wide", wide).boolean("chunked", chunked);
            p.number("bytes", ph.DataLength).number("lines", count.lines).number("dropped_lines", dropped);
            p.number("bad_codes", bad).boolean("end_of_page", rtc).boolean("empty", count.lines == 0);
            // The reason alone: "its data ends early".
            const bool wrapped = damage.rfind("damaged (", 0) == 0 && damage.back() == ')';
            const std::string reason = wrapped ? damage.substr(9, damage.size() - 10) : damage;
            damage.empty() ? p.null("damage") : p.text("damage", reason);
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
        if (!rtc && damage.empty())
            out << ", no end-of-page sequence";
        if (!damage.empty())
            out << ", " << printableText(damage);
        out << "\n";
    }
    if (!json)
        return {out.str(), problem};
    JsonObject line;
    line.text("file", shown).number("pages", pages);
    date ? line.text("date", *date) : line.null("date");
    station.empty() ? line.null("station_id") : line.text("station_id", station);
    line.raw("page", pageArray + "]");
    if (!problem.empty())
        line.text("error", problem);
    return {line.str() + "\n", problem};
}

} // namespace

int runInfo(const CommandLine& cl)
{
    if (cl.operands.empty())
        usageError("info takes one or more fax files");
    std::size_t ok = 0, failed = 0;
    for (const std::string& file : cl.operands) {
        std::string text;
        // Messages name standard input so; the report keeps the name given.
        const std::string shown = file == "-" ? std::string("standard input") : file;
        InputSource source;
        try {
            source = openInput(file);
            const FaxReport report = infoOf(source.path, file, cl.json);
            text = report.text;
            // The pages that could be read are reported; the fax is still
            // a failure, named as the command names every other.
            if (report.problem.empty())
                ++ok;
            else {
                std::fprintf(stderr, "kestrixfax: %s: %s\n", printableText(shown).c_str(), report.problem.c_str());
                ++failed;
            }
        } catch (const std::exception& e) {
            const std::string& read = source.path.empty() ? file : source.path;
            const std::string why = failureText(read, read, e, shown);
            std::fprintf(stderr, "kestrixfax: %s\n", why.c_str());
            ++failed;
            // A JSON reader gets a line for every file.
            if (cl.json) {
                const std::string prefix = shown + ": ";
                const std::string message = why.rfind(prefix, 0) == 0 ? why.substr(prefix.size()) : why;
                text = JsonObject().text("file", file).text("error", message).str() + "\n";
            }
        }
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
    return batchStatus(ok, failed);
}

} // namespace kfx::cli
