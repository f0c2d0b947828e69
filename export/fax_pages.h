// Pages of a fax decoded at their own resolution, for the formats that keep
// pages apart and record their resolution (PDF, fax TIFF), and the
// one-dimensional run-length code those formats embed.
#pragma once

#include "engine/unpacker.h"
#include "engine/mh_encoder.h"
#include "engine/page_runs.h"
#include "engine/run_coding.h"

#include <functional>
#include <vector>

namespace kfx::exporting {

// Decodes every page of the file as it is stored: no doubled lines, no
// squeezed ones (the formats record the resolution instead). Each page goes
// to `onPage` as soon as it is decoded, rows as wide as the page's widest
// line, and at least as wide as the page; its high-resolution flag says fine
// or normal. A page without lines comes as one blank line. A fax without
// pages gives -8106. 0 or an error code.
int forEachPage(TUnpackFax& r, const char* fileName,
                const std::function<int(const RasterPage& page, unsigned number, unsigned count)>& onPage);

// Decodes page `page` (from 1) alone into `out`, exactly as forEachPage
// hands it on: rows as stored, as wide as the page's widest line. The
// record's settings come back after. 0 or an error code.
int decodeStoredPage(TUnpackFax& r, const char* fileName, unsigned page, RasterPage& out);

// A page as a PageCoder made it: the page's size and resolution, and the
// bytes coded from it.
struct CodedPage {
    unsigned width = 0, height = 0;
    bool highResolution = true;
    const std::vector<std::uint8_t>& bytes;
};
// Codes a page into `out` (whose memory, an earlier page's, may serve
// again): 0 or an error code. Called on any thread, for pages in any order:
// it must hold nothing of its own between calls.
using PageCoder = std::function<int(const RasterPage& page, std::vector<std::uint8_t>& out)>;
// The same for coders that take the page as rows of changing elements: the
// page is then decoded into runs, and no pixel row is made.
using RunPageCoder = std::function<int(const RunRows& page, std::vector<std::uint8_t>& out)>;
// The same for coders that take the page as the codes of its lines
// (decodePageLineCodes).
using LineCodeCoder = std::function<int(const LineCodes& page, std::vector<std::uint8_t>& out)>;
// Takes a coded page, in page order, on the calling thread.
using CodedPageWriter = std::function<int(const CodedPage& page, unsigned number, unsigned count)>;

// The pages of forEachPage, each coded by `code` and handed to `write` in
// page order. Pixel pages (PageCoder) come turned as the record's
// PageTurns say; the walks of runs and line codes keep pages as stored and
// refuse a record with turns (-1002). When nothing watches the record byte by byte and its Threads
// allow, pages are decoded and coded ahead on other threads, a few at a
// time, while this one writes; the bytes written are the same either way,
// and so are the record's counters and the first failure in page order.
int forEachCodedPage(TUnpackFax& r, const char* fileName, const PageCoder& code, const CodedPageWriter& write);
int forEachCodedPage(TUnpackFax& r, const char* fileName, const RunPageCoder& code, const CodedPageWriter& write);
int forEachCodedPage(TUnpackFax& r, const char* fileName, const LineCodeCoder& code, const CodedPageWriter& write);

// A page coded with the one-dimensional code (no EOLs, rows not byte
// aligned), first bit in the most significant bit of each byte, as PDF's
// CCITT filter with K 0 reads it.
std::vector<std::uint8_t> codePageMsbFirst(const RasterPage& page, bool withEols);
// A page coded with the Group 4 code, MSB first, ended by EOFB.
std::vector<std::uint8_t> codePageGroup4(const RasterPage& page);

} // namespace kfx::exporting
