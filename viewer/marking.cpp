// Marking with the mouse, autoscroll, select and copy, dropped files.
#include "viewer/viewer_object.h"

#include <algorithm>

using kfx::platform::MergeRule;
using kfx::platform::MonoBitmap;

namespace {

constexpr int kFarOutside = 20; // pixels beyond which autoscroll doubles its step

// A block of an image, clipped to it; at least 1 x 1.
std::unique_ptr<MonoBitmap> extractBlock(const MonoBitmap& image, std::uint32_t x, std::uint32_t y,
                                         std::uint32_t w, std::uint32_t h)
{
    // Clamps the origin into the image and the size to between 1 and what remains of the image
    // from there; e.g. for a 1728-wide image, x 2000 with w 100 gives x 1727 and w 1.
    x = std::min(x, image.width() - 1);
    y = std::min(y, image.height() - 1);
    w = std::clamp<std::uint32_t>(w, 1, image.width() - x);
    h = std::clamp<std::uint32_t>(h, 1, image.height() - y);
    std::unique_ptr<MonoBitmap> block = MonoBitmap::create(w, h);
    if (!block)
        return nullptr;
    for (std::uint32_t r = 0; r < h; ++r)
        for (std::uint32_t c = 0; c < w; ++c)
            block->setPixel(c, r, image.pixel(x + c, y + r));
    return block;
}

} // namespace

bool TViewer::markUsable() const
{
    const TMemoryBitmapDesc* entry = markEntry();
    // Edges are inclusive, so left == right is a mark one pixel wide; an inverted rectangle is not
    // usable.
    return Marked && entry && entry->Bitmap && MarkRect.left <= MarkRect.right && MarkRect.top <= MarkRect.bottom;
}

TViewerPoint TViewer::onMarkPage(std::int32_t x, std::int32_t y) const
{
    const TViewerPoint origin = pageOrigin(MarkPage);
    // Client coordinates to mark-page coordinates: adding the scroll position reaches the desk,
    // and subtracting the page's origin reaches the page.
    return {x + HorizPos - origin.x, y + VertPos - origin.y};
}

TViewerRect TViewer::vGetMarkClientIntersection(const TViewerRect& rect)
{
    // rect is in mark-page pixels with inclusive edges; the result is in client pixels with
    // exclusive right and bottom, and empty if nothing of it shows. E.g. origin.x 0, HorizPos 100,
    // a client 400 wide and rect 120..150 give 20..51.
    const TViewerPoint client = Wnd.clientSize();
    // The mark lies on its page; the client sees the desk.
    const TViewerPoint origin = pageOrigin(MarkPage);
    const std::int32_t x = HorizPos - origin.x, y = VertPos - origin.y;
    const std::int32_t left = std::max(rect.left, x);
    const std::int32_t top = std::max(rect.top, y);
    const std::int32_t right = std::min(rect.right + 1, x + client.x);
    const std::int32_t bottom = std::min(rect.bottom + 1, y + client.y);
    if (right <= left || bottom <= top)
        return {};
    return {left - x, top - y, right - x, bottom - y};
}

void TViewer::repaintMarkArea(const TViewerRect& rect)
{
    const TViewerRect visible = vGetMarkClientIntersection(rect);
    if (visible.right <= visible.left || visible.bottom <= visible.top)
        return;
    Wnd.invalidate(&visible);
    Wnd.update();
}

void TViewer::wmLButtonDown(int x, int y)
{
    if (Marking || !hasFax())
        return;
    // The old mark is cleared and its area repainted before a new one starts.
    if (Marked) {
        Marked = false;
        repaintMarkArea(MarkRect);
    }
    AutoScrolling = false;
    // Corner 1 is bottom-right, the corner that follows the pointer; the mark starts as the single
    // pixel under the press.
    MarkCorner = 1;
    // A mark lies on one page: the one it starts on (or next to).
    MarkPage = Desk.empty() ? CurPage : Desk.pageAt(std::int64_t{x} + HorizPos, std::int64_t{y} + VertPos);
    const TViewerPoint p = onMarkPage(x, y);
    MarkRect = {p.x, p.y, p.x, p.y};
    Wnd.setCapture(true);
    Marked = true;
    Marking = true;
    repaintMarkArea(MarkRect);
}

void TViewer::wmMouseMove(int x, int y)
{
    if (!Marking || !hasFax())
        return;
    const TViewerPoint client = Wnd.clientSize();
    const bool outside = x < 0 || y < 0 || x > client.x || y > client.y;
    // Back inside: the timer stops and the mark follows the pointer again below.
    if (AutoScrolling && !outside)
        Wnd.stopTimer(kAutoScrollTimer);
    // On leaving the client area, one step is taken at once and the timer repeats it.
    // autoScrollStep has already moved the mark, so the raw point is not used.
    if (!AutoScrolling && outside) {
        autoScrollStep();
        Wnd.startTimer(kAutoScrollTimer, kAutoScrollMilliseconds);
        AutoScrolling = true;
        return;
    }
    AutoScrolling = outside;
    const TViewerPoint p = onMarkPage(x, y);
    vUpdateMarkRect(p.x, p.y);
}

void TViewer::vUpdateMarkRect(std::int32_t px, std::int32_t py)
{
    if (!hasFax())
        return;
    TViewerRect r = MarkRect;
    // MarkCorner names the corner the pointer drags: 1 bottom-right, 2 bottom-left, 3 top-left,
    // any other value top-right.
    switch (MarkCorner) {
    case 1: r.right = px; r.bottom = py; break;
    case 2: r.left = px; r.bottom = py; break;
    case 3: r.left = px; r.top = py; break;
    default: r.right = px; r.top = py; break;
    }
    // Dragging past the opposite edge flips the rectangle, and the corner is worked out again from
    // where the pointer now is. E.g. {10, 10, 50, 50} dragged by corner 1 to (5, 60): right 5
    // swaps with left 10, the point lies at left and bottom, so the corner becomes 2.
    if (r.right < r.left)
        std::swap(r.left, r.right);
    if (r.bottom < r.top)
        std::swap(r.top, r.bottom);
    if (px == r.right && py == r.bottom)
        MarkCorner = 1;
    else if (px == r.right && py == r.top)
        MarkCorner = 4;
    else if (px == r.left && py == r.bottom)
        MarkCorner = 2;
    else
        MarkCorner = 3;
    // Clipping to the page comes after the corner is chosen, so a pointer beyond the page edge
    // keeps its corner.
    const kfx::viewer::DeskSize page = markSize();
    r.right = static_cast<std::int32_t>(std::min<std::int64_t>(r.right, page.width - 1));
    r.bottom = static_cast<std::int32_t>(std::min<std::int64_t>(r.bottom, page.height - 1));
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    // The repaint covers the old and new rectangles together, so a mark that shrinks also redraws
    // what it left.
    const TViewerRect area{std::min(r.left, MarkRect.left), std::min(r.top, MarkRect.top),
                           std::max(r.right, MarkRect.right), std::max(r.bottom, MarkRect.bottom)};
    MarkRect = r;
    repaintMarkArea(area);
}

void TViewer::autoScrollStep()
{
    TViewerPoint p = Wnd.cursorPos();
    const TViewerPoint client = Wnd.clientSize();
    // Per axis, one step while the pointer is within kFarOutside of the edge and two beyond it;
    // e.g. x -30 scrolls left by 2 * HorizStep. The point is then pinned to the edge, so the mark
    // stops at the visible border.
    if (p.x < 0) {
        vScrollLeftPrim(p.x < -kFarOutside ? 2 * HorizStep : HorizStep);
        p.x = 0;
    } else if (p.x > client.x) {
        vScrollRightPrim(p.x > client.x + kFarOutside ? 2 * HorizStep : HorizStep);
        p.x = client.x;
    }
    if (p.y < 0) {
        vScrollUpPrim(p.y < -kFarOutside ? 2 * VertStep : VertStep);
        p.y = 0;
    } else if (p.y > client.y) {
        vScrollDownPrim(p.y > client.y + kFarOutside ? 2 * VertStep : VertStep);
        p.y = client.y;
    }
    const TViewerPoint on = onMarkPage(p.x, p.y);
    vUpdateMarkRect(on.x, on.y);
}

void TViewer::wmTimer()
{
    autoScrollStep();
}

void TViewer::wmLButtonUp()
{
    if (!Marking || !hasFax())
        return;
    endDrag();
    // A click with no drag leaves a one-pixel mark, and that mark is dropped.
    if (MarkRect.left == MarkRect.right && MarkRect.top == MarkRect.bottom) {
        Marked = false;
        repaintMarkArea(MarkRect);
    }
}

int TViewer::apwViewSelectAll()
{
    if (!hasFax())
        return ecNoImageLoaded;
    // The shown page is decoded before ScaledWidth and ScaledHeight set the mark, and any drag in
    // progress is ended first.
    vDecodeShown();
    if (Marking)
        endDrag();
    Marked = true;
    MarkPage = CurPage;
    MarkRect = {0, 0, ScaledWidth - 1, ScaledHeight - 1};
    vInvalidateAll();
    Wnd.update();
    return 0;
}

int TViewer::apwViewClearSelection()
{
    if (Marking)
        endDrag();
    if (!Marked)
        return 0;
    Marked = false;
    vInvalidateAll();
    Wnd.update();
    return 0;
}

int TViewer::apwViewSelect(const TViewerRect* rect)
{
    if (!hasFax())
        return ecNoImageLoaded;
    // A null rectangle leaves the mark as it is and still reports success.
    if (!rect)
        return 0;
    vDecodeShown();
    if (Marking)
        endDrag();
    Marked = true;
    MarkPage = CurPage;
    // Clipped to the scaled page; a rectangle lying wholly off the page ends up inverted, which
    // markUsable rejects.
    MarkRect = {std::max(rect->left, 0), std::max(rect->top, 0),
                std::min(rect->right, ScaledWidth - 1), std::min(rect->bottom, ScaledHeight - 1)};
    vInvalidateAll();
    Wnd.update();
    return 0;
}

int TViewer::apwViewCopy()
{
    if (!hasFax())
        return ecNoImageLoaded;
    // A mark that covers no pixel of an image has nothing to copy.
    if (!Marked || !markUsable())
        return ecNoImageBlockMarked;
    vCopyToClipboard();
    return 0;
}

void TViewer::vCopyToClipboard()
{
    const MonoBitmap& image = *markEntry()->Bitmap;
    // Edges are inclusive, hence the + 1; e.g. left 10 and right 19 make a block 10 pixels wide.
    const auto w = static_cast<std::uint32_t>(MarkRect.right - MarkRect.left + 1);
    const auto h = static_cast<std::uint32_t>(MarkRect.bottom - MarkRect.top + 1);
    const auto left = static_cast<std::uint32_t>(MarkRect.left);
    const auto top = static_cast<std::uint32_t>(MarkRect.top);
    std::unique_ptr<MonoBitmap> copy;
    // Mark coordinates are in scaled pixels, and multiplying by HDiv / HMult goes back to image
    // pixels. E.g. with HMult 2 and HDiv 1, a mark at 100 that is 50 wide reads the image from 50,
    // 25 wide, and stretches that to 50.
    if (!scaled()) {
        copy = extractBlock(image, left, top, w, h);
    } else {
        // The image block behind the mark, stretched to the mark's size;
        // merged pixels keep black (0).
        std::unique_ptr<MonoBitmap> source =
            extractBlock(image, left * HDiv / HMult, top * VDiv / VMult, w * HDiv / HMult,
                         h * VDiv / VMult);
        copy = MonoBitmap::create(w, h);
        if (source && copy)
            stretchBitmap(*source, *copy, MergeRule::KeepZero);
        else
            copy.reset();
    }
    if (copy)
        Wnd.setClipboardBitmap(std::move(copy)); // a clipboard that will not open drops it
}

LRESULT TViewer::wmDropFiles(const TDropFiles* drop)
{
    if (!drop || (drop->files.size() & 0xFFFF) == 0)
        return ecBadArgument;
    // Only the first file of a drop is loaded; a failed load changes nothing.
    // Names are taken whole: a cut path would name another file. The result
    // says whether it loaded.
    return apwViewSetFile(drop->files[0]);
}
