// One print job as the viewer makes it: which fax, which pages, how many to
// a sheet, fitted or at natural size, the header and footer lines. File >
// Print, Print Preview and --print-to all set the fax printer up from one.
#pragma once

#include "printing/fax_printer.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kfx::printing {

// A header or footer line: its text with $F, $P, $N, $D and $T, and its font.
struct MarginLine {
    std::string caption;
    bool enabled = true;
    PrintFont font{"System", 10, false}; // 13 pixels on the screen
};

struct PrintJob {
    std::string fax; // empty: no fax, nothing to print
    // The pages printed, counted from 1; 0 and 0 for all of them.
    std::uint16_t firstPage = 0, lastPage = 0;
    // Two pages side by side on a landscape sheet, four on a portrait one.
    bool multiPage = false;
    // The sheet's orientation; none leaves the printer's own.
    std::optional<TPrinterOrientation> orientation;
    // Each page at its physical size instead of fitted to the paper.
    bool naturalSize = false;
    MarginLine header{"FILE: $F"};
    MarginLine footer{"PAGE: $P of $N"};
};

// The job's title when there is no fax.
inline constexpr const char* kNoFaxTitle = "DUZ Fax Printer";

// The viewer's job for `fax`: all its pages, one to a sheet, fitted to the
// paper, the file's name above and the page number below.
PrintJob viewerPrintJob(const std::string& fax);

// `perSheet` pages to a sheet (1, 2 or 4), with the orientation that takes.
void setPagesPerSheet(PrintJob& job, unsigned perSheet);

// Sets `printer` up for `job`: the fax (read again only when it is another),
// the title (the fax's name without its folder), the pages, sheets, scale,
// header and footer, and the device's orientation when the job names one.
// A range the fax does not have is refused with an EDuzException that says
// what was asked and what the fax has.
void applyPrintJob(TDuzCustomFaxPrinter& printer, const PrintJob& job);

// The job `printer` is set up for, with the range print setup left.
PrintJob printJobOf(TDuzCustomFaxPrinter& printer);

} // namespace kfx::printing
