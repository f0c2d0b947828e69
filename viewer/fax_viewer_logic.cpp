/*
 * Keeps the fax viewer component's settings and drives a viewer window through its window
 * procedure. Each setter stores its value and, when the value changes, sends the matching message.
 * CreateWnd sends every stored value again whenever HandleNeeded makes the window. Perform makes
 * the window on demand; Deliver reaches it only if it exists. Messages the viewer sends go through
 * OwnerHost to ownerSees, which turns page-change and error notifications into events. Results
 * pass through check, and a successful load or drop resets the stored rotation, factors and
 * highlights through followLoad.
 */
#include "viewer/fax_viewer_logic.h"

#include <algorithm>
#include <cstdlib>

using kfx::platform::MonoBitmap;
using kfx::platform::Rgb;
using kfx::platform::RgbSurface;

// Integer division truncates toward zero, so the rest keeps the sign of the turn. With 40 units a
// step, adds of 30 and 30 return 0, then 1 with 20 left. A later add of -50 leaves -30: 0 steps,
// and the partial step is taken back.
int WheelAccumulator::add(int units)
{
    rest_ += units;
    const int steps = rest_ / unitsPerStep_;
    rest_ -= steps * unitsPerStep_;
    return steps;
}

// ---- The window services as the viewer sees them --------------------------------------

class FaxViewerLogic::OwnerHost : public ViewerHost {
public:
    OwnerHost(FaxViewerLogic& owner, ViewerHost& host) : owner_(owner), host_(host) {}

    TViewerPoint clientSize() override { return host_.clientSize(); }
    void setScrollRange(ScrollBar bar, int min, int max) override { host_.setScrollRange(bar, min, max); }
    void setScrollPos(ScrollBar bar, int pos) override { host_.setScrollPos(bar, pos); }
    void scrollContents(int dx, int dy) override { host_.scrollContents(dx, dy); }
    void invalidate(const TViewerRect* rect) override { host_.invalidate(rect); }
    void update() override { host_.update(); }
    void setCapture(bool on) override { host_.setCapture(on); }
    void startTimer(int id, int milliseconds) override { host_.startTimer(id, milliseconds); }
    void stopTimer(int id) override { host_.stopTimer(id); }
    TViewerPoint cursorPos() override { return host_.cursorPos(); }
    int setCursor(int cursor) override { return host_.setCursor(cursor); }
    void postMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override
    {
        host_.postMessage(msg, wParam, lParam);
    }
    // Only messages the viewer sends synchronously are diverted to the component; posted messages
    // still go straight to the widget's host.
    LRESULT sendMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override
    {
        return owner_.ownerSees(msg, wParam, lParam);
    }
    bool setClipboardBitmap(std::unique_ptr<MonoBitmap> bitmap) override
    {
        return host_.setClipboardBitmap(std::move(bitmap));
    }
    void acceptDrops(bool on) override { host_.acceptDrops(on); }
    void drawText(RgbSurface& surface, int x, int y, const std::string& text) override
    {
        host_.drawText(surface, x, y, text);
    }
    LRESULT defWindowProc(unsigned msg, WPARAM wParam, LPARAM lParam) override
    {
        return host_.defWindowProc(msg, wParam, lParam);
    }

private:
    FaxViewerLogic& owner_;
    ViewerHost& host_;
};

LRESULT FaxViewerLogic::ownerSees(unsigned Msg, WPARAM wParam, LPARAM lParam)
{
    if (Msg == apw_ViewPageChange) {
        if (FEvents.OnPageChange)
            FEvents.OnPageChange(&FComponent);
        return 0;
    }
    if (Msg == apw_ViewerError) {
        if (FEvents.OnViewerError)
            FEvents.OnViewerError(&FComponent, static_cast<std::int32_t>(static_cast<LPARAM>(wParam)));
        return 0;
    }
    // Any other message the viewer sends to its owner is handled by the viewer window itself, or
    // answered with 0 when there is none.
    return Deliver(Msg, wParam, lParam);
}

// ---- Construction and the viewer window ------------------------------------------------

FaxViewerLogic::FaxViewerLogic(ViewerHost& host, TComponent& component, FaxViewerEvents& events)
    : FHost(host), FComponent(component), FEvents(events),
      FOwnerHost(std::make_unique<OwnerHost>(*this, host))
{
}

// Gives the window its final message before the window object is released.
FaxViewerLogic::~FaxViewerLogic()
{
    DestroyWnd();
}

void FaxViewerLogic::HandleNeeded()
{
    if (FWindow)
        return;
    // A design-mode window is made without the accept-files style. WM_CREATE reaches the window
    // procedure before CreateWnd sends any settings.
    FWindow = std::make_unique<TViewerWindow>(*FOwnerHost, FDesignMode ? 0u : kViewerStyleAcceptFiles);
    FWindow->wndProc(WM_CREATE, 0, 0);
    CreateWnd();
}

void FaxViewerLogic::DestroyWnd()
{
    if (!FWindow)
        return;
    // WM_NCDESTROY goes to the window procedure while the window object still exists; only then is
    // it released.
    FWindow->wndProc(WM_NCDESTROY, 0, 0);
    FWindow.reset();
    // Cleared so that NameChanged sends nothing until a new window is made.
    HandleCreated = false;
}

LRESULT FaxViewerLogic::Perform(unsigned Msg, WPARAM wParam, LPARAM lParam)
{
    // Making the window here runs CreateWnd, which can load FFileName, so a first Perform may do
    // much more than send one message.
    HandleNeeded();
    return FWindow->wndProc(Msg, wParam, lParam);
}

LRESULT FaxViewerLogic::Deliver(unsigned Msg, WPARAM wParam, LPARAM lParam)
{
    return FWindow ? FWindow->wndProc(Msg, wParam, lParam) : 0;
}

int FaxViewerLogic::check(LRESULT result) const
{
    // The result is narrowed to int before CheckException sees it, and the component is passed
    // along with it.
    return CheckException(&FComponent, static_cast<int>(result));
}

void FaxViewerLogic::CreateWnd()
{
    // Set before any message, so that a rename during the settings below already reaches this
    // window.
    HandleCreated = true;
    const std::string name = FComponent.Name();
    if (FDesignMode)
        Perform(apw_ViewSetDesignMode, 0, reinterpret_cast<LPARAM>(name.c_str()));
    Perform(apw_ViewSetFG, 0, static_cast<LPARAM>(FFGColor));
    Perform(apw_ViewSetBG, 0, static_cast<LPARAM>(FBGColor));
    // A design-mode window gets only its caption and colours, and never loads a file.
    if (FDesignMode)
        return;
    // Scaling and whitespace compression are sent only when they are on; scroll steps and page
    // layout are always sent.
    if (FScaling)
        sendScale();
    if (FWhitespaceCompression)
        sendWhitespace();
    sendScroll();
    sendPageLayout();
    // AutoScale goes before the load, so the fax is unpacked with the stored mode.
    Perform(apw_ViewSetAutoScale, FAutoScaleOptions);
    const LRESULT loaded = Perform(apw_ViewSetFile, 0, reinterpret_cast<LPARAM>(FFileName.c_str()));
    // A load starts upright at 1:1; a window made again shows the fax as the
    // stored rotation and scale say.
    if (loaded >= 0 && !FFileName.empty()) {
        if (FRotation != vr0)
            check(Perform(apw_ViewSetRotation, FRotation));
        if (FScaling)
            sendScale();
        // Highlights are given only after a successful load of a named file, because a load starts
        // the viewer without them.
        if (TViewer* v = Viewer())
            v->setHighlights(FHighlights);
    }
    // These two settings are sent whether or not the load succeeded.
    Perform(apw_ViewSetLoadWholeFax, FLoadWholeFax ? 1 : 0);
    Perform(apw_ViewSetBusyCursor, static_cast<WPARAM>(FBusyCursor));
    // A failed load is raised only now, so that the window still has every
    // other setting for the faxes it shows next.
    check(loaded);
}

// ---- Properties -------------------------------------------------------------------------

void FaxViewerLogic::SetBorderStyle(TBorderStyle Value)
{
    if (Value == FBorderStyle)
        return;
    FBorderStyle = Value;
    // The window is remade only if one exists. CreateWnd then sends every stored setting to the
    // new window, the file included, so the fax is loaded again.
    if (HandleAllocated()) {
        DestroyWnd();
        HandleNeeded();
    }
}

void FaxViewerLogic::SetFGColor(Rgb Value)
{
    if (Value == FFGColor)
        return;
    FFGColor = Value;
    // Perform makes the window if there is none, so setting a colour can create the window and
    // load the file.
    Perform(apw_ViewSetFG, 0, static_cast<LPARAM>(Value));
    FHost.invalidate(nullptr);
}

void FaxViewerLogic::SetBGColor(Rgb Value)
{
    if (Value == FBGColor)
        return;
    FBGColor = Value;
    Perform(apw_ViewSetBG, 0, static_cast<LPARAM>(Value));
    FHost.invalidate(nullptr);
}

void FaxViewerLogic::sendScale()
{
    // With scaling off, 1/1 is sent on both axes; the stored factors are kept for when scaling is
    // turned on again.
    TScaleSettings s = FScaling ? TScaleSettings{FHorizMult, FHorizDiv, FVertMult, FVertDiv}
                                : TScaleSettings{1, 1, 1, 1};
    check(Perform(apw_ViewSetScale, 0, reinterpret_cast<LPARAM>(&s)));
}

void FaxViewerLogic::SetScaling(bool Value)
{
    if (Value == FScaling)
        return;
    FScaling = Value;
    sendScale();
}

void FaxViewerLogic::setFactor(std::uint32_t& factor, std::uint32_t value)
{
    // A zero factor is ignored, so a divisor never becomes zero. With scaling off, HorizDiv 2 is
    // only stored, and is sent once SetScaling(true) is called.
    if (value == 0 || value == factor)
        return;
    factor = value;
    if (FScaling)
        sendScale();
}

void FaxViewerLogic::SetAutoScaleOptions(std::uint16_t Value)
{
    if (Value == FAutoScaleOptions)
        return;
    // If there is no window, Perform makes one, and CreateWnd sends the old value first; this line
    // then sends the new one.
    Perform(apw_ViewSetAutoScale, Value);
    FAutoScaleOptions = Value;
}

void FaxViewerLogic::sendWhitespace()
{
    // Off sends 0 and 0, leaving the stored range unchanged for later.
    const WPARAM from = FWhitespaceCompression ? FWhitespaceFrom : 0;
    const LPARAM to = FWhitespaceCompression ? FWhitespaceTo : 0;
    check(Perform(apw_ViewSetWhitespace, from, to));
}

void FaxViewerLogic::SetWhitespaceCompression(bool Value)
{
    if (Value == FWhitespaceCompression)
        return;
    FWhitespaceCompression = Value;
    sendWhitespace();
}

void FaxViewerLogic::SetWhitespaceFrom(std::uint32_t Value)
{
    if (Value == FWhitespaceFrom)
        return;
    FWhitespaceFrom = Value;
    if (FWhitespaceCompression)
        sendWhitespace();
}

void FaxViewerLogic::SetWhitespaceTo(std::uint32_t Value)
{
    if (Value == FWhitespaceTo)
        return;
    FWhitespaceTo = Value;
    if (FWhitespaceCompression)
        sendWhitespace();
}

void FaxViewerLogic::sendScroll()
{
    // Both step sizes travel in one message, so changing one sends the other as it stands.
    Perform(apw_ViewSetScroll, FHorizScroll, FVertScroll);
}

void FaxViewerLogic::SetHorizScroll(std::uint32_t Value)
{
    if (Value == FHorizScroll)
        return;
    FHorizScroll = Value;
    sendScroll();
}

void FaxViewerLogic::SetVertScroll(std::uint32_t Value)
{
    if (Value == FVertScroll)
        return;
    FVertScroll = Value;
    sendScroll();
}

void FaxViewerLogic::sendPageLayout()
{
    // Both layout flags go in one message; continuous plus two pages sends kViewContinuous |
    // kViewTwoPages.
    Perform(apw_ViewSetPageLayout, (FContinuous ? kViewContinuous : 0) | (FTwoPages ? kViewTwoPages : 0));
}

void FaxViewerLogic::SetContinuous(bool Value)
{
    if (Value == FContinuous)
        return;
    FContinuous = Value;
    sendPageLayout();
}

void FaxViewerLogic::SetTwoPages(bool Value)
{
    if (Value == FTwoPages)
        return;
    FTwoPages = Value;
    sendPageLayout();
}

void FaxViewerLogic::SetLoadWholeFax(bool Value)
{
    if (Value == FLoadWholeFax)
        return;
    // Sent before the value is stored, as in SetAutoScaleOptions; a window made by this Perform
    // gets the old value first.
    Perform(apw_ViewSetLoadWholeFax, Value ? 1 : 0);
    FLoadWholeFax = Value;
}

void FaxViewerLogic::SetBusyCursor(int Value)
{
    if (Value == FBusyCursor)
        return;
    Perform(apw_ViewSetBusyCursor, static_cast<WPARAM>(Value));
    FBusyCursor = Value;
}

void FaxViewerLogic::followLoad()
{
    // Scaling itself is left as it was. With scaling on, the stored factors are now 1/1, which
    // matches the view the load left.
    FRotation = vr0;
    FHorizMult = FHorizDiv = FVertMult = FVertDiv = 1;
    FHighlights.clear(); // the viewer let go of them with the fax before
}

void FaxViewerLogic::SetFileName(const std::string& Value)
{
    // The same name is no change while the viewer still shows that fax; one
    // it dropped (a page that failed to decode) is opened again.
    const TViewer* v = Viewer();
    // With no viewer yet, the same name returns here; making the window later loads FFileName.
    if (Value == FFileName && (Value.empty() || FDesignMode || !v || v->FaxName == Value))
        return;
    // Make the window first, so that making it does not load the new name
    // as well.
    HandleNeeded();
    if (FDesignMode) {
        FFileName = Value;
        return;
    }
    // A name that fails to load leaves the shown fax, and its name, as they
    // were.
    const LRESULT loaded = Perform(apw_ViewSetFile, 0, reinterpret_cast<LPARAM>(Value.c_str()));
    if (loaded < 0) {
        check(loaded);
        // Reached only while loading stored settings, which keep the name.
        FFileName = Value;
        return;
    }
    // The name is stored before followLoad, which resets the other stored values to match the fax
    // just loaded.
    FFileName = Value;
    followLoad();
}

void FaxViewerLogic::SetRotation(TViewerRotation Value)
{
    if (Value == FRotation)
        return;
    check(Perform(apw_ViewSetRotation, Value));
    FRotation = Value;
}

unsigned FaxViewerLogic::ActivePage()
{
    return static_cast<unsigned>(Perform(apw_ViewGetCurPage));
}

unsigned FaxViewerLogic::NumPages()
{
    return static_cast<unsigned>(Perform(apw_ViewGetNumPages));
}

void FaxViewerLogic::SetActivePage(unsigned Value)
{
    // The page shown is no change, except in the continuous view, where
    // the view may be anywhere in it: it goes to its top.
    if ((Value == ActivePage() && !FContinuous) || FFileName.empty())
        return;
    // Page 0, or a page above NumPages, is handed to check as ecBadArgument before the goto is
    // sent.
    if (Value == 0 || Value > NumPages())
        check(ecBadArgument);
    check(Perform(apw_ViewGotoPage, Value));
}

std::unique_ptr<MonoBitmap> FaxViewerLogic::PageBitmaps(unsigned Page)
{
    if (Page == 0 || Page > NumPages()) {
        check(ecBadArgument);
        return nullptr;
    }
    TPageBitmapRequest request;
    Perform(apw_ViewGetBitmap, Page, reinterpret_cast<LPARAM>(&request));
    // The request's bitmap is moved out, so the caller owns it; it stays null if the viewer filled
    // none.
    return std::move(request.bitmap);
}

int FaxViewerLogic::PageWidth()
{
    TViewerRect r;
    Perform(apw_ViewGetPageDim, 0, reinterpret_cast<LPARAM>(&r));
    // The viewer reports the page as an inclusive rectangle from 0: a right edge of 1727 means a
    // page 1728 pixels wide.
    return r.right + 1;
}

int FaxViewerLogic::PageHeight()
{
    TViewerRect r;
    Perform(apw_ViewGetPageDim, 0, reinterpret_cast<LPARAM>(&r));
    return r.bottom + 1;
}

std::string FaxViewerLogic::PageProblem()
{
    const TViewer* v = Viewer();
    // Read from the viewer object rather than by message, so this never makes the window; it is
    // empty when there is none.
    return v ? v->pageProblem(v->CurPage) : std::string();
}

std::uint16_t FaxViewerLogic::PageFlags()
{
    return static_cast<std::uint16_t>(Perform(apw_ViewGetPageFlags));
}

// ---- Methods -----------------------------------------------------------------------------

void FaxViewerLogic::BeginUpdate()
{
    Perform(apw_ViewStartUpdate);
}

void FaxViewerLogic::EndUpdate()
{
    Perform(apw_ViewEndUpdate);
}

void FaxViewerLogic::FirstPage()
{
    if (!FFileName.empty())
        SetActivePage(1);
}

void FaxViewerLogic::LastPage()
{
    if (!FFileName.empty())
        SetActivePage(NumPages());
}

void FaxViewerLogic::NextPage()
{
    // ActivePage and NumPages each send a message; on the last page nothing moves.
    if (!FFileName.empty() && ActivePage() != NumPages())
        SetActivePage(ActivePage() + 1);
}

void FaxViewerLogic::PrevPage()
{
    // On page 1 nothing moves; otherwise the page before is shown.
    if (!FFileName.empty() && ActivePage() != 1)
        SetActivePage(ActivePage() - 1);
}

void FaxViewerLogic::SelectRegion(const TViewerRect& Rect)
{
    Perform(apw_ViewSelect, 0, reinterpret_cast<LPARAM>(&Rect));
}

void FaxViewerLogic::SelectImage()
{
    Perform(apw_ViewSelectAll);
}

void FaxViewerLogic::ClearSelection()
{
    Perform(apw_ViewClearSelection);
}

void FaxViewerLogic::CopyToClipBoard()
{
    Perform(apw_ViewCopy);
}

void FaxViewerLogic::ScrollTo(int X, int Y, unsigned Page)
{
    // The viewer object is called directly rather than through a message, so the window, and the
    // fax it loads, are made first.
    HandleNeeded();
    if (TViewer* v = Viewer())
        v->vScrollToPagePoint(Page, X, Y);
}

void FaxViewerLogic::SetHighlights(std::vector<kfx::viewer::TextHighlight> Value)
{
    // Stored even without a window, so that CreateWnd can give the highlights to the next window
    // after a successful load.
    FHighlights = std::move(Value);
    if (TViewer* v = Viewer())
        v->setHighlights(FHighlights);
}

bool FaxViewerLogic::ShowHighlight(std::size_t Index)
{
    if (FFileName.empty())
        return false;
    // Without a file this returns false at once; otherwise the window is made so that a viewer
    // exists to ask.
    HandleNeeded();
    TViewer* v = Viewer();
    return v && v->vShowHighlight(Index);
}

void FaxViewerLogic::NameChanged()
{
    // Only a window already made is told; a rename never makes one.
    if (FDesignMode && HandleCreated)
        Perform(apw_ViewSetDesignMode, 0, reinterpret_cast<LPARAM>(FComponent.Name().c_str()));
}

// ---- Input that needs more than one message ------------------------------------------------

bool FaxViewerLogic::Wheel(int dx, int dy, bool ctrl, int x, int y)
{
    if (!FWindow)
        return false;
    // Ctrl without a zoom handler falls through to scrolling. Zoom counts whole notches of 120
    // units, so a smooth wheel's 40-unit turns zoom once every third turn.
    if (ctrl && FEvents.OnWheelZoom) {
        const int steps = FZoomWheel.add(dy);
        if (steps != 0)
            FEvents.OnWheelZoom(&FComponent, steps, x, y);
        return true;
    }
    // A diagonal turn scrolls up and down only.
    const bool horizontal = dx != 0 && dy == 0;
    if (!horizontal) {
        // Down the page and on to the next one, after a short resistance.
        const int lines = FVertWheel.add(dy);
        if (lines != 0)
            FWindow->wndProc(WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<std::intptr_t>(lines)), 0);
        return true;
    }
    const int lines = FHorizWheel.add(dx);
    // Each line is its own message, SB_LINEUP for a positive tilt (to the left) and SB_LINEDOWN
    // otherwise, and one SB_ENDSCROLL closes the run. A dx of 120 sends three SB_LINEUP messages
    // and then SB_ENDSCROLL.
    for (int i = 0; i < std::abs(lines); ++i)
        FWindow->wndProc(WM_HSCROLL, lines > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    if (lines != 0)
        FWindow->wndProc(WM_HSCROLL, SB_ENDSCROLL, 0);
    return true;
}

std::optional<int> FaxViewerLogic::ScrollBarRequest(ScrollBar bar, unsigned code, int pos)
{
    if (!FWindow)
        return std::nullopt;
    const unsigned msg = bar == ScrollBar::Vertical ? WM_VSCROLL : WM_HSCROLL;
    FWindow->wndProc(msg, makeScrollParam(code, pos), 0);
    // A click ends its interaction at once; a drag ends when released.
    if (code != SB_THUMBTRACK)
        FWindow->wndProc(msg, SB_ENDSCROLL, 0);
    // The position is read after the end message, so the bar shows where the viewer settled, which
    // can differ from pos.
    const TViewer* v = Viewer();
    if (!v)
        return std::nullopt;
    return bar == ScrollBar::Vertical ? v->VertPos : v->HorizPos;
}

bool FaxViewerLogic::TakesDrop(const std::vector<std::string>& files) const
{
    // A design-mode window loads no file, dropped or not.
    return !FDesignMode && !files.empty();
}

bool FaxViewerLogic::DropFiles(const std::vector<std::string>& files)
{
    // TakesDrop refuses an empty list, so files[0] exists below.
    if (!FWindow || !TakesDrop(files))
        return false;
    TDropFiles drop{files};
    const LRESULT result = FWindow->wndProc(WM_DROPFILES, reinterpret_cast<WPARAM>(&drop), 0);
    // A nonzero result is the failure code. FileName is left as it was, and the drop still counts
    // as taken.
    if (result != 0) {
        // Nothing changes; the application says why.
        if (FEvents.OnDropFailed)
            FEvents.OnDropFailed(&FComponent, files[0], static_cast<int>(result));
        return true;
    }
    FileDropped();
    return true;
}

void FaxViewerLogic::FileDropped()
{
    // The name is read back from the viewer, which loaded the first dropped file, and copied into
    // FFileName at once.
    FFileName = reinterpret_cast<const char*>(Perform(apw_ViewGetFileName));
    // The fax the drop loaded is shown upright at 1:1; the stored values
    // follow, as after SetFileName.
    followLoad();
    if (FEvents.OnDropFile)
        FEvents.OnDropFile(&FComponent, FFileName);
}
