#include "export/fax_info.h"
#include "engine/decode_ahead.h"
#include "engine/page_runs.h"

#include "engine/unpacker.h"
#include "errors/exceptions.h"
#include "export/fax_damage.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace kfx::exporting {

namespace {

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

// "damaged (its data ends early)" of "page 3 is damaged (its data ends early)".
std::string pageDamage(const std::string& problem, unsigned page)
{
    const std::string prefix = "page " + std::to_string(page) + " is ";
    return problem.rfind(prefix, 0) == 0 ? problem.substr(prefix.size()) : problem;
}

} // namespace

namespace {

FaxInfo headerInfo(const std::string& fileName, TFaxHeaderRec& header)
{
    CheckException(nullptr, upGetFaxHeader(nullptr, fileName.c_str(), header));
    FaxInfo info;
    info.pages = header.PageCount;
    info.date = headerDate(header.DateTime);
    info.stationId = stationId(header.StationId);
    return info;
}

} // namespace

FaxInfo readFaxHeader(const std::string& fileName)
{
    TFaxHeaderRec header{};
    return headerInfo(fileName, header);
}

FaxInfo readFaxInfo(const std::string& fileName, unsigned threads)
{
    TFaxHeaderRec header{};
    FaxInfo info = headerInfo(fileName, header);

    // Pages are decoded for their lines and counts alone, nothing painted:
    // the lines as stored, none doubled.
    std::unique_ptr<TUnpackFax> unpack;
    CheckException(nullptr, upInitFaxUnpacker(unpack, nullptr, nullptr));
    upOptionsOff(*unpack, ufYield | ufDoubleHeight);
    const InputHold held(*unpack); // decoders ahead hold their own
    unpack->Threads = threads;

    // When the chain of page headers is whole, pages are decoded ahead on
    // the allowed processors; each page's counts are the same either way.
    std::unique_ptr<DecodeAhead> ahead;
    unpack->FaxHeader = header;
    if (info.pages > 1 && upTotalsPass(*unpack, fileName.c_str()) == 0) {
        ahead = DecodeAhead::startFor(
            *unpack, fileName.c_str(), [](TUnpackFax& w, const char* file, unsigned page, DecodeAhead::PageBytes& out) {
                out.found = decodePageLines(w, file, page, out.height);
                return out.found == ecOutOfMemory ? out.found : 0;
            });
    }
    DecodeAhead::PageBytes aheadPage;

    // Page after page through the record's page index: the chain of page
    // headers is walked once.
    for (unsigned page = 1; page <= info.pages; ++page) {
        unsigned lines = 0;
        const unsigned badBefore = unpack->BadCodes;
        PageDecode decoded;
        if (ahead) {
            if (const int e = ahead->next(*unpack, aheadPage))
                CheckException(nullptr, e);
            decoded = pageDecodeOf(*unpack, fileName, page, aheadPage.found);
            lines = aheadPage.height;
        } else {
            decoded = pageDecodeOf(*unpack, fileName, page, decodePageLines(*unpack, fileName.c_str(), page, lines));
        }
        PageInfo p;
        p.page = page;
        if (decoded.failed()) {
            if (decoded.code == ecOutOfMemory)
                CheckException(nullptr, decoded.code);
            if (info.problem.empty())
                info.problem = decoded.problem;
            if (decoded.chainEnds) {
                info.lostFrom = page;
                break;
            }
            p.damage = pageDamage(decoded.problem, page);
        }
        const TPageHeaderRec& ph = unpack->PageHeader; // the page just decoded
        p.high = ph.PageFlags & pfHighResolution;
        p.wide = ph.PageFlags & pfWide;
        p.chunked = ph.PageFlags & pfChunked;
        p.bytes = ph.DataLength;
        p.lines = lines;
        p.droppedLines = unpack->DroppedLines;
        p.badCodes = unpack->BadCodes - badBefore;
        p.endOfPage = unpack->PageEndedByRtc;
        info.page.push_back(std::move(p));
    }
    return info;
}

} // namespace kfx::exporting
