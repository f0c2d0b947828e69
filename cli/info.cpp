// kestrixfax info: the header and pages of each fax, as text or JSON Lines.
#include "cli/batch.h"
#include "cli/commands.h"
#include "cli/processors.h"
#include "cli/conversion.h"
#include "cli/json_text.h"
#include "cli/standard_streams.h"
#include "export/fax_info.h"
#include "errors/exceptions.h"
#include "ocr/recognizer.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>

namespace kfx::cli {

namespace {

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

// The report of one fax, text or one JSON line. Raises when the fax cannot
// be read at all; a damaged page is reported in its place, and a fax cut
// short ends with the pages before the cut.
// `file` is read; `shown` names it in the report ("-" for standard input).
// Each page's turn as orientation detection finds it (clockwise degrees,
// -1 where it cannot tell), a page each; empty when the fax does not decode.
std::vector<int> orientationsOf(const std::string& file, ocr::Recogniser& recogniser)
{
    std::vector<ocr::PageText> pages;
    if (ocr::recogniseFax(file.c_str(), 0, recogniser, pages) != 0)
        return {};
    std::vector<int> turns;
    for (const ocr::PageText& page : pages)
        turns.push_back(page.orientation);
    return turns;
}

std::string orientationText(int degrees)
{
    if (degrees < 0)
        return "orientation unknown";
    if (degrees == 0)
        return "upright";
    return "turned " + std::to_string(degrees) + " degrees clockwise";
}

FaxReport infoOf(const std::string& file, const std::string& shown, bool json, ocr::Recogniser* orient)
{
    const exporting::FaxInfo info = exporting::readFaxInfo(file, usableProcessors());
    const std::vector<int> turns = orient != nullptr ? orientationsOf(file, *orient) : std::vector<int>{};
    const auto turnOf = [&](unsigned page) { return page - 1 < turns.size() ? turns[page - 1] : -1; };
    std::ostringstream out;
    std::string pageArray = "[";
    if (!json) {
        out << printableText(shown) << ": " << info.pages << (info.pages == 1 ? " page" : " pages");
        if (info.date)
            out << ", dated " << info.date->substr(0, 10) << " " << info.date->substr(11);
        if (!info.stationId.empty())
            out << ", from station '" << printableText(info.stationId) << "'";
        out << "\n";
    }
    for (const exporting::PageInfo& p : info.page) {
        if (json) {
            JsonObject o;
            o.number("page", p.page).boolean("high", p.high).boolean("wide", p.wide).boolean("chunked", p.chunked);
            o.number("bytes", p.bytes).number("lines", p.lines).number("dropped_lines", p.droppedLines);
            o.number("bad_codes", p.badCodes).boolean("end_of_page", p.endOfPage).boolean("empty", p.lines == 0);
            // The reason alone: "its data ends early".
            const std::string& damage = p.damage;
            const bool wrapped = damage.rfind("damaged (", 0) == 0 && damage.back() == ')';
            const std::string reason = wrapped ? damage.substr(9, damage.size() - 10) : damage;
            damage.empty() ? o.null("damage") : o.text("damage", reason);
            if (orient != nullptr)
                turnOf(p.page) < 0 ? o.null("orientation") : o.number("orientation", turnOf(p.page));
            pageArray += (p.page > 1 ? ", " : "") + o.str();
            continue;
        }
        out << "page " << p.page << ": " << (p.high ? "fine" : "normal") << ", " << (p.wide ? 2048 : 1728)
            << " pixels, " << (p.chunked ? "chunked" : "plain") << ", " << p.bytes << " bytes, " << p.lines
            << " lines";
        if (p.lines == 0)
            out << " (empty)";
        if (p.droppedLines != 0)
            out << ", " << p.droppedLines << " lines dropped";
        if (p.badCodes != 0)
            out << ", " << p.badCodes << " bad codes";
        if (!p.endOfPage && p.damage.empty())
            out << ", no end-of-page sequence";
        if (!p.damage.empty())
            out << ", " << printableText(p.damage);
        if (orient != nullptr)
            out << ", " << orientationText(turnOf(p.page));
        out << "\n";
    }
    if (info.lostFrom != 0 && !json)
        out << "page " << info.lostFrom << ": not in the file (the fax is cut short here)\n";
    if (!json)
        return {out.str(), info.problem};
    JsonObject line;
    line.text("file", shown).number("pages", info.pages);
    info.date ? line.text("date", *info.date) : line.null("date");
    info.stationId.empty() ? line.null("station_id") : line.text("station_id", info.stationId);
    line.raw("page", pageArray + "]");
    if (!info.problem.empty())
        line.text("error", info.problem);
    return {line.str() + "\n", info.problem};
}

} // namespace

int runInfo(const CommandLine& cl)
{
    if (cl.operands.empty())
        usageError("info takes one or more fax files");
    // Orientation detection, when asked, by recognisers started once.
    std::unique_ptr<ocr::Recogniser> orient;
    if (cl.orientation)
        orient = startRecogniser({"eng", true, usableProcessors(), {}});
    std::size_t ok = 0, failed = 0;
    for (const std::string& file : cl.operands) {
        std::string text;
        // Messages name standard input so; the report keeps the name given.
        const std::string shown = file == "-" ? std::string("standard input") : file;
        InputSource source;
        try {
            source = openInput(file);
            const FaxReport report = infoOf(source.path, file, cl.json, orient.get());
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
