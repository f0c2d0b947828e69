// The viewer object: shows one page of an APF fax at a time, scaled and
// turned, with scrolling, marking, copying and dropped files. It is driven
// by messages and reaches its window only through ViewerHost.
// viewer_object.cpp holds loading, paging and the messages, scrolling.cpp
// scroll bars, keys and painting, marking.cpp marking, copying and dropped
// files; the turns are in rotation.h.
#pragma once

#include "engine/unpacker.h"
#include "platform/mono_bitmap.h"
#include "platform/rgb_surface.h"
#include "viewer/viewer_host.h"
#include "viewer/viewer_messages.h"
#include "viewer/viewer_records.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
    // The line drawn on a page that could not be decoded to its end; empty
    // for a page that decoded.
    std::string pageNotice(unsigned page) const;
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

    // Why a page could not be decoded, in words for its notice; empty for a
    // page that decoded (or has not been tried).
    const std::string& pageProblem(unsigned page) const;

    // Process-wide: a viewer is preparing a page.
    static bool InitPageBusy;

private:
    // Which pages of the table have been decoded (a page may decode to no
    // lines and so hold no image).
    std::vector<bool> decoded_;
    // Per page: why it failed to decode, or empty.
    std::vector<std::string> problems_;

    bool hasFax() const { return !Pages.empty(); }
    // The entry of the page shown, or null.
    const TMemoryBitmapDesc* currentEntry() const;
    bool scaled() const { return HMult != 1 || HDiv != 1 || VMult != 1 || VDiv != 1; }
    // A mark that covers at least one pixel of an image.
    bool markUsable() const;
    int decodePage(const std::string& name, unsigned page, TMemoryBitmapDesc& entry);
    void notePageFailed(unsigned page, int code);
    void endDrag();
    void vPaintPage(kfx::platform::RgbSurface& surface, const TViewerRect& rect, unsigned ratio);
    void scrollContents(std::int32_t dx, std::int32_t dy);
    static constexpr std::int32_t kNoticeBand = 24; // the height a notice keeps at the view's foot
    void sendError(int code);
    void repaintMarkArea(const TViewerRect& rect);
    void gotoThumb(ScrollBar bar, int pos);
    void autoScrollStep();
};
