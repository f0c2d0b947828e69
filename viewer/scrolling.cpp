// Scroll positions and bars, keys, size changes and painting.
#include "viewer/viewer_object.h"

#include <algorithm>
#include <string>

using kfx::platform::PixelRect;
using kfx::platform::ScaleMap;

void TViewer::vInvalidateAll()
{
    Wnd.invalidate(nullptr);
}

void TViewer::vCalcMaxScrollPos()
{
    if (!hasFax()) {
        HorizMax = VertMax = 0;
        return;
    }
    // A page that fits keeps its range at the current position, so that the
    // bar does not shrink under the user; it goes once the position is 0.
    const TViewerPoint client = Wnd.clientSize();
    HorizMax = static_cast<std::uint32_t>(ScaledWidth > client.x ? ScaledWidth - client.x : HorizPos);
    VertMax = static_cast<std::uint32_t>(ScaledHeight > client.y ? ScaledHeight - client.y : VertPos);
}

void TViewer::vInitScrollbars()
{
    vCalcMaxScrollPos();
    Wnd.setScrollRange(ScrollBar::Vertical, static_cast<int>(VertMax));
    Wnd.setScrollRange(ScrollBar::Horizontal, static_cast<int>(HorizMax));
    Wnd.setScrollPos(ScrollBar::Vertical, VertPos);
    Wnd.setScrollPos(ScrollBar::Horizontal, HorizPos);
}

void TViewer::vUpdateScrollThumb(ScrollBar bar)
{
    Wnd.setScrollPos(bar, bar == ScrollBar::Vertical ? VertPos : HorizPos);
}

void TViewer::vScrollUpPrim(std::int32_t n)
{
    if (!hasFax())
        return;
    n = std::min(n, VertPos);
    if (n <= 0)
        return;
    VertPos -= n;
    scrollContents(0, n);
    Wnd.update();
    if (VertTracking || VertPos != 0)
        vUpdateScrollThumb(ScrollBar::Vertical);
    else
        vInitScrollbars();
}

void TViewer::vScrollDownPrim(std::int32_t n)
{
    if (!hasFax())
        return;
    const std::int64_t room = static_cast<std::int64_t>(VertMax) - VertPos;
    if (n > room)
        n = static_cast<std::int32_t>(room);
    if (n <= 0)
        return;
    VertPos += n;
    scrollContents(0, -n);
    Wnd.update();
    vUpdateScrollThumb(ScrollBar::Vertical);
}

void TViewer::vScrollLeftPrim(std::int32_t n)
{
    if (!hasFax())
        return;
    n = std::min(n, HorizPos);
    if (n <= 0)
        return;
    HorizPos -= n;
    if (n > Wnd.clientSize().x)
        vInvalidateAll();
    else
        scrollContents(n, 0);
    Wnd.update();
    if (HorizTracking || HorizPos != 0)
        vUpdateScrollThumb(ScrollBar::Horizontal);
    else
        vInitScrollbars();
}

void TViewer::vScrollRightPrim(std::int32_t n)
{
    if (!hasFax())
        return;
    const std::int64_t room = static_cast<std::int64_t>(HorizMax) - HorizPos;
    if (n > room)
        n = static_cast<std::int32_t>(room);
    if (n <= 0)
        return;
    HorizPos += n;
    if (n > Wnd.clientSize().x)
        vInvalidateAll();
    else
        scrollContents(-n, 0);
    Wnd.update();
    vUpdateScrollThumb(ScrollBar::Horizontal);
}

void TViewer::vHomeVertical()
{
    if (VertPos != 0)
        vScrollUpPrim(VertPos);
}

void TViewer::vHomeHorizontal()
{
    if (hasFax() && HorizPos != 0)
        vScrollLeftPrim(HorizPos);
}

void TViewer::vEndVertical()
{
    if (!hasFax())
        return;
    if (ScaledHeight <= Wnd.clientSize().y)
        vHomeVertical();
    else if (static_cast<std::uint32_t>(VertPos) != VertMax)
        vScrollDownPrim(static_cast<std::int32_t>(VertMax) - VertPos);
}

void TViewer::vScreenDown()
{
    if (!hasFax())
        return;
    if (static_cast<std::uint32_t>(VertPos) < VertMax)
        vScrollDownPrim(std::max<std::int32_t>(VertStep, Wnd.clientSize().y - VertStep));
    else
        vPageDown();
}

void TViewer::vScreenUp()
{
    if (!hasFax())
        return;
    if (VertPos > 0) {
        vScrollUpPrim(std::max<std::int32_t>(VertStep, Wnd.clientSize().y - VertStep));
    } else if (CurPage > 1) {
        vPageUp();
        vEndVertical();
    }
}

void TViewer::vWheelLines(int lines)
{
    if (!hasFax())
        return;
    for (int i = 0; i < std::abs(lines); ++i) {
        if (lines < 0) { // down the page
            WheelPush = std::max(WheelPush, 0);
            if (static_cast<std::uint32_t>(VertPos) < VertMax) {
                vScrollDown();
                WheelPush = 0;
            } else if (++WheelPush >= kWheelResistance && CurPage < static_cast<std::uint32_t>(PageCount)) {
                WheelPush = 0;
                vPageDown();
            }
        } else {
            WheelPush = std::min(WheelPush, 0);
            if (VertPos > 0) {
                vScrollUp();
                WheelPush = 0;
            } else if (--WheelPush <= -kWheelResistance && CurPage > 1) {
                WheelPush = 0;
                vPageUp();
                vEndVertical();
            }
        }
    }
}

void TViewer::vEndHorizontal()
{
    if (!hasFax())
        return;
    if (ScaledWidth <= Wnd.clientSize().x)
        vHomeHorizontal();
    else if (static_cast<std::uint32_t>(HorizPos) != HorizMax)
        vScrollRightPrim(static_cast<std::int32_t>(HorizMax) - HorizPos);
}

void TViewer::gotoThumb(ScrollBar bar, int pos)
{
    const bool vertical = bar == ScrollBar::Vertical;
    std::int32_t& current = vertical ? VertPos : HorizPos;
    const auto max = static_cast<std::int32_t>(vertical ? VertMax : HorizMax);
    pos = std::clamp(pos, 0, std::max(max, 0)); // the bar's own range
    const std::int32_t d = pos - current;
    const TViewerPoint client = Wnd.clientSize();
    if (std::abs(d) > (vertical ? client.y : client.x)) {
        current = pos;
        vInvalidateAll();
        Wnd.update();
        vUpdateScrollThumb(bar);
    } else if (vertical) {
        d < 0 ? vScrollUpPrim(-d) : vScrollDownPrim(d);
    } else {
        d < 0 ? vScrollLeftPrim(-d) : vScrollRightPrim(d);
    }
}

void TViewer::wmVScroll(WPARAM wParam)
{
    if (!hasFax())
        return;
    const unsigned code = wParam & 0xFFFF;
    // The position above the code, whole: a tall page at 400 % passes 65535.
    const int pos = static_cast<int>(std::min<WPARAM>(wParam >> 16, 0x7FFFFFFF));
    if (code != SB_ENDSCROLL)
        VertTracking = true;
    switch (code) {
    case SB_LINEUP: vScrollUp(); break;
    case SB_LINEDOWN: vScrollDown(); break;
    case SB_PAGEUP: vJumpUp(); break;
    case SB_PAGEDOWN: vJumpDown(); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: gotoThumb(ScrollBar::Vertical, pos); break;
    case SB_TOP: vHomeVertical(); break;
    case SB_BOTTOM: vEndVertical(); break;
    case SB_ENDSCROLL:
        VertTracking = false;
        if (VertPos == 0)
            vInitScrollbars();
        break;
    default: break;
    }
}

void TViewer::wmHScroll(WPARAM wParam)
{
    if (!hasFax())
        return;
    const unsigned code = wParam & 0xFFFF;
    // The position above the code, whole: a tall page at 400 % passes 65535.
    const int pos = static_cast<int>(std::min<WPARAM>(wParam >> 16, 0x7FFFFFFF));
    if (code != SB_ENDSCROLL)
        HorizTracking = true;
    switch (code) {
    case SB_LINELEFT: vScrollLeft(); break;
    case SB_LINERIGHT: vScrollRight(); break;
    case SB_PAGELEFT: vJumpLeft(); break;
    case SB_PAGERIGHT: vJumpRight(); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: gotoThumb(ScrollBar::Horizontal, pos); break;
    case SB_LEFT: vHomeHorizontal(); break;
    case SB_RIGHT: vEndHorizontal(); break;
    case SB_ENDSCROLL:
        HorizTracking = false;
        if (HorizPos == 0)
            vInitScrollbars();
        break;
    default: break;
    }
}

LRESULT TViewer::wmKeyDown(WPARAM wParam, LPARAM lParam)
{
    if (Marking)
        return 0;
    switch (wParam) {
    case VK_CONTROL: CtrlDown = true; break;
    case VK_PRIOR: CtrlDown ? vHomeVertical() : vPageUp(); break;
    case VK_NEXT: CtrlDown ? vEndVertical() : vPageDown(); break;
    case VK_END: CtrlDown ? vLastPage() : vEndHorizontal(); break;
    case VK_HOME: CtrlDown ? vFirstPage() : vHomeHorizontal(); break;
    case VK_LEFT: CtrlDown ? vJumpLeft() : vScrollLeft(); break;
    case VK_UP: CtrlDown ? vJumpUp() : vScrollUp(); break;
    case VK_RIGHT: CtrlDown ? vJumpRight() : vScrollRight(); break;
    case VK_DOWN: CtrlDown ? vJumpDown() : vScrollDown(); break;
    case VK_SPACE: (lParam & 1) ? vScreenUp() : vScreenDown(); break;
    default: return DefWndProc(WM_KEYDOWN, wParam, lParam);
    }
    return 0;
}

LRESULT TViewer::wmKeyUp(WPARAM wParam, LPARAM lParam)
{
    if (wParam != VK_CONTROL)
        return DefWndProc(WM_KEYUP, wParam, lParam);
    CtrlDown = false;
    return 0;
}

LRESULT TViewer::wmSize(WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = DefWndProc(WM_SIZE, wParam, lParam);
    if (!InSize) {
        InSize = true;
        vInitScrollbars();
        InSize = false;
    } else {
        // Showing or hiding a bar resized the client area while the bars
        // were being set up: handle that size change afterwards.
        Wnd.postMessage(WM_SIZE, wParam, lParam);
    }
    return result;
}

void TViewer::vPaint(kfx::platform::RgbSurface& surface, const TViewerRect& rect, unsigned ratio)
{
    vPaintPage(surface, rect, ratio);
    if (DesignMode || !hasFax() || rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    // A page that did not decode to its end says so below the lines it has.
    const std::string& problem = pageProblem(CurPage);
    if (problem.empty())
        return;
    // Below the lines that did decode, or at the view's foot while they
    // fill the view.
    const std::int64_t r = ratio;
    const std::int64_t below = (std::int64_t{ScaledHeight} - VertPos + 3) * r;
    const std::int64_t foot = surface.height - kNoticeBand * r;
    const auto y = static_cast<std::int32_t>(std::max<std::int64_t>(0, std::min(below, foot)));
    // On a band of its own, readable whatever the page's colours.
    fillRect(surface, {0, y, surface.width, static_cast<std::int32_t>(y + (kNoticeBand - 6) * r)},
             kfx::platform::kWhite);
    Wnd.drawText(surface, static_cast<int>(3 * r), y, pageNotice(CurPage));
}

void TViewer::scrollContents(std::int32_t dx, std::int32_t dy)
{
    // A notice kept in view does not move with the page: all is drawn anew.
    if (pageProblem(CurPage).empty())
        Wnd.scrollContents(dx, dy);
    else
        vInvalidateAll();
}

std::string TViewer::pageNotice(unsigned page) const
{
    const std::string& problem = pageProblem(page);
    return problem.empty() ? problem : "The page stops here: " + problem;
}

void TViewer::vPaintPage(kfx::platform::RgbSurface& surface, const TViewerRect& rect, unsigned ratio)
{
    const PixelRect area{rect.left, rect.top, rect.right, rect.bottom};
    if (area.empty())
        return;
    if (DesignMode) {
        fillRect(surface, area, BackColor);
        Wnd.drawText(surface, 3, 3, DesignCaption);
        return;
    }
    const TMemoryBitmapDesc* entry = currentEntry();
    if (!entry || !entry->Bitmap) {
        fillRect(surface, area, BackColor);
        return;
    }
    // In device pixels: `ratio` of them to a client pixel.
    const std::int64_t r = ratio;
    const std::int64_t originX = std::int64_t{HorizPos} * r;
    const std::int64_t originY = std::int64_t{VertPos} * r;
    // Beyond the page's right and bottom edges: the background colour.
    const auto xe = static_cast<std::int32_t>((std::int64_t{ScaledWidth} - HorizPos) * r);
    const auto ye = static_cast<std::int32_t>((std::int64_t{ScaledHeight} - VertPos) * r);
    std::int32_t w = area.right - area.left;
    std::int32_t h = area.bottom - area.top;
    if (xe < area.right) {
        fillRect(surface, {std::max(xe, area.left), area.top, area.right, area.bottom}, BackColor);
        w = xe - area.left;
    }
    if (ye < area.bottom) {
        fillRect(surface, {area.left, std::max(ye, area.top), area.right, area.bottom}, BackColor);
        h = ye - area.top;
    }
    if (w <= 0 || h <= 0)
        return;
    // Every screen pixel shows the image pixels its scaled point maps to, so
    // that a part painted alone matches the same part of a whole view.
    const PixelRect block{area.left, area.top, area.left + w, area.top + h};
    const ScaleMap hmap{HMult * ratio, HDiv};
    const ScaleMap vmap{VMult * ratio, VDiv};
    // Reduced on the device, each pixel shows the share of black it covers
    // as a shade; at full size and above, pixels stay crisp.
    if (std::uint64_t{HMult} * ratio < HDiv || std::uint64_t{VMult} * ratio < VDiv)
        drawMonoShaded(surface, block, *entry->Bitmap, originX, originY, hmap, vmap, ForeColor, BackColor);
    else
        drawMonoScaled(surface, block, *entry->Bitmap, originX, originY, hmap, vmap, ForeColor, BackColor);
    if (!markUsable())
        return;
    PixelRect mark{static_cast<std::int32_t>((MarkRect.left - HorizPos) * r),
                   static_cast<std::int32_t>((MarkRect.top - VertPos) * r),
                   static_cast<std::int32_t>((MarkRect.right + 1 - HorizPos) * r),
                   static_cast<std::int32_t>((MarkRect.bottom + 1 - VertPos) * r)};
    mark.left = std::max(mark.left, block.left);
    mark.top = std::max(mark.top, block.top);
    mark.right = std::min(mark.right, block.right);
    mark.bottom = std::min(mark.bottom, block.bottom);
    if (mark.empty())
        return;
    if (!scaled()) // 1:1: the marked pixels show in exchanged colours
        drawMonoScaled(surface, mark, *entry->Bitmap, originX, originY, hmap, vmap, BackColor, ForeColor);
    else // scaled: the displayed colour values are complemented
        invertRect(surface, mark);
}
