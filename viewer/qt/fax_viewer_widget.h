// The fax viewer component: a Qt scroll-area widget that owns a viewer
// window object, keeps the viewer's settings as properties, pushes them into
// the viewer, turns its results into exceptions and its notifications into
// events.
#pragma once

#include "errors/exceptions.h"
#include "export/fax_unpacker.h"
#include "viewer/viewer.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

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

class TDuzCustomFaxViewer : public QAbstractScrollArea, public TDuzBaseComponent {
public:
    explicit TDuzCustomFaxViewer(QWidget* parent = nullptr, TComponent* owner = nullptr);
    ~TDuzCustomFaxViewer() override;

    // ---- Published properties ----
    std::string DivoVersion() const { return "v2.58"; }
    void SetDivoVersion(const std::string&) {}
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    QColor FGColor() const { return FFGColor; }
    void SetFGColor(const QColor& Value);
    QColor BGColor() const { return FBGColor; }
    void SetBGColor(const QColor& Value);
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
    TAutoScaleMode AutoScaleMode() const { return FAutoScaleMode; }
    void SetAutoScaleMode(TAutoScaleMode Value);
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
    // Dropped files are accepted outside design mode whatever is set.
    bool AcceptDragged() const { return true; }
    void SetAcceptDragged(bool) {}
    bool LoadWholeFax() const { return FLoadWholeFax; }
    void SetLoadWholeFax(bool Value);
    int BusyCursor() const { return FBusyCursor; }
    void SetBusyCursor(int Value);
    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& Value);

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

    // ---- Public properties ----
    TViewerRotation Rotation() const { return FRotation; }
    // Scrolls the view so that its top left shows the scaled page's point
    // (X, Y), as far as the scroll bars reach.
    void ScrollTo(int X, int Y);
    void SetRotation(TViewerRotation Value);
    unsigned ActivePage();
    void SetActivePage(unsigned Value);
    unsigned NumPages();
    // A copy of the page's image (0 = black), the caller's; null for none.
    std::unique_ptr<kfx::platform::MonoBitmap> PageBitmaps(unsigned Page);
    int PageWidth();
    int PageHeight();
    std::uint16_t PageFlags();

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

    // Design mode: the widget shows only its name. Set it before the window
    // is made.
    bool DesignMode() const { return FDesignMode; }
    void SetDesignMode(bool Value) { FDesignMode = Value; }
    void SetName(const std::string& Name);

    bool HandleAllocated() const { return FWindow != nullptr; }
    // Makes the viewer window if it does not exist yet.
    void HandleNeeded();
    // The viewer window object, for tests and the owner; null before the
    // window exists.
    TViewer* Viewer() const { return FWindow ? FWindow->viewer() : nullptr; }

    // Cursor shape of a cursor number.
    static Qt::CursorShape cursorShape(int number);
    // A page image (0 = black) as a monochrome image.
    static QImage toQImage(const kfx::platform::MonoBitmap& bitmap);

protected:
    virtual void FileDropped();
    void CreateWnd();
    void DestroyWnd();
    // Sends a message to the viewer window, making it first if needed.
    LRESULT Perform(unsigned Msg, WPARAM wParam = 0, LPARAM lParam = 0);

    // Qt events, forwarded to the viewer as its platform messages.
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // The viewer's window services, implemented on this widget.
    class Host;
    friend class Host;

    void setFactor(std::uint32_t& factor, std::uint32_t value);
    void sendScale();
    void sendWhitespace();
    void sendScroll();
    void scrollBarAction(ScrollBar bar, int action);
    static std::uint16_t autoScaleBits(TAutoScaleMode mode);

    std::unique_ptr<Host> FHost;
    // The viewer window: the window procedure and its viewer object.
    std::unique_ptr<TViewerWindow> FWindow;
    bool HandleCreated = false;
    bool FDesignMode = false;

    TBorderStyle FBorderStyle = bsSingle;
    QColor FFGColor{Qt::black};
    QColor FBGColor{Qt::white};
    bool FScaling = false;
    std::uint32_t FHorizMult = 1, FHorizDiv = 1, FVertMult = 1, FVertDiv = 1;
    TAutoScaleMode FAutoScaleMode = asDoubleHeight;
    bool FWhitespaceCompression = false;
    std::uint32_t FWhitespaceFrom = 0, FWhitespaceTo = 0;
    std::uint32_t FHorizScroll = 8, FVertScroll = 8;
    bool FLoadWholeFax = false;
    int FBusyCursor = crDefault;
    std::string FFileName;
    TViewerRotation FRotation = vr0;

    QImage FBacking; // the client area as painted
    QTimer FAutoScrollTimer;
    int FCursor = crDefault;
    bool FOverrideCursor = false;
    int FWheelRest = 0;
    int FWheelZoomRest = 0; // eighths of a degree not yet a notch, Ctrl held
};

class DUdaDidOvirer : public TDuzCustomFaxViewer {
public:
    using TDuzCustomFaxViewer::TDuzCustomFaxViewer;
};
