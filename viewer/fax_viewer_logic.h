// The fax viewer component without its widget: the settings it keeps as
// properties and pushes into its viewer window (when they change and again
// whenever the window is made), the results it turns into exceptions, the
// rules for loading, paging, the wheel and dropped files, and the viewer's
// notifications turned into events. The Qt widget (qt/fax_viewer_widget.h)
// owns one, implements the window services and forwards its events here.
#pragma once

#include "engine/fax_records.h"
#include "errors/exceptions.h"
#include "platform/component.h"
#include "platform/mono_bitmap.h"
#include "platform/rgb_surface.h"
#include "viewer/viewer_host.h"
#include "viewer/viewer_messages.h"
#include "viewer/text_highlights.h"
#include "viewer/viewer_records.h"
#include "viewer/viewer_window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum TViewerRotation { vr0 = 0, vr90 = 1, vr180 = 2, vr270 = 3 };
enum TBorderStyle { bsNone = 0, bsSingle = 1 };

// Cursor numbers of the screen's cursor list.
inline constexpr int crDefault = 0;
inline constexpr int crArrow = -2;
inline constexpr int crCross = -3;
inline constexpr int crIBeam = -4;
inline constexpr int crHourGlass = -11;
inline constexpr int crAppStart = -19;
inline constexpr int crHandPoint = -21;

using TNotifyEvent = std::function<void(TComponent* Sender)>;
using TViewerFileDropEvent = std::function<void(TComponent* Sender, const std::string& FileName)>;
using TViewerErrorEvent = std::function<void(TComponent* Sender, std::int32_t ErrorCode)>;

// The component's events. The widget is one of these, so that an owner sets
// them on the widget itself.
struct FaxViewerEvents {
    TViewerFileDropEvent OnDropFile;
    TNotifyEvent OnPageChange;
    TViewerErrorEvent OnViewerError;
    // The wheel turned with Ctrl held: Steps notches (positive away from the
    // user, to zoom in) at the viewport point (X, Y). Without a handler the
    // wheel scrolls.
    std::function<void(TComponent* Sender, int Steps, int X, int Y)> OnWheelZoom;
    // A dropped file that could not be shown (the shown fax stays): its
    // name and the error code.
    std::function<void(TComponent* Sender, const std::string& FileName, int Code)> OnDropFailed;
};

// A wheel reports its turn in eighths of a degree, 120 to a notch, and a
// smooth one in smaller parts; we act on whole steps.
inline constexpr int kWheelUnitsPerNotch = 120;
inline constexpr int kWheelUnitsPerLine = 40; // three lines a notch

// Counts a wheel's turns out in whole steps. What is left of a step waits
// for the next turn, so that many small turns add up to the same steps as
// one big one; a turn back takes it off again.
class WheelAccumulator {
public:
    explicit constexpr WheelAccumulator(int unitsPerStep) : unitsPerStep_(unitsPerStep) {}
    // The whole steps (signed) that this turn (signed units) completes.
    int add(int units);

private:
    int unitsPerStep_;
    int rest_ = 0;
};

class FaxViewerLogic {
public:
    // `host`: the window services of the widget. `component`: the component
    // whose loading state keeps errors quiet, whose name design mode shows
    // and which is the events' sender. `events`: where notifications go.
    FaxViewerLogic(ViewerHost& host, TComponent& component, FaxViewerEvents& events);
    ~FaxViewerLogic();
    FaxViewerLogic(const FaxViewerLogic&) = delete;
    FaxViewerLogic& operator=(const FaxViewerLogic&) = delete;

    // ---- Published properties ----
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    // A changed border makes the window again (the widget draws the frame).
    void SetBorderStyle(TBorderStyle Value);
    kfx::platform::Rgb FGColor() const { return FFGColor; }
    void SetFGColor(kfx::platform::Rgb Value);
    kfx::platform::Rgb BGColor() const { return FBGColor; }
    void SetBGColor(kfx::platform::Rgb Value);
    bool Scaling() const { return FScaling; }
    void SetScaling(bool Value);
    std::uint32_t HorizMult() const { return FHorizMult; }
    void SetHorizMult(std::uint32_t Value) { setFactor(FHorizMult, Value); }
    std::uint32_t HorizDiv() const { return FHorizDiv; }
    void SetHorizDiv(std::uint32_t Value) { setFactor(FHorizDiv, Value); }
    std::uint32_t VertMult() const { return FVertMult; }
    void SetVertMult(std::uint32_t Value) { setFactor(FVertMult, Value); }
    std::uint32_t VertDiv() const { return FVertDiv; }
    void SetVertDiv(std::uint32_t Value) { setFactor(FVertDiv, Value); }
    // The auto-scale mode as the unpacker's option bits (ufDoubleHeight,
    // ufHalfWidth or none); the widget names them as modes.
    std::uint16_t AutoScaleOptions() const { return FAutoScaleOptions; }
    void SetAutoScaleOptions(std::uint16_t Value);
    bool WhitespaceCompression() const { return FWhitespaceCompression; }
    void SetWhitespaceCompression(bool Value);
    std::uint32_t WhitespaceFrom() const { return FWhitespaceFrom; }
    void SetWhitespaceFrom(std::uint32_t Value);
    std::uint32_t WhitespaceTo() const { return FWhitespaceTo; }
    void SetWhitespaceTo(std::uint32_t Value);
    std::uint32_t HorizScroll() const { return FHorizScroll; }
    void SetHorizScroll(std::uint32_t Value);
    std::uint32_t VertScroll() const { return FVertScroll; }
    void SetVertScroll(std::uint32_t Value);
    // Every page one under another, scrolled through as one; the page that
    // fills most of the view is the active page.
    bool Continuous() const { return FContinuous; }
    void SetContinuous(bool Value);
    // Two pages side by side: the odd page left, the even right.
    bool TwoPages() const { return FTwoPages; }
    void SetTwoPages(bool Value);
    bool LoadWholeFax() const { return FLoadWholeFax; }
    void SetLoadWholeFax(bool Value);
    int BusyCursor() const { return FBusyCursor; }
    void SetBusyCursor(int Value);
    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& Value);

    // ---- Public properties ----
    TViewerRotation Rotation() const { return FRotation; }
    void SetRotation(TViewerRotation Value);
    unsigned ActivePage();
    // Shows a page; the continuous view scrolls to its top, also the page
    // shown's.
    void SetActivePage(unsigned Value);
    unsigned NumPages();
    // A copy of the page's image (0 = black), the caller's; null for none.
    std::unique_ptr<kfx::platform::MonoBitmap> PageBitmaps(unsigned Page);
    int PageWidth();
    int PageHeight();
    std::uint16_t PageFlags();
    // Why the page shown could not be decoded to its end, in words; empty
    // when it decoded.
    std::string PageProblem();

    // ---- Methods ----
    void BeginUpdate();
    void EndUpdate();
    void FirstPage();
    void LastPage();
    void NextPage();
    void PrevPage();
    void SelectRegion(const TViewerRect& Rect);
    void SelectImage();
    void ClearSelection();
    void CopyToClipBoard();
    // Scrolls the view so that its top left shows the scaled point (X, Y) of
    // a page (0: the page shown), as far as the scroll bars reach; points
    // above and left of the page are on the desk around it.
    void ScrollTo(int X, int Y, unsigned Page = 0);

    // Words to highlight over the pages, in their pixels as stored; kept
    // for a window made again. A fax loaded anew starts without any.
    const std::vector<kfx::viewer::TextHighlight>& Highlights() const { return FHighlights; }
    void SetHighlights(std::vector<kfx::viewer::TextHighlight> Value);
    // Turns to a highlight's page and scrolls it into view; false when it
    // cannot be shown (its page not held, whitespace compression on).
    bool ShowHighlight(std::size_t Index);

    // Design mode: the window shows only the component's name. Set it before
    // the window is made.
    bool DesignMode() const { return FDesignMode; }
    void SetDesignMode(bool Value) { FDesignMode = Value; }
    // The component was renamed: a design-mode window shows the new name.
    void NameChanged();

    // ---- The viewer window ----
    bool HandleAllocated() const { return FWindow != nullptr; }
    // Makes the viewer window if it does not exist yet and pushes the stored
    // settings into it, the file included.
    void HandleNeeded();
    void DestroyWnd();
    // The viewer object, for tests and the owner; null before the window
    // exists.
    TViewer* Viewer() const { return FWindow ? FWindow->viewer() : nullptr; }
    // Sends a message to the viewer window, making it first if needed.
    LRESULT Perform(unsigned Msg, WPARAM wParam = 0, LPARAM lParam = 0);
    // Passes a message of the platform (an input event, a timer, a posted
    // message) to the viewer window if there is one; 0 if not.
    LRESULT Deliver(unsigned Msg, WPARAM wParam = 0, LPARAM lParam = 0);

    // ---- Input that needs more than one message ----
    // A wheel turn in eighths of a degree (dx: tilt, positive to the left;
    // dy: positive away from the user) at the viewport point (x, y). With
    // Ctrl and a zoom handler whole notches go to OnWheelZoom; otherwise
    // lines scroll, on to the next or previous page past an edge. False when
    // there is no window to take it.
    bool Wheel(int dx, int dy, bool ctrl, int x, int y);
    // A request from a scroll bar (an SB_ code; pos: where its thumb is);
    // returns the position the viewer settled on, for the bar to show, or
    // nothing without a viewer.
    std::optional<int> ScrollBarRequest(ScrollBar bar, unsigned code, int pos);
    // Whether a drag of these files (local paths) may be dropped here: any
    // file outside design mode.
    bool TakesDrop(const std::vector<std::string>& files) const;
    // Files dropped: the viewer loads the first. On success FileName follows
    // and OnDropFile is raised; on failure the shown fax stays and
    // OnDropFailed says why. False when the drop is not taken at all.
    bool DropFiles(const std::vector<std::string>& files);

private:
    // The window services as the viewer sees them: the widget's, except that
    // the component sees the viewer's notifications first and keeps them.
    class OwnerHost;

    void CreateWnd();
    void FileDropped();
    // The viewer's notifications as events; any other message goes on to
    // the viewer window.
    LRESULT ownerSees(unsigned Msg, WPARAM wParam, LPARAM lParam);
    void setFactor(std::uint32_t& factor, std::uint32_t value);
    void sendScale();
    void sendWhitespace();
    void sendScroll();
    void sendPageLayout();
    // A load resets the viewer to upright at 1:1; the stored values follow.
    void followLoad();
    int check(LRESULT result) const;

    ViewerHost& FHost;
    TComponent& FComponent;
    FaxViewerEvents& FEvents;
    std::unique_ptr<OwnerHost> FOwnerHost;
    // The viewer window: the window procedure and its viewer object.
    std::unique_ptr<TViewerWindow> FWindow;
    bool HandleCreated = false;
    bool FDesignMode = false;

    TBorderStyle FBorderStyle = bsSingle;
    kfx::platform::Rgb FFGColor = kfx::platform::kBlack;
    kfx::platform::Rgb FBGColor = kfx::platform::kWhite;
    bool FScaling = false;
    std::uint32_t FHorizMult = 1, FHorizDiv = 1, FVertMult = 1, FVertDiv = 1;
    std::uint16_t FAutoScaleOptions = ufDoubleHeight;
    bool FWhitespaceCompression = false;
    std::uint32_t FWhitespaceFrom = 0, FWhitespaceTo = 0;
    std::uint32_t FHorizScroll = 8, FVertScroll = 8;
    bool FLoadWholeFax = false;
    bool FContinuous = false;
    bool FTwoPages = false;
    int FBusyCursor = crDefault;
    std::string FFileName;
    TViewerRotation FRotation = vr0;
    std::vector<kfx::viewer::TextHighlight> FHighlights;

    WheelAccumulator FZoomWheel{kWheelUnitsPerNotch};
    // Each axis keeps its own rest: part of a line turned down the page is
    // no part of a line across it.
    WheelAccumulator FVertWheel{kWheelUnitsPerLine};
    WheelAccumulator FHorizWheel{kWheelUnitsPerLine};
};
