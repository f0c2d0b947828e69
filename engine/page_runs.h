// A page decoded into runs instead of pixels, for the formats that code
// their pages again (PDF, fax TIFF): the rows come as lists of changing
// elements, which the coders of run_coding.h take as they are.
#pragma once

#include "engine/fax_records.h"
#include "engine/run_coding.h"

namespace kfx {

// Decodes page `page` (from 1) of the file into `out`: its rows exactly as
// the pixel decode hands its lines on with no doubled or squeezed lines and
// no scaling (whatever the record's options and scaling say), whitespace
// compression and Invert as the record has them, each row made as wide as
// the page's widest line and at least as wide as the page (a blank line of
// compression a white row), a page without lines one white row. Each row's
// list is changingElements() of that row; width, height and the resolution
// are the page's. No pixel row is painted and the output-line callback is
// not called.
//
// The record moves as upUnpackPage moves it: CurPage, progress (the page's
// DataLength as total), the page header, BadCodes, PageLines, DroppedLines,
// BlankRun, PageEndedByRtc, the write position; status, yield and abort
// work as there. Returns 0 or an error code as upUnpackPage; on failure
// `out` is left empty.
int decodePageRuns(TUnpackFax& r, const char* fileName, unsigned page, RunRows& out);

// Decodes page `page` for its lines alone: `lines` receives how many rows
// decodePageRuns would make of it (none for a page without lines), also
// those before a failure, and the record moves as there. Nothing is
// painted or kept. Returns 0, a positive code or an error code, as
// upUnpackPage.
int decodePageLines(TUnpackFax& r, const char* fileName, unsigned page, unsigned& lines);

// A page kept as the codes of its lines, for a coder that writes the same
// one-dimensional code (fax TIFF): a line whose codes are exactly those
// codeModifiedHuffman writes for its row is copied as it is, bit for bit,
// and only the others are decoded again from their codes and coded.
struct LineCodes {
    unsigned width = 0;  // as decodePageRuns has them
    unsigned height = 0;
    bool highResolution = false;
    bool inverted = false; // the record's Invert, which no row's codes have
    // The page's code bits as read, the first in bit 0 of each byte (the
    // bytes between rows that no row needs may be left out), and 8 bytes
    // of room after the last.
    std::vector<std::uint8_t> bits;
    struct Row {
        std::uint64_t from = 0;  // the row's codes: a bit of `bits`,
        std::uint64_t count = 0; // and how many, EOL left out
        unsigned len = 0;        // the line's bytes; 0 for a blank line of whitespace compression
        bool asCoded = false;    // its codes are exactly the coder's
        bool white = false;      // a white row (a blank line, not inverted)
    };
    std::vector<Row> rows; // none for a page without lines (one white row)
    // Set when the codes of a row could not be kept (a line of more than
    // kMaxLineBits): the page is then in `runs`, as decodePageRuns makes it.
    bool inRuns = false;
    RunRows runs;
    static constexpr std::uint64_t kMaxLineBits = std::uint64_t{8} << 20;
};

// Decodes page `page` as decodePageRuns does, the record moving as there,
// into the codes of its rows.
int decodePageLineCodes(TUnpackFax& r, const char* fileName, unsigned page, LineCodes& out);

// The changing elements of row `row` of `page`, decoded again from its
// codes, as decodePageRuns gives that row; `out` has room for the page's
// width + 2. Returns how many.
unsigned rowChanges(const LineCodes& page, const LineCodes::Row& row, std::uint16_t* out);

// The page in the one-dimensional code, exactly as codeModifiedHuffman
// codes the rows decodePageRuns makes of it: rows whose codes are the
// coder's own copied, the others coded.
void codeModifiedHuffman(const LineCodes& page, bool withEols, std::vector<std::uint8_t>& out);

} // namespace kfx
