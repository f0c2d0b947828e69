/*
 * Maps search highlights, stored in fax page coordinates, onto the viewer's decoded page images
 * and then onto screen pixels. A rectangle passes through decodedRect for the decoder's row
 * doubling or halving, squeezeRows for whitespace compression, the page frame's mapping and a
 * clamp to the bitmap, and is then scaled by scaledSpan. vPaintHighlights tints the highlights
 * that fall inside one paint block. vShowHighlight scrolls one highlight into view. setHighlights
 * repaints only when the list actually changes.
 */
#include "viewer/text_highlights.h"
#include "viewer/viewer_object.h"

#include <algorithm>

using kfx::platform::PixelRect;
using kfx::platform::Rgb;
using kfx::platform::RgbSurface;
using kfx::platform::ScaleMap;
using kfx::viewer::DeskRect;
using kfx::viewer::TextHighlight;

namespace kfx::viewer {

// Fine pages are left as stored. doubleHeight wins when both options are set. Halving rounds
// outward so no stored pixel is lost: left 5, right 10 becomes 2, 5, which still covers stored
// pixels 5 through 9.
void decodedRect(bool fine, bool doubleHeight, bool halfWidth, std::int64_t& left, std::int64_t& top,
                 std::int64_t& right, std::int64_t& bottom)
{
    if (fine)
        return;
    if (doubleHeight) {
        top *= 2;
        bottom *= 2;
    } else if (halfWidth) {
        left /= 2;
        right = (right + 1) / 2;
    }
}

std::pair<std::int64_t, std::int64_t> scaledSpan(std::int64_t a, std::int64_t b, const ScaleMap& map)
{
    // An empty or reversed span, or a zero factor, gives the empty span {0, 0} and never divides
    // by zero.
    if (b <= a || map.mult == 0 || map.div == 0)
        return {0, 0};
    // Estimates, then moved onto the map's own answer: the first pixel
    // whose image pixels reach a, and the first whose start at b or past.
    std::int64_t first = a * map.mult / map.div;
    // The division only estimates. These loops walk the estimate until it agrees with the map's
    // own first and last, so the highlight covers the same screen pixels that painting uses for
    // those image pixels.
    while (first > 0 && map.last(first - 1) >= a)
        --first;
    while (map.last(first) < a)
        ++first;
    // The end estimate rounds up and never falls before first. For example, with mult 3, div 2 and
    // b 5, (15 + 1) / 2 gives 8.
    std::int64_t end = std::max(first, (b * map.mult + map.div - 1) / map.div);
    while (end > first && map.first(end - 1) >= b)
        --end;
    while (map.first(end) < b)
        ++end;
    return {first, end};
}

void tintRect(RgbSurface& surface, PixelRect r, Rgb colour, unsigned share)
{
    // Clipping first keeps every at(x, y) call inside the surface.
    r = surface.clip(r);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            surface.at(x, y) = platform::blendRgb(colour, surface.at(x, y), share);
}

} // namespace kfx::viewer

// ---- The viewer's highlights ---------------------------------------------------------------

void TViewer::setHighlights(std::vector<TextHighlight> list)
{
    // An identical list skips the full repaint.
    if (list == Highlights)
        return;
    Highlights = std::move(list);
    vInvalidateAll();
}

bool TViewer::imageRectOf(unsigned page, std::int64_t left, std::int64_t top, std::int64_t right,
                          std::int64_t bottom, DeskRect& out) const
{
    const TMemoryBitmapDesc* entry = entryOf(page);
    // Short-circuiting keeps decoded_[page - 1] in range, because entryOf has already rejected
    // page 0 and pages past the count.
    if (!entry || !entry->Bitmap || !decoded_[page - 1] || right <= left || bottom <= top)
        return false;
    const auto options = static_cast<std::uint16_t>(Unpacker->Flags);
    kfx::viewer::decodedRect((sizes_.flags(page) & pfHighResolution) != 0, (options & ufDoubleHeight) != 0,
                             (options & ufHalfWidth) != 0, left, top, right, bottom);
    // The order matters: the decoder's shape, then the rows kept after compression, then the
    // frame's turn. A page whose rows cannot be mapped shows no highlight.
    if (!squeezeRows(page, top, bottom))
        return false;
    if (page - 1 < frames_.size())
        frames_[page - 1].mapRect(left, top, right, bottom);
    // Clamping can empty a rectangle that lies wholly off the image. That case returns false.
    left = std::clamp<std::int64_t>(left, 0, entry->Width);
    right = std::clamp<std::int64_t>(right, 0, entry->Width);
    top = std::clamp<std::int64_t>(top, 0, entry->Height);
    bottom = std::clamp<std::int64_t>(bottom, 0, entry->Height);
    if (right <= left || bottom <= top)
        return false;
    out = {left, top, right - left, bottom - top};
    return true;
}

bool TViewer::squeezeRows(unsigned page, std::int64_t& top, std::int64_t& bottom) const
{
    const unsigned from = Unpacker->WhitespaceFrom, to = Unpacker->WhitespaceTo;
    if (from == 0 || to == 0) // compression off: the rows are the fax's
        return true;
    const std::uint32_t options = Unpacker->Flags & (ufDoubleHeight | ufHalfWidth);
    Squeeze& known = squeezes_[page];
    // The squeeze is cached per page and rebuilt only when the whitespace pair or the shape
    // options change.
    if (known.from != from || known.to != to || known.options != options)
        known = {from, to, options, kfx::viewer::pageRowSqueeze(FaxName, page, options, from, to)};
    // A page whose rows could not be paired shows no highlight rather than
    // a wrong one.
    if (!known.rows)
        return false;
    // Returns false when every row of the highlight was squeezed away.
    const auto [first, end] = known.rows->shown(top, bottom);
    top = first;
    bottom = end;
    return end > first;
}

bool TViewer::highlightOnDesk(const TextHighlight& h, DeskRect& out) const
{
    DeskRect image;
    if (!Desk.holds(h.page) || !imageRectOf(h.page, h.left, h.top, h.right, h.bottom, image))
        return false;
    const DeskRect box = Desk.page(h.page);
    // The result is in desk coordinates: the page box's origin plus the image span scaled at the
    // current zoom.
    const auto [x0, x1] = kfx::viewer::scaledSpan(image.left, image.right(), {HMult, HDiv});
    const auto [y0, y1] = kfx::viewer::scaledSpan(image.top, image.bottom(), {VMult, VDiv});
    out = {box.left + x0, box.top + y0, x1 - x0, y1 - y0};
    return out.width > 0 && out.height > 0;
}

void TViewer::vPaintHighlights(RgbSurface& surface, const PixelRect& block, unsigned page, std::int64_t x0,
                               std::int64_t y0, unsigned ratio)
{
    // The current match last, over any other.
    for (int pass = 0; pass < 2; ++pass)
        for (const TextHighlight& h : Highlights) {
            if (h.page != page || h.current != (pass == 1))
                continue;
            DeskRect image;
            if (!imageRectOf(page, h.left, h.top, h.right, h.bottom, image))
                continue;
            // ratio multiplies both scale factors for the surface's pixel ratio. The result is
            // clamped to the block, so only that block's pixels are tinted.
            const auto [sx0, sx1] = kfx::viewer::scaledSpan(image.left, image.right(), {HMult * ratio, HDiv});
            const auto [sy0, sy1] = kfx::viewer::scaledSpan(image.top, image.bottom(), {VMult * ratio, VDiv});
            const PixelRect r{static_cast<int>(std::clamp<std::int64_t>(x0 + sx0, block.left, block.right)),
                              static_cast<int>(std::clamp<std::int64_t>(y0 + sy0, block.top, block.bottom)),
                              static_cast<int>(std::clamp<std::int64_t>(x0 + sx1, block.left, block.right)),
                              static_cast<int>(std::clamp<std::int64_t>(y0 + sy1, block.top, block.bottom))};
            if (r.empty())
                continue;
            if (h.current)
                kfx::viewer::tintRect(surface, r, kfx::viewer::kCurrentHighlightColour,
                                      kfx::viewer::kCurrentHighlightShare);
            else
                kfx::viewer::tintRect(surface, r, kfx::viewer::kHighlightColour, kfx::viewer::kHighlightShare);
        }
}

bool TViewer::vShowHighlight(std::size_t index)
{
    // Refused while a page is being set up, because vGoToPage would re-enter it.
    if (!hasFax() || index >= Highlights.size() || InitPageBusy)
        return false;
    const unsigned page = Highlights[index].page;
    if (page == 0 || page > static_cast<unsigned>(PageCount))
        return false;
    // Its page shown (decoded, in the continuous view at its top) first.
    if (Continuous ? !decoded_[page - 1] : !Desk.holds(page))
        vGoToPage(page);
    DeskRect r;
    if (!highlightOnDesk(Highlights[index], r))
        return false;
    // Each axis moves only when the match is not wholly in view there: then
    // it comes to the view's middle.
    const DeskRect view = viewOnDesk();
    const TViewerPoint origin = pageOrigin(page);
    std::int64_t x = HorizPos, y = VertPos;
    // For example, with a view at left 0 and width 800, a match at left 900 and width 100 gives x
    // = 900 + 50 - 400 = 550, so its middle lands at the view's middle.
    if (r.left < view.left || r.right() > view.right())
        x = r.left + r.width / 2 - view.width / 2;
    if (r.top < view.top || r.bottom() > view.bottom())
        y = r.top + r.height / 2 - view.height / 2;
    if (x != HorizPos || y != VertPos) {
        // The scroll target is given relative to the page's origin. The whole window is then
        // repainted, and vFollowScroll is called.
        vScrollToPagePoint(page, static_cast<std::int32_t>(x - origin.x), static_cast<std::int32_t>(y - origin.y));
        vInvalidateAll();
        vFollowScroll();
    }
    return true;
}
