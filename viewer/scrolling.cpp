// Scroll positions and bars, keys and size changes.
#include "viewer/viewer_object.h"

#include <algorithm>
#include <string>

using kfx::viewer::kDeskMargin;

// With no fax every bound is zero. Otherwise each axis gets its range from axisRange, using the
// desk's extent, the client size, the margin, the current position and whether that bar is held.
void TViewer::vCalcMaxScrollPos()
{
    if (!hasFax()) {
        HorizMin = HorizMax = VertMin = VertMax = 0;
        return;
    }
    // Pages that fit are centred; while the user holds a bar its range
    // also keeps the position, so that the bar does not shrink under the
    // mouse.
    const TViewerPoint client = Wnd.clientSize();
    const kfx::viewer::DeskSize extent = Desk.extent();
    const kfx::viewer::AxisRange h =
        kfx::viewer::axisRange(extent.width, client.x, kDeskMargin, HorizPos, HorizTracking);
    const kfx::viewer::AxisRange v =
        kfx::viewer::axisRange(extent.height, client.y, kDeskMargin, VertPos, VertTracking);
    HorizMin = static_cast<std::int32_t>(h.min);
    HorizMax = static_cast<std::int32_t>(h.max);
    VertMin = static_cast<std::int32_t>(v.min);
    VertMax = static_cast<std::int32_t>(v.max);
}

// Recomputes the ranges, keeps the positions inside them, then writes ranges and positions to both
// bars.
void TViewer::vInitScrollbars()
{
    vCalcMaxScrollPos();
    // A view left outside its range (the window grew, the pages shrank)
    // moves into it.
    const std::int32_t h = std::clamp(HorizPos, HorizMin, HorizMax);
    const std::int32_t v = std::clamp(VertPos, VertMin, VertMax);
    if (h != HorizPos || v != VertPos) {
        HorizPos = h;
        VertPos = v;
        // The position moved without any pixels being scrolled, so everything shown is stale.
        vInvalidateAll();
    }
    // Ranges are set before positions so that each bar takes its position within its new range.
    Wnd.setScrollRange(ScrollBar::Vertical, VertMin, VertMax);
    Wnd.setScrollRange(ScrollBar::Horizontal, HorizMin, HorizMax);
    Wnd.setScrollPos(ScrollBar::Vertical, VertPos);
    Wnd.setScrollPos(ScrollBar::Horizontal, HorizPos);
}

// Releases both holds first so the ranges come out unheld, then places the view at their minimum.
// It neither updates the bars nor repaints.
void TViewer::restAtTop()
{
    HorizTracking = VertTracking = false;
    vCalcMaxScrollPos();
    HorizPos = HorizMin;
    VertPos = VertMin;
}

// Every scroll ends here, and only the continuous view lets the page shown follow the position.
void TViewer::scrolled()
{
    if (Continuous)
        vFollowScroll();
}

void TViewer::vUpdateScrollThumb(ScrollBar bar)
{
    Wnd.setScrollPos(bar, bar == ScrollBar::Vertical ? VertPos : HorizPos);
}

void TViewer::vScrollUpPrim(std::int32_t n)
{
    if (!hasFax())
        return;
    // The step is cut to the room above: at VertPos 40 and VertMin 0, a step of 100 scrolls 40. No
    // room left means no work.
    n = std::min(n, VertPos - VertMin);
    if (n <= 0)
        return;
    VertPos -= n;
    // Content moves down by the step, exposing rows at the top for the update that follows.
    scrollContents(0, n);
    Wnd.update();
    // Arriving at the minimum with no hold resets the bars fully, because axisRange also uses the
    // position to derive the range; otherwise only the thumb moves.
    if (VertTracking || VertPos != VertMin)
        vUpdateScrollThumb(ScrollBar::Vertical);
    else
        vInitScrollbars();
    scrolled();
}

void TViewer::vScrollDownPrim(std::int32_t n)
{
    if (!hasFax())
        return;
    // Room is taken in 64 bits so that VertMax minus VertPos cannot overflow.
    const std::int64_t room = std::int64_t{VertMax} - VertPos;
    if (n > room)
        n = static_cast<std::int32_t>(room);
    if (n <= 0)
        return;
    VertPos += n;
    scrollContents(0, -n);
    Wnd.update();
    vUpdateScrollThumb(ScrollBar::Vertical);
    scrolled();
}

void TViewer::vScrollLeftPrim(std::int32_t n)
{
    if (!hasFax())
        return;
    n = std::min(n, HorizPos - HorizMin);
    if (n <= 0)
        return;
    HorizPos -= n;
    // A step wider than the client area leaves no shown pixel in view, so the whole area is
    // repainted instead of scrolled.
    if (n > Wnd.clientSize().x)
        vInvalidateAll();
    else
        scrollContents(n, 0);
    Wnd.update();
    if (HorizTracking || HorizPos != HorizMin)
        vUpdateScrollThumb(ScrollBar::Horizontal);
    else
        vInitScrollbars();
    scrolled();
}

void TViewer::vScrollRightPrim(std::int32_t n)
{
    if (!hasFax())
        return;
    const std::int64_t room = std::int64_t{HorizMax} - HorizPos;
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
    scrolled();
}

void TViewer::vHomeVertical()
{
    if (!hasFax())
        return;
    // The continuous view: the page shown's row at the top.
    const std::int32_t top =
        Continuous && Desk.holds(CurPage)
            ? std::max(VertMin, static_cast<std::int32_t>(Desk.rowTop(CurPage)) - kDeskMargin)
            : VertMin;
    // Moves through the step functions so that pixels scroll and the bars and the page shown
    // follow, as for any step.
    if (VertPos > top)
        vScrollUpPrim(VertPos - top);
    else if (VertPos < top)
        vScrollDownPrim(top - VertPos);
}

void TViewer::vHomeHorizontal()
{
    if (hasFax() && HorizPos != HorizMin)
        vScrollLeftPrim(HorizPos - HorizMin);
}

void TViewer::vEndVertical()
{
    if (!hasFax())
        return;
    const TViewerPoint client = Wnd.clientSize();
    if (Continuous && Desk.holds(CurPage)) {
        // The page shown's bottom at the view's foot; a page that fits shows
        // from its top.
        const kfx::viewer::DeskRect page = Desk.page(CurPage);
        // A page whose height plus a margin on each side fits the client area is shown from its
        // top instead.
        if (page.height + 2 * kDeskMargin <= client.y) {
            vHomeVertical();
            return;
        }
        // Example: page bottom 3000, client height 800 and margin m put the page's bottom at the
        // view's foot from position 2200 + m, clamped to the bar's range.
        const auto bottom = static_cast<std::int32_t>(
            std::clamp<std::int64_t>(page.bottom() + kDeskMargin - client.y, VertMin, VertMax));
        if (VertPos < bottom)
            vScrollDownPrim(bottom - VertPos);
        else if (VertPos > bottom)
            vScrollUpPrim(VertPos - bottom);
        return;
    }
    // A bar without range has nowhere to go but its minimum.
    if (VertMin == VertMax)
        vHomeVertical();
    else if (VertPos != VertMax)
        vScrollDownPrim(VertMax - VertPos);
}

void TViewer::vScreenDown()
{
    if (!hasFax())
        return;
    // A screen step is the client height less one line step, but at least one step: height 600
    // with VertStep 20 moves 580, and height 30 moves 20. At the bottom the next page is shown
    // instead.
    if (VertPos < VertMax)
        vScrollDownPrim(std::max<std::int32_t>(VertStep, Wnd.clientSize().y - VertStep));
    else
        vPageDown();
}

void TViewer::vScreenUp()
{
    if (!hasFax())
        return;
    // At the top, with a page before this one, that page shows from its end so reading back
    // continues.
    if (VertPos > VertMin) {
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
    // Negative counts scroll down. WheelPush counts notches pushed against the end, and its sign
    // gives the direction; turning the wheel the other way, or any scroll that moves, resets it.
    for (int i = 0; i < std::abs(lines); ++i) {
        if (lines < 0) { // down the page
            WheelPush = std::max(WheelPush, 0);
            if (VertPos < VertMax) {
                vScrollDown();
                WheelPush = 0;
            } else if (++WheelPush >= kWheelResistance && CurPage < static_cast<std::uint32_t>(PageCount)) {
                WheelPush = 0;
                vPageDown();
            }
        } else {
            WheelPush = std::min(WheelPush, 0);
            if (VertPos > VertMin) {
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
    if (HorizMin == HorizMax)
        vHomeHorizontal();
    else if (HorizPos != HorizMax)
        vScrollRightPrim(HorizMax - HorizPos);
}

void TViewer::gotoThumb(ScrollBar bar, std::int64_t pos)
{
    const bool vertical = bar == ScrollBar::Vertical;
    std::int32_t& current = vertical ? VertPos : HorizPos;
    const std::int32_t to = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(pos, vertical ? VertMin : HorizMin, vertical ? VertMax : HorizMax)); // the bar's own range
    const std::int32_t d = to - current;
    const TViewerPoint client = Wnd.clientSize();
    // A jump larger than the client extent sets the position and repaints everything. Smaller
    // jumps go through the step functions so that pixels scroll.
    if (std::abs(d) > (vertical ? client.y : client.x)) {
        current = to;
        vInvalidateAll();
        Wnd.update();
        vUpdateScrollThumb(bar);
        scrolled();
    } else if (vertical) {
        d < 0 ? vScrollUpPrim(-d) : vScrollDownPrim(d);
    } else {
        d < 0 ? vScrollLeftPrim(-d) : vScrollRightPrim(d);
    }
}

void TViewer::vScrollToPagePoint(unsigned page, std::int32_t x, std::int32_t y)
{
    if (!hasFax())
        return;
    // Page 0 means the page shown.
    const TViewerPoint origin = pageOrigin(page == 0 ? CurPage : page);
    // Holding both bars makes the step functions only move thumbs and keeps the target inside
    // axisRange's range. Releasing the holds and resetting the bars afterwards settles the ranges
    // once, which may re-centre a page that fits.
    HorizTracking = VertTracking = true;
    gotoThumb(ScrollBar::Horizontal, std::int64_t{origin.x} + x);
    gotoThumb(ScrollBar::Vertical, std::int64_t{origin.y} + y);
    HorizTracking = VertTracking = false;
    vInitScrollbars();
}

void TViewer::wmVScroll(WPARAM wParam)
{
    if (!hasFax())
        return;
    const unsigned code = scrollParamCode(wParam);
    const std::int64_t pos = scrollParamPos(wParam);
    // Every code except end-scroll marks the bar as held, so its range does not shrink while the
    // user works it.
    if (code != SB_ENDSCROLL)
        VertTracking = true;
    switch (code) {
    case SB_LINEUP: vScrollUp(); break;
    case SB_LINEDOWN: vScrollDown(); break;
    case SB_PAGEUP: vJumpUp(); break;
    case SB_PAGEDOWN: vJumpDown(); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: gotoThumb(ScrollBar::Vertical, pos); break;
    case SB_TOP: gotoThumb(ScrollBar::Vertical, VertMin); break;
    case SB_BOTTOM: gotoThumb(ScrollBar::Vertical, VertMax); break;
    case SB_ENDSCROLL:
        // Let go: pages that fit go back to their centre.
        VertTracking = false;
        vInitScrollbars();
        break;
    default: break;
    }
}

void TViewer::wmHScroll(WPARAM wParam)
{
    if (!hasFax())
        return;
    const unsigned code = scrollParamCode(wParam);
    const std::int64_t pos = scrollParamPos(wParam);
    if (code != SB_ENDSCROLL)
        HorizTracking = true;
    switch (code) {
    case SB_LINELEFT: vScrollLeft(); break;
    case SB_LINERIGHT: vScrollRight(); break;
    case SB_PAGELEFT: vJumpLeft(); break;
    case SB_PAGERIGHT: vJumpRight(); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: gotoThumb(ScrollBar::Horizontal, pos); break;
    case SB_LEFT: gotoThumb(ScrollBar::Horizontal, HorizMin); break;
    case SB_RIGHT: gotoThumb(ScrollBar::Horizontal, HorizMax); break;
    case SB_ENDSCROLL:
        HorizTracking = false;
        vInitScrollbars();
        break;
    default: break;
    }
}

LRESULT TViewer::wmKeyDown(WPARAM wParam, LPARAM lParam)
{
    // While marking, keys are swallowed without any action.
    if (Marking)
        return 0;
    switch (wParam) {
    // Ctrl state is kept in CtrlDown from these key messages, not read from the keyboard.
    // Ctrl-prefixed keys jump, or go to ends and pages.
    case VK_CONTROL: CtrlDown = true; break;
    case VK_PRIOR: CtrlDown ? vHomeVertical() : vPageUp(); break;
    case VK_NEXT: CtrlDown ? vEndVertical() : vPageDown(); break;
    case VK_END: CtrlDown ? vLastPage() : vEndHorizontal(); break;
    case VK_HOME: CtrlDown ? vFirstPage() : vHomeHorizontal(); break;
    case VK_LEFT: CtrlDown ? vJumpLeft() : vScrollLeft(); break;
    case VK_UP: CtrlDown ? vJumpUp() : vScrollUp(); break;
    case VK_RIGHT: CtrlDown ? vJumpRight() : vScrollRight(); break;
    case VK_DOWN: CtrlDown ? vJumpDown() : vScrollDown(); break;
    // Space goes a screen up when bit 0 of lParam is set, otherwise a screen down.
    case VK_SPACE: (lParam & 1) ? vScreenUp() : vScreenDown(); break;
    default: return DefWndProc(WM_KEYDOWN, wParam, lParam);
    }
    return 0;
}

LRESULT TViewer::wmKeyUp(WPARAM wParam, LPARAM lParam)
{
    // Only the Ctrl release is handled here; it clears the flag that the key-down handler reads.
    if (wParam != VK_CONTROL)
        return DefWndProc(WM_KEYUP, wParam, lParam);
    CtrlDown = false;
    return 0;
}

LRESULT TViewer::wmSize(WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = DefWndProc(WM_SIZE, wParam, lParam);
    // InSize guards against re-entry, because setting bar ranges can show or hide a bar and so
    // deliver another size message while this one runs.
    if (!InSize) {
        InSize = true;
        vInitScrollbars();
        InSize = false;
        scrolled();
    } else {
        // Showing or hiding a bar resized the client area while the bars
        // were being set up: handle that size change afterwards.
        Wnd.postMessage(WM_SIZE, wParam, lParam);
    }
    return result;
}

