// The fax viewer component as a Qt scroll-area widget. Its rules live in
// FaxViewerLogic (viewer/fax_viewer_logic.h), which it owns: the widget
// implements the viewer's window services, passes its properties and Qt's
// events on, and paints.
#pragma once

#include "errors/exceptions.h"
#include "export/fax_unpacker.h"
#include "viewer/fax_viewer_logic.h"
#include "viewer/viewer.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

class TDuzCustomFaxViewer : public QAbstractScrollArea,
                            public TDuzBaseComponent,
                            public FaxViewerEvents {
public:
    explicit TDuzCustomFaxViewer(QWidget* parent = nullptr, TComponent* owner = nullptr);
    ~TDuzCustomFaxViewer() override;

    // ---- Published properties ----
    std::string DivoVersion() const { return "v2.58"; }
    void SetDivoVersion(const std::string&) {}
    TBorderStyle BorderStyle() const { return FLogic.BorderStyle(); }
    void SetBorderStyle(TBorderStyle Value);
    QColor FGColor() const { return QColor(static_cast<QRgb>(FLogic.FGColor())); }
    void SetFGColor(const QColor& Value) { FLogic.SetFGColor(toRgb(Value)); }
    QColor BGColor() const { return QColor(static_cast<QRgb>(FLogic.BGColor())); }
    void SetBGColor(const QColor& Value) { FLogic.SetBGColor(toRgb(Value)); }
    bool Scaling() const { return FLogic.Scaling(); }
    void SetScaling(bool Value) { FLogic.SetScaling(Value); }
    std::uint32_t HorizMult() const { return FLogic.HorizMult(); }
    void SetHorizMult(std::uint32_t Value) { FLogic.SetHorizMult(Value); }
    std::uint32_t HorizDiv() const { return FLogic.HorizDiv(); }
    void SetHorizDiv(std::uint32_t Value) { FLogic.SetHorizDiv(Value); }
    std::uint32_t VertMult() const { return FLogic.VertMult(); }
    void SetVertMult(std::uint32_t Value) { FLogic.SetVertMult(Value); }
    std::uint32_t VertDiv() const { return FLogic.VertDiv(); }
    void SetVertDiv(std::uint32_t Value) { FLogic.SetVertDiv(Value); }
    TAutoScaleMode AutoScaleMode() const { return autoScaleMode(FLogic.AutoScaleOptions()); }
    void SetAutoScaleMode(TAutoScaleMode Value) { FLogic.SetAutoScaleOptions(autoScaleBits(Value)); }
    bool WhitespaceCompression() const { return FLogic.WhitespaceCompression(); }
    void SetWhitespaceCompression(bool Value) { FLogic.SetWhitespaceCompression(Value); }
    std::uint32_t WhitespaceFrom() const { return FLogic.WhitespaceFrom(); }
    void SetWhitespaceFrom(std::uint32_t Value) { FLogic.SetWhitespaceFrom(Value); }
    std::uint32_t WhitespaceTo() const { return FLogic.WhitespaceTo(); }
    void SetWhitespaceTo(std::uint32_t Value) { FLogic.SetWhitespaceTo(Value); }
    std::uint32_t HorizScroll() const { return FLogic.HorizScroll(); }
    void SetHorizScroll(std::uint32_t Value) { FLogic.SetHorizScroll(Value); }
    std::uint32_t VertScroll() const { return FLogic.VertScroll(); }
    void SetVertScroll(std::uint32_t Value) { FLogic.SetVertScroll(Value); }
    // Dropped files are accepted outside design mode whatever is set.
    bool AcceptDragged() const { return true; }
    void SetAcceptDragged(bool) {}
    bool Continuous() const { return FLogic.Continuous(); }
    void SetContinuous(bool Value) { FLogic.SetContinuous(Value); }
    bool TwoPages() const { return FLogic.TwoPages(); }
    void SetTwoPages(bool Value) { FLogic.SetTwoPages(Value); }
    bool LoadWholeFax() const { return FLogic.LoadWholeFax(); }
    void SetLoadWholeFax(bool Value) { FLogic.SetLoadWholeFax(Value); }
    int BusyCursor() const { return FLogic.BusyCursor(); }
    void SetBusyCursor(int Value) { FLogic.SetBusyCursor(Value); }
    const std::string& FileName() const { return FLogic.FileName(); }
    void SetFileName(const std::string& Value) { FLogic.SetFileName(Value); }

    // ---- Public properties ----
    TViewerRotation Rotation() const { return FLogic.Rotation(); }
    void SetRotation(TViewerRotation Value) { FLogic.SetRotation(Value); }
    // Scrolls the view so that its top left shows the scaled point (X, Y) of
    // a page (0: the page shown), as far as the scroll bars reach.
    void ScrollTo(int X, int Y, unsigned Page = 0) { FLogic.ScrollTo(X, Y, Page); }
    unsigned ActivePage() { return FLogic.ActivePage(); }
    void SetActivePage(unsigned Value) { FLogic.SetActivePage(Value); }
    unsigned NumPages() { return FLogic.NumPages(); }
    // A copy of the page's image (0 = black), the caller's; null for none.
    std::unique_ptr<kfx::platform::MonoBitmap> PageBitmaps(unsigned Page) { return FLogic.PageBitmaps(Page); }
    int PageWidth() { return FLogic.PageWidth(); }
    int PageHeight() { return FLogic.PageHeight(); }
    std::uint16_t PageFlags() { return FLogic.PageFlags(); }
    std::string PageProblem() { return FLogic.PageProblem(); }

    // ---- Methods ----
    void BeginUpdate() { FLogic.BeginUpdate(); }
    void EndUpdate() { FLogic.EndUpdate(); }
    void FirstPage() { FLogic.FirstPage(); }
    void LastPage() { FLogic.LastPage(); }
    void NextPage() { FLogic.NextPage(); }
    void PrevPage() { FLogic.PrevPage(); }
    void SelectRegion(const TViewerRect& Rect) { FLogic.SelectRegion(Rect); }
    void SelectImage() { FLogic.SelectImage(); }
    void ClearSelection() { FLogic.ClearSelection(); }
    void CopyToClipBoard() { FLogic.CopyToClipBoard(); }
    // Words a search found, highlighted over the pages (page pixels as
    // stored); the current one stronger.
    void SetHighlights(std::vector<kfx::viewer::TextHighlight> Value) { FLogic.SetHighlights(std::move(Value)); }
    bool ShowHighlight(std::size_t Index) { return FLogic.ShowHighlight(Index); }

    // Design mode: the widget shows only its name. Set it before the window
    // is made.
    bool DesignMode() const { return FLogic.DesignMode(); }
    void SetDesignMode(bool Value) { FLogic.SetDesignMode(Value); }
    void SetName(const std::string& Name);

    bool HandleAllocated() const { return FLogic.HandleAllocated(); }
    // Makes the viewer window if it does not exist yet.
    void HandleNeeded() { FLogic.HandleNeeded(); }
    // The viewer window object, for tests and the owner; null before the
    // window exists.
    TViewer* Viewer() const { return FLogic.Viewer(); }

    // Cursor shape of a cursor number.
    static Qt::CursorShape cursorShape(int number);
    // A page image (0 = black) as a monochrome image.
    static QImage toQImage(const kfx::platform::MonoBitmap& bitmap);

protected:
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

    static kfx::platform::Rgb toRgb(const QColor& colour);
    static std::uint16_t autoScaleBits(TAutoScaleMode mode);
    static TAutoScaleMode autoScaleMode(std::uint16_t bits);
    void scrollBarAction(ScrollBar bar, int action);

    // Declared before the logic, which uses both until it is gone.
    QTimer FAutoScrollTimer;
    std::unique_ptr<Host> FHost;
    FaxViewerLogic FLogic;

    QImage FBacking; // the client area as painted
    int FCursor = crDefault;
    bool FOverrideCursor = false;
};

class DUdaDidOvirer : public TDuzCustomFaxViewer {
public:
    using TDuzCustomFaxViewer::TDuzCustomFaxViewer;
};
