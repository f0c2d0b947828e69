// What a fax holds, page by page, as a decode finds it: the header's date
// and station, and each page's resolution, width, lines and damage. The
// kestrixfax command's info and the viewer's Properties both show this.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kfx::exporting {

struct PageInfo {
    unsigned page = 0; // from 1
    bool high = false; // fine resolution (196 lines an inch), else normal (98)
    bool wide = false; // 2048-pixel lines, else 1728
    bool chunked = false;
    std::int64_t bytes = 0; // the page's coded data, as its header gives it
    unsigned lines = 0;     // the lines a decode keeps, as stored (normal ones not doubled)
    unsigned droppedLines = 0; // of a wrong width
    unsigned badCodes = 0;     // codes that are no valid code
    bool endOfPage = false;    // ended by its end-of-page sequence
    // Why the page could not be decoded to its end, as "damaged (its data
    // ends early)"; empty when it was.
    std::string damage;
};

struct FaxInfo {
    unsigned pages = 0; // as the header says
    // The header's date and time, "2026-12-15T12:00:00"; none when the
    // header has none or one that names no day.
    std::optional<std::string> date;
    std::string stationId; // its padding dropped; empty for none
    // The pages as far as the file holds them: a page whose header cannot
    // be reached ends the list (the fax is cut short there).
    std::vector<PageInfo> page;
    unsigned lostFrom = 0; // the first page not in the file; 0 when all are
    // The first thing wrong with the fax in faxProblem's words ("page 2 is
    // damaged (its data ends early)"); empty when it is whole.
    std::string problem;
};

// The header alone: pages, date and station, no page listed and nothing
// decoded. Throws as readFaxInfo.
FaxInfo readFaxHeader(const std::string& fileName);

// Decodes every page of `fileName` once, counting. Throws (the error's
// exception) when the fax's header cannot be read or memory runs out; a
// damaged page is reported in its place. `threads`: the processors the
// pages may be decoded on, 0 for as many as allowed (at most 4).
FaxInfo readFaxInfo(const std::string& fileName, unsigned threads = 0);

} // namespace kfx::exporting
