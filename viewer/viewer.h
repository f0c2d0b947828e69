// The viewer window object: shows one page of an APF fax at a time, scaled
// and turned, with scrolling, marking, copying and dropped files. It is
// driven by messages (the platform's and its own command messages) and
// reaches its window only through ViewerHost. viewer.cpp holds loading,
// paging and the messages, scrolling.cpp scroll bars, keys and painting,
// marking.cpp marking, copying and dropped files; the turns are in
// rotation.h.
#pragma once

#include "engine/unpacker.h"
#include "platform/mono_bitmap.h"
#include "platform/rgb_surface.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// ---- Messages ---------------------------------------------------------------------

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
};

// Window style bit: accept dropped files.
inline constexpr unsigned kViewerStyleAcceptFiles = 0x0001;

// Packs a client point into a mouse message's lParam (16-bit signed x, y).
constexpr LPARAM makePointParam(int x, int y)
{
    return static_cast<LPARAM>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16) |
                               static_cast<std::uint16_t>(x));
}
constexpr int pointParamX(LPARAM p) { return static_cast<std::int16_t>(p & 0xFFFF); }
constexpr int pointParamY(LPARAM p) { return static_cast<std::int16_t>((p >> 16) & 0xFFFF); }

// ---- Records passed with messages -------------------------------------------------

// The display scale sent with apw_ViewSetScale.
struct TScaleSettings {
    std::uint32_t HMult = 1;
    std::uint32_t HDiv = 1;
    std::uint32_t VMult = 1;
    std::uint32_t VDiv = 1;
};

// A rectangle in page or client coordinates; all four edges inclusive for a
// mark, right and bottom exclusive for client areas.
struct TViewerRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const TViewerRect&) const = default;
};

struct TViewerPoint {
    std::int32_t x = 0, y = 0;
};

// lParam of WM_PAINT: the surface of the client area and the part to paint
// (right and bottom exclusive). With a ratio above 1 the surface has that
// many device pixels to a client pixel (a HiDPI screen), and the rect is in
// device pixels: the page is drawn at the device's resolution.
struct TPaintRequest {
    kfx::platform::RgbSurface* surface = nullptr;
    TViewerRect rect;
    unsigned ratio = 1;
};

// wParam of WM_DROPFILES.
struct TDropFiles {
    std::vector<std::string> files;
};

// lParam of apw_ViewGetBitmap: receives the size and the image, which is the
// caller's to keep.
struct TPageBitmapRequest {
    TViewerPoint size;
    std::unique_ptr<kfx::platform::MonoBitmap> bitmap;
};

using TWndProc = std::function<LRESULT(unsigned Msg, WPARAM wParam, LPARAM lParam)>;

enum class ScrollBar { Horizontal, Vertical };

// What the viewer needs of its window.
class ViewerHost {
public:
    virtual ~ViewerHost() = default;

    virtual TViewerPoint clientSize() = 0;
    // Range 0 .. max, without redraw; 0 .. 0 hides the bar.
    virtual void setScrollRange(ScrollBar bar, int max) = 0;
    // Thumb position, with redraw.
    virtual void setScrollPos(ScrollBar bar, int pos) = 0;
    // Moves the client contents by (dx, dy); the uncovered strip is left to
    // be painted.
    virtual void scrollContents(int dx, int dy) = 0;
    // Marks a client rectangle (right and bottom exclusive), or the whole
    // client area when null, to be painted.
    virtual void invalidate(const TViewerRect* rect) = 0;
    // Paints what is pending at once.
    virtual void update() = 0;
    virtual void setCapture(bool on) = 0;
    virtual void startTimer(int id, int milliseconds) = 0;
    virtual void stopTimer(int id) = 0;
    // The pointer's position in client coordinates.
    virtual TViewerPoint cursorPos() = 0;
    // Shows a cursor and returns the one shown before.
    virtual int setCursor(int cursor) = 0;
    // Queues a message to the viewer's window, handled after this one.
    virtual void postMessage(unsigned msg, WPARAM wParam, LPARAM lParam) = 0;
    // Sends a message to the viewer's own window (the owner sees it first).
    virtual LRESULT sendMessage(unsigned msg, WPARAM wParam, LPARAM lParam) = 0;
    // Puts a bitmap (0 = black) on the clipboard; false when the clipboard
    // cannot be opened.
    virtual bool setClipboardBitmap(std::unique_ptr<kfx::platform::MonoBitmap> bitmap) = 0;
    virtual void acceptDrops(bool on) = 0;
    // Draws text at a client point (the design-mode caption).
    virtual void drawText(kfx::platform::RgbSurface& surface, int x, int y,
                          const std::string& text) = 0;
    // The platform's default handling of a message.
    virtual LRESULT defWindowProc(unsigned msg, WPARAM wParam, LPARAM lParam) = 0;
};

inline constexpr int kArrowCursor = 0;
inline constexpr int kAutoScrollTimer = 1;
inline constexpr int kAutoScrollMilliseconds = 50;

// ---- The viewer object --------------------------------------------------------------

class TViewer {
public:
    // Creation as the window's WM_CREATE does it; `style` carries the
    // drop bit. Throws nothing; check `valid()`.
    TViewer(ViewerHost& host, unsigned style);
    ~TViewer();
    TViewer(const TViewer&) = delete;
    TViewer& operator=(const TViewer&) = delete;

    bool valid() const { return Unpacker != nullptr; }

    // The window procedure for one message.
    LRESULT dispatch(unsigned Msg, WPARAM wParam, LPARAM lParam);

    // ---- Fields ----
    ViewerHost& Wnd;
    std::unique_ptr<TUnpackFax> Unpacker;
    std::vector<TMemoryBitmapDesc> Pages; // the page table; empty: none
    bool WholeFax = false;
    int WaitCursor = kArrowCursor;
    bool DropEnabled = false;
    kfx::platform::Rgb ForeColor = kfx::platform::kBlack;
    kfx::platform::Rgb BackColor = kfx::platform::kWhite;
    std::int32_t ScaledWidth = 0;
    std::int32_t ScaledHeight = 0;
    std::int32_t VertStep = 8;
    std::int32_t HorizStep = 8;
    bool InSize = false;
    bool VertTracking = false;
    bool HorizTracking = false;
    std::int32_t PageCount = 0;
    std::uint32_t CurPage = 0;
    std::int32_t VertPos = 0;
    std::int32_t HorizPos = 0;
    std::uint32_t VertMax = 0;
    std::uint32_t HorizMax = 0;
    std::uint32_t HMult = 1, HDiv = 1, VMult = 1, VDiv = 1;
    int CurRotation = 0;
    bool Marked = false;
    bool Marking = false;
    int MarkCorner = 1;
    bool AutoScrolling = false;
    TViewerRect MarkRect;
    bool CtrlDown = false;
    int WheelPush = 0; // lines pushed past the page's edge: + down, - up
    TWndProc DefWndProc;
    std::string FaxName;
    std::string DesignCaption;
    bool InUpdate = false;
    bool DesignMode = false;

    // ---- Command messages as operations ----
    int apwViewSetFile(const std::string& name);
    int apwViewSetScale(const TScaleSettings* settings);
    int apwViewSetRotation(int rotation);
    int apwViewSetAutoScale(std::uint16_t options);
    int apwViewSetWhitespace(unsigned from, unsigned to);
    int apwViewSelectAll();
    int apwViewSelect(const TViewerRect* rect);
    int apwViewClearSelection();
    int apwViewCopy();
    int apwViewGotoPage(unsigned page);
    int apwViewEndUpdate();
    int apwViewSetLoadWholeFax(bool on);
    // A copy of the page's image (0 = black), the caller's to keep.
    std::unique_ptr<kfx::platform::MonoBitmap> apwViewGetBitmap(unsigned page, TViewerPoint& size);
    TViewerRect apwViewGetPageDim() const;

    // ---- Steps ----
    void vDisposeFax();
    void vInitPage();
    void vPageUp();
    void vPageDown();
    void vFirstPage();
    void vLastPage();
    int vRotatePage(unsigned page, int code);
    // Scrolling.
    void vCalcMaxScrollPos();
    void vInitScrollbars();
    void vUpdateScrollThumb(ScrollBar bar);
    void vScrollUpPrim(std::int32_t n);
    void vScrollDownPrim(std::int32_t n);
    void vScrollLeftPrim(std::int32_t n);
    void vScrollRightPrim(std::int32_t n);
    void vScrollUp() { vScrollUpPrim(VertStep); }
    void vScrollDown() { vScrollDownPrim(VertStep); }
    void vScrollLeft() { vScrollLeftPrim(HorizStep); }
    void vScrollRight() { vScrollRightPrim(HorizStep); }
    void vJumpUp() { vScrollUpPrim(10 * VertStep); }
    void vJumpDown() { vScrollDownPrim(10 * VertStep); }
    void vJumpLeft() { vScrollLeftPrim(10 * HorizStep); }
    void vJumpRight() { vScrollRightPrim(10 * HorizStep); }
    void vHomeVertical();
    void vEndVertical();
    // Space and Shift+Space: a screen down or up, less a line kept in view;
    // at the page's bottom the next page's top, at its top the previous
    // page's bottom.
    void vScreenDown();
    void vScreenUp();
    // Lines of the wheel: scrolls, and past the page's edge, after a short
    // resistance of kWheelResistance lines, goes on to the next page's top
    // or the previous page's bottom.
    void vWheelLines(int lines);
    static constexpr int kWheelResistance = 6; // two notches of three lines
    void vHomeHorizontal();
    void vEndHorizontal();
    void vInvalidateAll();
    void vPaint(kfx::platform::RgbSurface& surface, const TViewerRect& rect, unsigned ratio = 1);
    // Marking.
    void vUpdateMarkRect(std::int32_t px, std::int32_t py);
    TViewerRect vGetMarkClientIntersection(const TViewerRect& rect);
    void vCopyToClipboard();

    // Handlers of platform messages.
    LRESULT wmSize(WPARAM wParam, LPARAM lParam);
    LRESULT wmKeyDown(WPARAM wParam, LPARAM lParam);
    LRESULT wmKeyUp(WPARAM wParam, LPARAM lParam);
    void wmVScroll(WPARAM wParam);
    void wmHScroll(WPARAM wParam);
    void wmLButtonDown(int x, int y);
    void wmMouseMove(int x, int y);
    void wmLButtonUp();
    void wmTimer();
    LRESULT wmDropFiles(const TDropFiles* drop);

    // Process-wide: a viewer is preparing a page.
    static bool InitPageBusy;

private:
    // Which pages of the table have been decoded (a page may decode to no
    // lines and so hold no image).
    std::vector<bool> decoded_;

    bool hasFax() const { return !Pages.empty(); }
    // The entry of the page shown, or null.
    const TMemoryBitmapDesc* currentEntry() const;
    bool scaled() const { return HMult != 1 || HDiv != 1 || VMult != 1 || VDiv != 1; }
    // A mark that covers at least one pixel of an image.
    bool markUsable() const;
    int decodePage(unsigned page, TMemoryBitmapDesc& entry);
    void endDrag();
    void sendError(int code);
    void repaintMarkArea(const TViewerRect& rect);
    void gotoThumb(ScrollBar bar, int pos);
    void autoScrollStep();
};

// The viewer window: the window procedure with its "window word". It makes
// the TViewer at WM_CREATE and frees it at WM_NCDESTROY; without one every
// message goes to the platform's default handling.
class TViewerWindow {
public:
    TViewerWindow(ViewerHost& host, unsigned style) : host_(host), style_(style) {}

    LRESULT wndProc(unsigned Msg, WPARAM wParam, LPARAM lParam);
    TViewer* viewer() const { return viewer_.get(); }

private:
    ViewerHost& host_;
    unsigned style_;
    std::unique_ptr<TViewer> viewer_;
};
