#include "printing/page_layout.h"

#include "engine/fax_records.h"

#include <algorithm>
#include <cmath>

namespace kfx::printing {

PaperSize pagePaper(std::uint16_t pageFlags, int bitmapWidth, int bitmapHeight, bool quarterTurn, bool halvedWidth)
{
    int line = (pageFlags & pfWide) ? 2048 : 1728;
    if (halvedWidth)
        line /= 2;
    const PaperSize upright{std::max(line, bitmapWidth), bitmapHeight};
    return quarterTurn ? PaperSize{upright.height, upright.width} : upright;
}

FaxPageGeometry faxPageGeometry(std::uint16_t pageFlags, bool doubledHeight, bool halvedWidth, int bitmapWidth,
                                int bitmapHeight)
{
    FaxPageGeometry g;
    g.bitmapWidth = bitmapWidth;
    g.bitmapHeight = bitmapHeight;
    const bool fine = pageFlags & pfHighResolution;
    g.yDpi = fine || doubledHeight ? kFineYDpi : kNormalYDpi;
    // Only normal pages are squeezed, and not when doubled instead.
    const bool halved = !fine && !doubledHeight && halvedWidth;
    if (halved)
        g.xDpi = kFaxXDpi / 2;
    g.paper = pagePaper(pageFlags, bitmapWidth, bitmapHeight, false, halved);
    return g;
}

PagePlacement placePage(bool naturalSize, const PrintRect& area, const FaxPageGeometry& page, int devicePpi,
                        bool shrinkToArea)
{
    PagePlacement out;
    const double paperW = page.paper.width / page.xDpi; // inches
    const double paperH = std::max(page.paper.height, 1) / page.yDpi;
    const int areaW = std::max(area.Right - area.Left, 0);
    const int areaH = std::max(area.Bottom - area.Top, 0);
    // Device pixels per inch of paper.
    const double fit = std::min(areaW / paperW, areaH / paperH);
    const double scale = !naturalSize ? fit : shrinkToArea ? std::min<double>(devicePpi, fit) : devicePpi;
    const int w = static_cast<int>(std::lround(paperW * scale));
    const int h = static_cast<int>(std::lround(paperH * scale));
    // Centred across, also when wider than the area (both margins cut
    // alike); down, a fitted page is centred and a natural one starts at
    // the top.
    const int left = area.Left + (areaW - w) / 2;
    const int top = naturalSize ? area.Top : area.Top + (areaH - h) / 2;
    out.paper = {left, top, left + w, top + h};
    const int bw = static_cast<int>(std::lround(page.bitmapWidth / page.xDpi * scale));
    out.bitmap = {left, top, left + bw, top + h};
    return out;
}

} // namespace kfx::printing
