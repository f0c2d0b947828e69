// Where a fax page lands on paper: its true proportions, at its physical
// size or fitted whole into the space left between header and footer.
#pragma once

#include "printing/print_device.h"

#include <cstdint>

namespace kfx::printing {

// The paper a page lies on, in the pixels of its bitmap.
struct PaperSize {
    int width = 0;
    int height = 0;
    bool operator==(const PaperSize&) const = default;
};

// The paper of a decoded page of `bitmapWidth` x `bitmapHeight` pixels (as
// decoded, before any turn): its whole line, 2048 pixels on a wide page and
// 1728 on others (half that for a page squeezed to half width), by its
// length. The decoder keeps a page only as wide as its last black pixel, so
// the bitmap is often narrower than its paper; a bitmap wider than its line
// keeps its width. A quarter turn swaps width and height. The viewer's fit,
// the thumbnails and the printed layout all take the paper from here.
PaperSize pagePaper(std::uint16_t pageFlags, int bitmapWidth, int bitmapHeight, bool quarterTurn = false,
                    bool halvedWidth = false);

// A decoded page bitmap and what its pixels measure.
struct FaxPageGeometry {
    int bitmapWidth = 0;  // pixels; the decoder trims a page after its last black pixel
    int bitmapHeight = 0; // rows
    PaperSize paper;      // the whole page, in the bitmap's pixels
    double xDpi = 204;    // bitmap pixels per inch across ...
    double yDpi = 196;    // ... and rows per inch down
};

// Fax pixels are 1/204 inch wide and 1/196 (fine) or 1/98 (normal) inch
// high. A normal page doubled in height has fine rows; one squeezed to half
// width has pixels twice as wide.
inline constexpr double kFaxXDpi = 204;
inline constexpr double kFineYDpi = 196;
inline constexpr double kNormalYDpi = 98;
FaxPageGeometry faxPageGeometry(std::uint16_t pageFlags, bool doubledHeight, bool halvedWidth, int bitmapWidth,
                                int bitmapHeight);

struct PagePlacement {
    PrintRect paper;  // the whole page, its full line width by its length
    PrintRect bitmap; // the bitmap drawn: the paper's left part (a trimmed page) or all of it
};

// Places a page in `area` on a device of `devicePpi` pixels per inch (the
// same across and down). Natural size: the page at its physical size,
// centred across and from the area's top; what does not fit is cut off
// (the caller clips to the area). Fit: the whole paper scaled uniformly to
// the largest size inside the area, centred both ways. Natural size with
// `shrinkToArea` (pages a sheet, where a cell is smaller than a page): the
// physical size, or the fitted one where that is smaller, so a page is
// never cut.
PagePlacement placePage(bool naturalSize, const PrintRect& area, const FaxPageGeometry& page, int devicePpi,
                        bool shrinkToArea = false);

} // namespace kfx::printing
