// The messages a viewer window handles: the platform's (our own numbering,
// fed by the Qt widget), the virtual keys and scroll-bar requests that come
// with them, and the viewer's own command and notification messages.
#pragma once

#include <cstdint>

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// The platform messages the viewer handles (our own numbering).
enum : unsigned {
    WM_CREATE = 0x0001,
    WM_SIZE = 0x0005,
    WM_KILLFOCUS = 0x0008,
    WM_PAINT = 0x000F,
    WM_ERASEBKGND = 0x0014,
    WM_NCDESTROY = 0x0082,
    WM_GETDLGCODE = 0x0087,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_TIMER = 0x0113,
    WM_HSCROLL = 0x0114,
    WM_VSCROLL = 0x0115,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    // wParam: the wheel's turn in lines, signed (positive: away from the
    // user, up the page).
    WM_MOUSEWHEEL = 0x020A,
    WM_DROPFILES = 0x0233,
};

inline constexpr LRESULT DLGC_WANTARROWS = 1;

// Virtual keys.
enum : unsigned {
    VK_CONTROL = 0x11,
    VK_SPACE = 0x20, // lParam 1 with Shift
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
};

// Scroll-bar requests.
enum : unsigned {
    SB_LINEUP = 0, SB_LINELEFT = 0,
    SB_LINEDOWN = 1, SB_LINERIGHT = 1,
    SB_PAGEUP = 2, SB_PAGELEFT = 2,
    SB_PAGEDOWN = 3, SB_PAGERIGHT = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6, SB_LEFT = 6,
    SB_BOTTOM = 7, SB_RIGHT = 7,
    SB_ENDSCROLL = 8,
};

// The viewer's command and notification messages.
enum : unsigned {
    apw_ViewSetFile = 32356,
    apw_ViewSetFG = 32357,
    apw_ViewSetBG = 32358,
    apw_ViewSetScale = 32359,
    apw_ViewSetScroll = 32360,
    apw_ViewSelectAll = 32361,
    apw_ViewSelect = 32362,
    apw_ViewCopy = 32363,
    apw_ViewSetWndProc = 32364,
    apw_ViewSetWhitespace = 32365,
    apw_ViewGetBitmap = 32366,
    apw_ViewGetNumPages = 32367,
    apw_ViewStartUpdate = 32368,
    apw_ViewEndUpdate = 32369,
    apw_ViewGotoPage = 32370,
    apw_ViewGetCurPage = 32371,
    apw_ViewSetDesignMode = 32372,
    apw_ViewSetRotation = 32373,
    apw_ViewSetAutoScale = 32374,
    apw_ViewPageChange = 32375,
    apw_ViewGetPageDim = 32376,
    apw_ViewSetLoadWholeFax = 32377,
    apw_ViewSetBusyCursor = 32378,
    apw_ViewerError = 32379,
    apw_ViewGetPageFlags = 32380,
    apw_ViewGetFileName = 32381,
    apw_ViewClearSelection = 32382, // our own: the mark goes
    // Our own: how the pages lie, wParam kViewContinuous and/or
    // kViewTwoPages; without either, one page at a time.
    apw_ViewSetPageLayout = 32383,
    // Our own, posted by the viewer to itself: decode the pages in view
    // that are drawn blank.
    apw_ViewPreparePages = 32384,
    // Our own, posted by the viewer to itself: read the next pages' headers
    // for the continuous view's layout.
    apw_ViewReadPageFlags = 32385,
};

inline constexpr WPARAM kViewContinuous = 1; // every page, one under another
inline constexpr WPARAM kViewTwoPages = 2;   // two pages side by side

// Window style bit: accept dropped files.
inline constexpr unsigned kViewerStyleAcceptFiles = 0x0001;

// Packs a client point into a mouse message's lParam (16-bit signed x, y).
constexpr LPARAM makePointParam(int x, int y)
{
    return static_cast<LPARAM>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16) |
                               static_cast<std::uint16_t>(x));
}
// Packs a scroll-bar request and the thumb's position (signed: the desk
// reaches above and left of the page) into WM_HSCROLL's and WM_VSCROLL's
// wParam.
constexpr WPARAM makeScrollParam(unsigned code, std::int64_t pos)
{
    return static_cast<WPARAM>(static_cast<std::uint64_t>(pos) << 16) | (code & 0xFFFF);
}
constexpr unsigned scrollParamCode(WPARAM p) { return static_cast<unsigned>(p & 0xFFFF); }
constexpr std::int64_t scrollParamPos(WPARAM p) { return static_cast<std::int64_t>(p) >> 16; }

constexpr int pointParamX(LPARAM p) { return static_cast<std::int16_t>(p & 0xFFFF); }
constexpr int pointParamY(LPARAM p) { return static_cast<std::int16_t>((p >> 16) & 0xFFFF); }
