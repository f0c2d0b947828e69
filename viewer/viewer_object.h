// The viewer object: shows the pages of an APF fax on a grey desk, scaled
// and turned, one page at a time (two side by side) or all one under
// another (the continuous view), with scrolling, marking, copying and
// dropped files. It is driven by messages and reaches its window only
// through ViewerHost. viewer_object.cpp holds loading, paging and the
// messages, continuous_view.cpp the desk's layout and the pages decoded on
// demand, scrolling.cpp scroll bars and keys, desk_painting.cpp painting,
// marking.cpp marking, copying and dropped files; the turns are in
// rotation.h.
//
// Scroll positions (HorizPos, VertPos) are desk coordinates: the scaled
// point of the desk at the view's top left, the first page's top left
// being (0, 0). One page alone is at (0, 0): its desk coordinates are its
// page coordinates, and the desk's margin above and left of it is below 0.
#pragma once

#include "engine/unpacker.h"
#include "platform/mono_bitmap.h"
#include "platform/rgb_surface.h"
#include "viewer/desk_layout.h"
#include "viewer/page_cache.h"
#include "viewer/page_sizes.h"
#include "viewer/rotation.h"
#include "viewer/row_squeeze.h"
#include "viewer/text_highlights.h"
#include "viewer/viewer_host.h"
#include "viewer/viewer_messages.h"
#include "viewer/viewer_records.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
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
    // The range of each position; below 0 when the desk shows above or
    // left of the pages, one position for pages that fit (centred).
    std::int32_t VertMin = 0;
    std::int32_t VertMax = 0;
    std::int32_t HorizMin = 0;
    std::int32_t HorizMax = 0;
    std::uint32_t HMult = 1, HDiv = 1, VMult = 1, VDiv = 1;
    int CurRotation = 0;
    bool Marked = false;
    bool Marking = false;
    int MarkCorner = 1;
    bool AutoScrolling = false;
    TViewerRect MarkRect; // in the scaled coordinates of the page MarkPage
    std::uint32_t MarkPage = 0;
    bool CtrlDown = false;
    int WheelPush = 0; // lines pushed past the page's edge: + down, - up
    TWndProc DefWndProc;
    std::string FaxName;
    std::string DesignCaption;
    bool InUpdate = false;
    bool DesignMode = false;

    // ---- The desk ----
    // Every page one under another, and two pages side by side (in the
    // continuous view or as the one spread shown).
    bool Continuous = false;
    bool TwoPages = false;
    // The pages laid out at the scale: all of them in the continuous view,
    // else the page shown (with its neighbour, side by side).
    kfx::viewer::DeskLayout Desk;
    // A posted apw_ViewPreparePages, apw_ViewReadPageFlags is on its way.
    bool PreparePosted = false;
    bool FlagsPosted = false;

    // ---- Highlights over the pages (the words a search found) ----
    std::vector<kfx::viewer::TextHighlight> Highlights;
    // New highlights, drawn at once.
    void setHighlights(std::vector<kfx::viewer::TextHighlight> list);
    // Where the rectangle [left, right) x [top, bottom) of a page's pixels
    // as stored lies in its image as held (decoded in the viewer's shape,
    // its blank runs shrunk by whitespace compression, turned), in image
    // pixels. False when the page is not held, or none of the rectangle's
    // rows is shown.
    bool imageRectOf(unsigned page, std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                     kfx::viewer::DeskRect& out) const;
    // Where a highlight lies on the desk, in the view's scaled pixels (the
    // pixels painting tints); false when its page is not laid out or held.
    bool highlightOnDesk(const kfx::viewer::TextHighlight& h, kfx::viewer::DeskRect& out) const;
    // Turns to the highlight's page and scrolls it into view (to the
    // view's middle along an axis where it is not wholly in view already).
    bool vShowHighlight(std::size_t index);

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
    int apwViewSetPageLayout(bool continuous, bool twoPages);
    // A copy of the page's image (0 = black), the caller's to keep.
    std::unique_ptr<kfx::platform::MonoBitmap> apwViewGetBitmap(unsigned page, TViewerPoint& size);
    TViewerRect apwViewGetPageDim() const;

    // ---- The desk ----
    // Where a page lies on the desk: its top left in desk coordinates.
    TViewerPoint pageOrigin(unsigned page) const;
    // The view's top left in the scaled coordinates of the page shown.
    TViewerPoint pageScrollPos() const;
    // Scrolls so that the view's top left shows the scaled point (x, y) of
    // `page` (0: the page shown), as far as the bars reach.
    void vScrollToPagePoint(unsigned page, std::int32_t x, std::int32_t y);
    // The decoded pages the continuous view keeps, in bytes.
    std::size_t pageBudget() const { return cache_.budget(); }
    void setPageBudget(std::size_t bytes);
    std::size_t pageBytesHeld() const { return cache_.bytes(); }
    // Decodes the pages in view that are drawn blank (posted by painting).
    void vPreparePages();
    // Reads the next kFlagsSlice pages' headers, the layout following the
    // widths and resolutions they give; posts itself again until all are
    // read.
    void vReadPageFlags();
    static constexpr unsigned kFlagsSlice = 100;

    // ---- Steps ----
    void vDisposeFax();
    void vInitPage();
    void vPageUp();
    void vPageDown();
    void vFirstPage();
    void vLastPage();
    // Page jumps: the page shown alone, or in the continuous view scrolled
    // to its top.
    void vGoToPage(unsigned page);
    // The continuous view: the page's row at the view's top.
    void vShowPageTop(unsigned page);
    // The pages laid out anew (a new scale, turn, layout or page size) with
    // the view kept on the page `anchor` (0: the page shown): as far into it
    // as it was, at the new scale.
    void vLayoutKeepingView(unsigned anchor);
    // The continuous view follows a scroll: the page filling most of the view
    // becomes the page shown, and is told.
    void vFollowScroll();
    // The page shown decoded now, when the continuous view has not yet drawn
    // it (it is to be marked).
    void vDecodeShown();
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
    // The top and the bottom of the page shown (of the desk, one page alone).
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
    // Why a page failed to decode, for the pages that did: few, so a map
    // rather than a string a page.
    std::map<unsigned, std::string> problems_;
    // Where each page's upright image lies in the image held, through the
    // turns it took since it was decoded.
    std::vector<kfx::viewer::TurnFrame> frames_;
    // Each page's flags and size, known or guessed.
    kfx::viewer::PageSizes sizes_;
    // The pages the continuous view keeps decoded.
    kfx::viewer::PageCache cache_;
    // The pages whose headers have been read, from 1 (for the continuous
    // view's layout).
    unsigned flagsRead_ = 0;
    // The scale Desk was laid out at.
    TScaleSettings deskScale_;
    // Where whitespace compression put each page's rows, found the first
    // time a highlight asks (two decodes of the page), for the settings
    // that found it.
    struct Squeeze {
        unsigned from = 0, to = 0;
        std::uint32_t options = 0;
        std::optional<kfx::viewer::RowSqueeze> rows;
    };
    mutable std::map<unsigned, Squeeze> squeezes_;
    // Rows [top, bottom) of a page's image without compression, moved to
    // where the compressed image has them; false when none is shown.
    bool squeezeRows(unsigned page, std::int64_t& top, std::int64_t& bottom) const;

    bool hasFax() const { return !Pages.empty(); }
    // The entry of the page shown, or null.
    const TMemoryBitmapDesc* currentEntry() const;
    const TMemoryBitmapDesc* entryOf(unsigned page) const;
    // A page's bitmap at the scale (0 x 0 for none), and its box on the
    // desk: the bitmap, or a guess of its size while not decoded, with room
    // for a notice in the continuous view.
    kfx::viewer::DeskSize scaledSize(unsigned page) const;
    kfx::viewer::DeskSize deskSize(unsigned page) const;
    // The pages laid out anew from their sizes at the scale.
    void vLayoutDesk();
    // The view on the desk.
    kfx::viewer::DeskRect viewOnDesk() const;
    // The scroll ranges and positions at rest: at the desk's top left, or
    // centred where the pages fit.
    void restAtTop();
    // Decodes a page into the table at the rotation, its size noted; false
    // when it failed (its notice noted).
    bool decodeInto(unsigned page);
    void forgetPage(unsigned page);
    // A page now held, as the one seen last.
    void noteHeld(unsigned page);
    // Starts reading every page's header, for the continuous view's layout:
    // a slice at a time, between the window's other work.
    void readPageFlags();
    // Decoded pages beyond the budget go, the longest unseen first; those in
    // view, the page shown and the marked page stay.
    void evictPages();
    // After the view moved.
    void scrolled();
    // The continuous view: the page filling most of the view becomes the
    // page shown; true when it is another.
    bool followView();
    bool scaled() const { return HMult != 1 || HDiv != 1 || VMult != 1 || VDiv != 1; }
    // A mark that covers at least one pixel of an image.
    bool markUsable() const;
    // Decodes a page upright, as wide as its paper; its header's flags in
    // `flags`.
    int decodePage(const std::string& name, unsigned page, TMemoryBitmapDesc& entry, std::uint16_t& flags);
    void notePageFailed(unsigned page, int code);
    void endDrag();
    // One page on the desk in a device rectangle of the surface: its frame
    // and shadow, its image (white paper while not decoded), the mark.
    void vPaintPage(kfx::platform::RgbSurface& surface, const kfx::platform::PixelRect& area, unsigned page,
                    unsigned ratio);
    // The page's highlights, over its image whose device origin is (x0, y0).
    void vPaintHighlights(kfx::platform::RgbSurface& surface, const kfx::platform::PixelRect& block, unsigned page,
                          std::int64_t x0, std::int64_t y0, unsigned ratio);
    void vPaintNotice(kfx::platform::RgbSurface& surface, const kfx::platform::PixelRect& area, unsigned page,
                      unsigned ratio);
    // The marked page's entry and its scaled size.
    const TMemoryBitmapDesc* markEntry() const { return entryOf(MarkPage); }
    kfx::viewer::DeskSize markSize() const { return scaledSize(MarkPage); }
    // A client point on the marked page, in its scaled coordinates.
    TViewerPoint onMarkPage(std::int32_t x, std::int32_t y) const;
    void scrollContents(std::int32_t dx, std::int32_t dy);
    static constexpr std::int32_t kNoticeBand = 24; // the height a notice keeps at the view's foot
    void sendError(int code);
    void repaintMarkArea(const TViewerRect& rect);
    void gotoThumb(ScrollBar bar, std::int64_t pos);
    void autoScrollStep();
};
