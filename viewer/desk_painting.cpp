// Painting: the grey desk, each page in view on it with its frame and soft
// shadow, the page's image at the scale, the mark, and the notice of a page
// that could not be decoded to its end.
#include "viewer/viewer_object.h"

#include <algorithm>
#include <string>

using kfx::platform::PixelRect;
using kfx::platform::Rgb;
using kfx::platform::RgbSurface;
using kfx::platform::ScaleMap;
using kfx::viewer::DeskRect;
using kfx::viewer::DeskSize;
using kfx::viewer::kDeskColour;
using kfx::viewer::kFrameColour;
using kfx::viewer::kShadowDepth;

namespace {

// Fills the part of a rectangle (device pixels, any size) inside `area`.
void fillIn(RgbSurface& surface, const PixelRect& area, std::int64_t left, std::int64_t top, std::int64_t right,
            std::int64_t bottom, Rgb colour)
{
    const PixelRect r{static_cast<int>(std::clamp<std::int64_t>(left, area.left, area.right)),
                      static_cast<int>(std::clamp<std::int64_t>(top, area.top, area.bottom)),
                      static_cast<int>(std::clamp<std::int64_t>(right, area.left, area.right)),
                      static_cast<int>(std::clamp<std::int64_t>(bottom, area.top, area.bottom))};
    if (!r.empty())
        fillRect(surface, r, colour);
}

// The shadow's bands from the frame outwards: darkest first, out of 256.
constexpr unsigned kShadowShare[kShadowDepth] = {96, 60, 32, 14};

} // namespace

void TViewer::vInvalidateAll()
{
    Wnd.invalidate(nullptr);
}

void TViewer::scrollContents(std::int32_t dx, std::int32_t dy)
{
    // A notice kept at the foot of the view does not move with the page:
    // all is drawn anew. In the continuous view notices lie on their pages.
    if (Continuous || pageProblem(CurPage).empty())
        Wnd.scrollContents(dx, dy);
    else
        vInvalidateAll();
}

std::string TViewer::pageNotice(unsigned page) const
{
    const std::string& problem = pageProblem(page);
    return problem.empty() ? problem : "The page stops here: " + problem;
}

void TViewer::vPaint(RgbSurface& surface, const TViewerRect& rect, unsigned ratio)
{
    const PixelRect area = surface.clip({rect.left, rect.top, rect.right, rect.bottom});
    if (area.empty())
        return;
    if (DesignMode) {
        fillRect(surface, area, BackColor);
        Wnd.drawText(surface, 3, 3, DesignCaption);
        return;
    }
    if (!hasFax() || Desk.empty()) {
        fillRect(surface, area, BackColor);
        return;
    }
    fillRect(surface, area, kDeskColour);
    // The desk the area shows, in client pixels, wide enough for the frames
    // and shadows of pages just outside it.
    const std::int64_t r = ratio;
    const std::int64_t reach = 1 + kShadowDepth;
    const DeskRect seen{HorizPos + area.left / r - reach, VertPos + area.top / r - reach,
                        (area.right - area.left) / r + 2 * reach + 1, (area.bottom - area.top) / r + 2 * reach + 1};
    const auto [first, last] = Desk.pagesIn(seen);
    bool blank = false;
    for (unsigned page = first; page <= last; ++page) {
        vPaintPage(surface, area, page, ratio);
        blank = blank || !decoded_[page - 1];
    }
    for (unsigned page = first; page <= last; ++page)
        vPaintNotice(surface, area, page, ratio);
    // Pages drawn blank are decoded next, and drawn again; the headers not
    // yet read (a read cut short by a decode elsewhere) are read on.
    if (blank && Continuous && !PreparePosted) {
        PreparePosted = true;
        Wnd.postMessage(apw_ViewPreparePages, 0, 0);
    }
    if (Continuous)
        readPageFlags();
}

void TViewer::vPaintPage(RgbSurface& surface, const PixelRect& area, unsigned page, unsigned ratio)
{
    const std::int64_t r = ratio;
    const DeskRect box = Desk.page(page);
    if (box.width <= 0 || box.height <= 0)
        return;
    // The page's device rectangle on the surface.
    const std::int64_t x0 = (box.left - HorizPos) * r, y0 = (box.top - VertPos) * r;
    const std::int64_t x1 = (box.right() - HorizPos) * r, y1 = (box.bottom() - VertPos) * r;

    // A soft shadow below and right of the frame, fading outwards, then the
    // frame of one pixel just outside the page.
    for (int i = kShadowDepth; i >= 1; --i) {
        const Rgb shade = kfx::platform::blendRgb(kfx::platform::kBlack, kDeskColour, kShadowShare[i - 1]);
        const std::int64_t d = i * r;
        fillIn(surface, area, x1 + d, y0 + d, x1 + d + r, y1 + d + r, shade);    // right
        fillIn(surface, area, x0 + d, y1 + d, x1 + d, y1 + d + r, shade);        // bottom
    }
    fillIn(surface, area, x0 - r, y0 - r, x1 + r, y0, kFrameColour);
    fillIn(surface, area, x0 - r, y1, x1 + r, y1 + r, kFrameColour);
    fillIn(surface, area, x0 - r, y0, x0, y1, kFrameColour);
    fillIn(surface, area, x1, y0, x1 + r, y1, kFrameColour);

    const TMemoryBitmapDesc* entry = decoded_[page - 1] ? entryOf(page) : nullptr;
    const DeskSize image = entry && entry->Bitmap ? scaledSize(page) : DeskSize{};
    // The page's paper beyond its image (all of it while it is not
    // decoded): the background colour.
    const std::int64_t ix1 = std::min(x1, x0 + image.width * r), iy1 = std::min(y1, y0 + image.height * r);
    fillIn(surface, area, ix1, y0, x1, y1, BackColor);
    fillIn(surface, area, x0, iy1, ix1, y1, BackColor);
    if (image.width <= 0 || image.height <= 0)
        return;
    const PixelRect block{static_cast<int>(std::clamp<std::int64_t>(x0, area.left, area.right)),
                          static_cast<int>(std::clamp<std::int64_t>(y0, area.top, area.bottom)),
                          static_cast<int>(std::clamp<std::int64_t>(ix1, area.left, area.right)),
                          static_cast<int>(std::clamp<std::int64_t>(iy1, area.top, area.bottom))};
    if (block.empty())
        return;
    // Every screen pixel shows the image pixels its scaled point maps to, so
    // that a part painted alone matches the same part of a whole view.
    const ScaleMap hmap{HMult * ratio, HDiv};
    const ScaleMap vmap{VMult * ratio, VDiv};
    // Reduced on the device, each pixel shows the share of black it covers
    // as a shade; at full size and above, pixels stay crisp.
    const bool reduced = std::uint64_t{HMult} * ratio < HDiv || std::uint64_t{VMult} * ratio < VDiv;
    if (reduced)
        drawMonoShaded(surface, block, *entry->Bitmap, -x0, -y0, hmap, vmap, ForeColor, BackColor);
    else
        drawMonoScaled(surface, block, *entry->Bitmap, -x0, -y0, hmap, vmap, ForeColor, BackColor);
    if (!Highlights.empty())
        vPaintHighlights(surface, block, page, x0, y0, ratio);
    if (page != MarkPage || !markUsable())
        return;
    PixelRect mark{static_cast<int>(std::clamp<std::int64_t>(x0 + MarkRect.left * r, block.left, block.right)),
                   static_cast<int>(std::clamp<std::int64_t>(y0 + MarkRect.top * r, block.top, block.bottom)),
                   static_cast<int>(std::clamp<std::int64_t>(x0 + (MarkRect.right + 1) * r, block.left, block.right)),
                   static_cast<int>(std::clamp<std::int64_t>(y0 + (MarkRect.bottom + 1) * r, block.top, block.bottom))};
    if (mark.empty())
        return;
    if (!scaled()) // 1:1: the marked pixels show in exchanged colours
        drawMonoScaled(surface, mark, *entry->Bitmap, -x0, -y0, hmap, vmap, BackColor, ForeColor);
    else // scaled: the displayed colour values are complemented
        invertRect(surface, mark);
}

void TViewer::vPaintNotice(RgbSurface& surface, const PixelRect& area, unsigned page, unsigned ratio)
{
    // A page that did not decode to its end says so below the lines it has.
    const std::string& problem = pageProblem(page);
    if (problem.empty())
        return;
    const std::int64_t r = ratio;
    const DeskRect box = Desk.page(page);
    const std::int64_t lines = scaledSize(page).height;
    std::int64_t y = (box.top + lines - VertPos + 3) * r;
    // One page alone keeps its notice in view, at the view's foot while
    // the lines fill the view.
    if (!Continuous)
        y = std::max<std::int64_t>(0, std::min<std::int64_t>(y, surface.height - kNoticeBand * r));
    if (y >= area.bottom || y + kNoticeBand * r <= area.top)
        return;
    // On a band of its own across the page, readable whatever the page's
    // colours.
    const std::int64_t x0 = (box.left - HorizPos) * r;
    const std::int64_t x1 = std::max((box.right() - HorizPos) * r, x0 + 1);
    fillIn(surface, {0, 0, surface.width, surface.height}, x0, y, x1, y + (kNoticeBand - 6) * r,
           kfx::platform::kWhite);
    Wnd.drawText(surface, static_cast<int>(std::clamp<std::int64_t>(x0 + 3 * r, 0, surface.width)),
                 static_cast<int>(y), pageNotice(page));
}
