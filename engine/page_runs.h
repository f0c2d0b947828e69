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

} // namespace kfx
