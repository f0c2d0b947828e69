#include "viewer/qt/fax_viewer_widget.h"

#include "viewer/qt/mono_image.h"

#include <algorithm>
#include <cmath>

#include <QClipboard>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>
#include <QWheelEvent>

#include <cstring>

using kfx::platform::MonoBitmap;
using kfx::platform::Rgb;
using kfx::platform::RgbSurface;

namespace {

Rgb toRgb(const QColor& c)
{
    return static_cast<Rgb>(c.rgb() & 0xFFFFFF);
}

// Wheel: three line requests per notch (120 units).
constexpr int kWheelUnitsPerLine = 40;

} // namespace

// ---- The window services --------------------------------------------------------

class TDuzCustomFaxViewer::Host : public ViewerHost {
public:
    explicit Host(TDuzCustomFaxViewer& w) : w_(w) {}

    TViewerPoint clientSize() override
    {
        const QSize s = w_.viewport()->size();
        return {s.width(), s.height()};
    }
    void setScrollRange(ScrollBar bar, int max) override { barOf(bar)->setRange(0, max); }
    void setScrollPos(ScrollBar bar, int pos) override { barOf(bar)->setValue(pos); }
    void scrollContents(int dx, int dy) override { w_.viewport()->scroll(dx, dy); }
    void invalidate(const TViewerRect* r) override
    {
        if (r)
            w_.viewport()->update(QRect(r->left, r->top, r->right - r->left, r->bottom - r->top));
        else
            w_.viewport()->update();
    }
    // Qt paints the pending region before the next frame, and moving the
    // contents keeps pending regions in step; nothing to force here.
    void update() override {}
    // Qt keeps sending mouse events to the widget while a button is held.
    void setCapture(bool) override {}
    void startTimer(int, int milliseconds) override { w_.FAutoScrollTimer.start(milliseconds); }
    void stopTimer(int) override { w_.FAutoScrollTimer.stop(); }
    TViewerPoint cursorPos() override
    {
        const QPoint p = w_.viewport()->mapFromGlobal(QCursor::pos());
        return {p.x(), p.y()};
    }
    int setCursor(int cursor) override
    {
        const int previous = w_.FCursor;
        w_.FCursor = cursor;
        if (cursor == crDefault) {
            if (w_.FOverrideCursor)
                QGuiApplication::restoreOverrideCursor();
            w_.FOverrideCursor = false;
        } else if (w_.FOverrideCursor) {
            QGuiApplication::changeOverrideCursor(QCursor(cursorShape(cursor)));
        } else {
            QGuiApplication::setOverrideCursor(QCursor(cursorShape(cursor)));
            w_.FOverrideCursor = true;
        }
        return previous;
    }
    void postMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override
    {
        QMetaObject::invokeMethod(
            &w_,
            [this, msg, wParam, lParam] {
                if (w_.FWindow)
                    w_.FWindow->wndProc(msg, wParam, lParam);
            },
            Qt::QueuedConnection);
    }
    LRESULT sendMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override
    {
        // The component sees the notifications first and keeps them.
        if (msg == apw_ViewPageChange) {
            if (w_.OnPageChange)
                w_.OnPageChange(&w_);
            return 0;
        }
        if (msg == apw_ViewerError) {
            if (w_.OnViewerError)
                w_.OnViewerError(&w_, static_cast<std::int32_t>(static_cast<LPARAM>(wParam)));
            return 0;
        }
        return w_.FWindow ? w_.FWindow->wndProc(msg, wParam, lParam) : 0;
    }
    bool setClipboardBitmap(std::unique_ptr<MonoBitmap> bitmap) override
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard || !bitmap)
            return false;
        clipboard->setImage(toQImage(*bitmap));
        return true;
    }
    void acceptDrops(bool on) override
    {
        w_.setAcceptDrops(on);
        w_.viewport()->setAcceptDrops(on);
    }
    void drawText(RgbSurface& surface, int x, int y, const std::string& text) override
    {
        QImage image(reinterpret_cast<uchar*>(surface.pixels), surface.width, surface.height,
                     surface.stride * 4, QImage::Format_RGB32);
        QPainter p(&image);
        p.setFont(w_.font());
        p.setPen(Qt::black);
        p.drawText(x, y + p.fontMetrics().ascent(), QString::fromStdString(text));
    }
    LRESULT defWindowProc(unsigned, WPARAM, LPARAM) override { return 0; }

private:
    QScrollBar* barOf(ScrollBar bar)
    {
        return bar == ScrollBar::Vertical ? w_.verticalScrollBar() : w_.horizontalScrollBar();
    }
    TDuzCustomFaxViewer& w_;
};

// ---- Construction and the viewer window ------------------------------------------

TDuzCustomFaxViewer::TDuzCustomFaxViewer(QWidget* parent, TComponent* owner)
    : QAbstractScrollArea(parent), TDuzBaseComponent(owner), FHost(std::make_unique<Host>(*this))
{
    resize(100, 50);
    setFocusPolicy(Qt::StrongFocus); // a tab stop
    setFrameShape(QFrame::Box);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    FAutoScrollTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FAutoScrollTimer, &QTimer::timeout, this, [this] {
        if (FWindow)
            FWindow->wndProc(WM_TIMER, kAutoScrollTimer, 0);
    });
    for (ScrollBar bar : {ScrollBar::Vertical, ScrollBar::Horizontal}) {
        QScrollBar* sb = bar == ScrollBar::Vertical ? verticalScrollBar() : horizontalScrollBar();
        QObject::connect(sb, &QAbstractSlider::actionTriggered, this,
                         [this, bar](int action) { scrollBarAction(bar, action); });
        QObject::connect(sb, &QAbstractSlider::sliderReleased, this, [this, bar] {
            if (FWindow)
                FWindow->wndProc(bar == ScrollBar::Vertical ? WM_VSCROLL : WM_HSCROLL, SB_ENDSCROLL, 0);
        });
    }
}

TDuzCustomFaxViewer::~TDuzCustomFaxViewer()
{
    FAutoScrollTimer.stop();
    DestroyWnd();
    if (FOverrideCursor)
        QGuiApplication::restoreOverrideCursor();
}

void TDuzCustomFaxViewer::HandleNeeded()
{
    if (FWindow)
        return;
    FWindow = std::make_unique<TViewerWindow>(*FHost, FDesignMode ? 0u : kViewerStyleAcceptFiles);
    FWindow->wndProc(WM_CREATE, 0, 0);
    CreateWnd();
}

void TDuzCustomFaxViewer::DestroyWnd()
{
    if (!FWindow)
        return;
    FWindow->wndProc(WM_NCDESTROY, 0, 0);
    FWindow.reset();
    HandleCreated = false;
}

LRESULT TDuzCustomFaxViewer::Perform(unsigned Msg, WPARAM wParam, LPARAM lParam)
{
    HandleNeeded();
    return FWindow->wndProc(Msg, wParam, lParam);
}

void TDuzCustomFaxViewer::CreateWnd()
{
    HandleCreated = true;
    const std::string name = Name();
    if (FDesignMode)
        Perform(apw_ViewSetDesignMode, 0, reinterpret_cast<LPARAM>(name.c_str()));
    Perform(apw_ViewSetFG, 0, toRgb(FFGColor));
    Perform(apw_ViewSetBG, 0, toRgb(FBGColor));
    if (FDesignMode)
        return;
    if (FScaling)
        sendScale();
    if (FWhitespaceCompression)
        sendWhitespace();
    sendScroll();
    Perform(apw_ViewSetAutoScale, autoScaleBits(FAutoScaleMode));
    CheckException(this, static_cast<int>(Perform(apw_ViewSetFile, 0,
                                                  reinterpret_cast<LPARAM>(FFileName.c_str()))));
    // A load starts upright at 1:1; a window made again shows the fax as the
    // stored rotation and scale say.
    if (!FFileName.empty()) {
        if (FRotation != vr0)
            CheckException(this, static_cast<int>(Perform(apw_ViewSetRotation, FRotation)));
        if (FScaling)
            sendScale();
    }
    Perform(apw_ViewSetLoadWholeFax, FLoadWholeFax ? 1 : 0);
    Perform(apw_ViewSetBusyCursor, static_cast<WPARAM>(FBusyCursor));
}

// ---- Properties ---------------------------------------------------------------------

std::uint16_t TDuzCustomFaxViewer::autoScaleBits(TAutoScaleMode mode)
{
    return mode == asDoubleHeight ? ufDoubleHeight : mode == asHalfWidth ? ufHalfWidth : 0;
}

void TDuzCustomFaxViewer::SetBorderStyle(TBorderStyle Value)
{
    if (Value == FBorderStyle)
        return;
    FBorderStyle = Value;
    setFrameShape(Value == bsSingle ? QFrame::Box : QFrame::NoFrame);
    if (HandleAllocated()) {
        DestroyWnd();
        HandleNeeded();
    }
}

void TDuzCustomFaxViewer::SetFGColor(const QColor& Value)
{
    if (Value == FFGColor)
        return;
    FFGColor = Value;
    Perform(apw_ViewSetFG, 0, toRgb(Value));
    viewport()->update();
}

void TDuzCustomFaxViewer::SetBGColor(const QColor& Value)
{
    if (Value == FBGColor)
        return;
    FBGColor = Value;
    Perform(apw_ViewSetBG, 0, toRgb(Value));
    viewport()->update();
}

void TDuzCustomFaxViewer::sendScale()
{
    TScaleSettings s = FScaling ? TScaleSettings{FHorizMult, FHorizDiv, FVertMult, FVertDiv}
                                : TScaleSettings{1, 1, 1, 1};
    CheckException(this, static_cast<int>(Perform(apw_ViewSetScale, 0, reinterpret_cast<LPARAM>(&s))));
}

void TDuzCustomFaxViewer::SetScaling(bool Value)
{
    if (Value == FScaling)
        return;
    FScaling = Value;
    sendScale();
}

void TDuzCustomFaxViewer::setFactor(std::uint32_t& factor, std::uint32_t value)
{
    if (value == 0 || value == factor)
        return;
    factor = value;
    if (FScaling)
        sendScale();
}

void TDuzCustomFaxViewer::SetAutoScaleMode(TAutoScaleMode Value)
{
    if (Value == FAutoScaleMode)
        return;
    Perform(apw_ViewSetAutoScale, autoScaleBits(Value));
    FAutoScaleMode = Value;
}

void TDuzCustomFaxViewer::sendWhitespace()
{
    const WPARAM from = FWhitespaceCompression ? FWhitespaceFrom : 0;
    const LPARAM to = FWhitespaceCompression ? FWhitespaceTo : 0;
    CheckException(this, static_cast<int>(Perform(apw_ViewSetWhitespace, from, to)));
}

void TDuzCustomFaxViewer::SetWhitespaceCompression(bool Value)
{
    if (Value == FWhitespaceCompression)
        return;
    FWhitespaceCompression = Value;
    sendWhitespace();
}

void TDuzCustomFaxViewer::SetWhitespaceFrom(std::uint32_t Value)
{
    if (Value == FWhitespaceFrom)
        return;
    FWhitespaceFrom = Value;
    if (FWhitespaceCompression)
        sendWhitespace();
}

void TDuzCustomFaxViewer::SetWhitespaceTo(std::uint32_t Value)
{
    if (Value == FWhitespaceTo)
        return;
    FWhitespaceTo = Value;
    if (FWhitespaceCompression)
        sendWhitespace();
}

void TDuzCustomFaxViewer::sendScroll()
{
    Perform(apw_ViewSetScroll, FHorizScroll, FVertScroll);
}

void TDuzCustomFaxViewer::SetHorizScroll(std::uint32_t Value)
{
    if (Value == FHorizScroll)
        return;
    FHorizScroll = Value;
    sendScroll();
}

void TDuzCustomFaxViewer::SetVertScroll(std::uint32_t Value)
{
    if (Value == FVertScroll)
        return;
    FVertScroll = Value;
    sendScroll();
}

void TDuzCustomFaxViewer::SetLoadWholeFax(bool Value)
{
    if (Value == FLoadWholeFax)
        return;
    Perform(apw_ViewSetLoadWholeFax, Value ? 1 : 0);
    FLoadWholeFax = Value;
}

void TDuzCustomFaxViewer::SetBusyCursor(int Value)
{
    if (Value == FBusyCursor)
        return;
    Perform(apw_ViewSetBusyCursor, static_cast<WPARAM>(Value));
    FBusyCursor = Value;
}

void TDuzCustomFaxViewer::SetFileName(const std::string& Value)
{
    // The same name is no change while the viewer still shows that fax; one
    // it dropped (a page that failed to decode) is opened again.
    const TViewer* v = Viewer();
    if (Value == FFileName && (Value.empty() || FDesignMode || !v || v->FaxName == Value))
        return;
    // Make the window first, so that making it does not load the new name
    // as well.
    HandleNeeded();
    FFileName = Value;
    if (FDesignMode)
        return;
    CheckException(this, static_cast<int>(Perform(apw_ViewSetFile, 0,
                                                  reinterpret_cast<LPARAM>(FFileName.c_str()))));
    // The viewer shows a loaded fax upright at 1:1; the stored values follow.
    FRotation = vr0;
    FHorizMult = FHorizDiv = FVertMult = FVertDiv = 1;
}

void TDuzCustomFaxViewer::SetRotation(TViewerRotation Value)
{
    if (Value == FRotation)
        return;
    CheckException(this, static_cast<int>(Perform(apw_ViewSetRotation, Value)));
    FRotation = Value;
}

unsigned TDuzCustomFaxViewer::ActivePage()
{
    return static_cast<unsigned>(Perform(apw_ViewGetCurPage));
}

unsigned TDuzCustomFaxViewer::NumPages()
{
    return static_cast<unsigned>(Perform(apw_ViewGetNumPages));
}

void TDuzCustomFaxViewer::SetActivePage(unsigned Value)
{
    if (Value == ActivePage() || FFileName.empty())
        return;
    if (Value == 0 || Value > NumPages())
        CheckException(this, ecBadArgument);
    CheckException(this, static_cast<int>(Perform(apw_ViewGotoPage, Value)));
}

std::unique_ptr<MonoBitmap> TDuzCustomFaxViewer::PageBitmaps(unsigned Page)
{
    if (Page == 0 || Page > NumPages()) {
        CheckException(this, ecBadArgument);
        return nullptr;
    }
    TPageBitmapRequest request;
    Perform(apw_ViewGetBitmap, Page, reinterpret_cast<LPARAM>(&request));
    return std::move(request.bitmap);
}

int TDuzCustomFaxViewer::PageWidth()
{
    TViewerRect r;
    Perform(apw_ViewGetPageDim, 0, reinterpret_cast<LPARAM>(&r));
    return r.right + 1;
}

int TDuzCustomFaxViewer::PageHeight()
{
    TViewerRect r;
    Perform(apw_ViewGetPageDim, 0, reinterpret_cast<LPARAM>(&r));
    return r.bottom + 1;
}

std::uint16_t TDuzCustomFaxViewer::PageFlags()
{
    return static_cast<std::uint16_t>(Perform(apw_ViewGetPageFlags));
}

// ---- Methods ---------------------------------------------------------------------------

void TDuzCustomFaxViewer::BeginUpdate()
{
    Perform(apw_ViewStartUpdate);
}

void TDuzCustomFaxViewer::EndUpdate()
{
    Perform(apw_ViewEndUpdate);
}

void TDuzCustomFaxViewer::FirstPage()
{
    if (!FFileName.empty())
        SetActivePage(1);
}

void TDuzCustomFaxViewer::LastPage()
{
    if (!FFileName.empty())
        SetActivePage(NumPages());
}

void TDuzCustomFaxViewer::NextPage()
{
    if (!FFileName.empty() && ActivePage() != NumPages())
        SetActivePage(ActivePage() + 1);
}

void TDuzCustomFaxViewer::PrevPage()
{
    if (!FFileName.empty() && ActivePage() != 1)
        SetActivePage(ActivePage() - 1);
}

void TDuzCustomFaxViewer::SelectRegion(const TViewerRect& Rect)
{
    Perform(apw_ViewSelect, 0, reinterpret_cast<LPARAM>(&Rect));
}

void TDuzCustomFaxViewer::SelectImage()
{
    Perform(apw_ViewSelectAll);
}

void TDuzCustomFaxViewer::ClearSelection()
{
    Perform(apw_ViewClearSelection);
}

void TDuzCustomFaxViewer::CopyToClipBoard()
{
    Perform(apw_ViewCopy);
}

void TDuzCustomFaxViewer::SetName(const std::string& Name)
{
    TDuzBaseComponent::SetName(Name);
    setObjectName(QString::fromStdString(Name));
    if (FDesignMode && HandleCreated)
        Perform(apw_ViewSetDesignMode, 0, reinterpret_cast<LPARAM>(this->Name().c_str()));
}

void TDuzCustomFaxViewer::FileDropped()
{
    FFileName = reinterpret_cast<const char*>(Perform(apw_ViewGetFileName));
    // The fax the drop loaded is shown upright at 1:1; the stored values
    // follow, as after SetFileName.
    FRotation = vr0;
    FHorizMult = FHorizDiv = FVertMult = FVertDiv = 1;
    if (OnDropFile)
        OnDropFile(this, FFileName);
}

Qt::CursorShape TDuzCustomFaxViewer::cursorShape(int number)
{
    switch (number) {
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crHourGlass: return Qt::WaitCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    default: return Qt::ArrowCursor;
    }
}

QImage TDuzCustomFaxViewer::toQImage(const MonoBitmap& bitmap)
{
    return kfx::qt::toQImage(bitmap);
}

// ---- Qt events as the viewer's messages ---------------------------------------------------

void TDuzCustomFaxViewer::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    HandleNeeded();
}

void TDuzCustomFaxViewer::paintEvent(QPaintEvent* event)
{
    QWidget* vp = viewport();
    // Device pixels: a HiDPI screen gets the page at its own resolution
    // (the ratio rounded up to whole device pixels a client pixel).
    const auto ratio = static_cast<unsigned>(std::max(1.0, std::ceil(vp->devicePixelRatioF() - 0.01)));
    const QSize device = vp->size() * static_cast<int>(ratio);
    if (FBacking.size() != device)
        FBacking = QImage(device, QImage::Format_RGB32);
    if (FBacking.isNull())
        return;
    FBacking.setDevicePixelRatio(ratio);
    RgbSurface surface{reinterpret_cast<Rgb*>(FBacking.bits()), FBacking.width(), FBacking.height(),
                       static_cast<int>(FBacking.bytesPerLine() / 4)};
    QPainter painter(vp);
    const int k = static_cast<int>(ratio);
    for (const QRect& r : event->region()) {
        const QRect clipped = r.intersected(vp->rect());
        if (clipped.isEmpty())
            continue;
        const QRect dev(clipped.topLeft() * k, clipped.size() * k);
        if (FWindow) {
            TPaintRequest request{&surface, {dev.left(), dev.top(), dev.right() + 1, dev.bottom() + 1}, ratio};
            FWindow->wndProc(WM_PAINT, 0, reinterpret_cast<LPARAM>(&request));
        } else {
            fillRect(surface, {dev.left(), dev.top(), dev.right() + 1, dev.bottom() + 1}, toRgb(FBGColor));
        }
        painter.drawImage(clipped, FBacking, dev);
    }
}

void TDuzCustomFaxViewer::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (FWindow) {
        const QSize s = viewport()->size();
        FWindow->wndProc(WM_SIZE, 0, static_cast<LPARAM>((s.height() << 16) | (s.width() & 0xFFFF)));
    }
}

void TDuzCustomFaxViewer::scrollContentsBy(int, int)
{
    // The viewer moves the contents itself when it scrolls.
}

void TDuzCustomFaxViewer::scrollBarAction(ScrollBar bar, int action)
{
    if (!FWindow)
        return;
    QScrollBar* sb = bar == ScrollBar::Vertical ? verticalScrollBar() : horizontalScrollBar();
    unsigned code = SB_ENDSCROLL;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
    case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
    case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
    default: return;
    }
    const unsigned msg = bar == ScrollBar::Vertical ? WM_VSCROLL : WM_HSCROLL;
    const auto pos = static_cast<WPARAM>(std::max(0, sb->sliderPosition()));
    FWindow->wndProc(msg, code | (pos << 16), 0);
    // A click ends its interaction at once; a drag ends when released.
    if (code != SB_THUMBTRACK)
        FWindow->wndProc(msg, SB_ENDSCROLL, 0);
    // The viewer decides the position; the bar follows it.
    TViewer* v = Viewer();
    if (v)
        sb->setSliderPosition(bar == ScrollBar::Vertical ? v->VertPos : v->HorizPos);
}

namespace {

unsigned virtualKey(int key)
{
    switch (key) {
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    default: return 0;
    }
}

} // namespace

void TDuzCustomFaxViewer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && FWindow) {
        FWindow->wndProc(WM_KEYDOWN, VK_SPACE, (event->modifiers() & Qt::ShiftModifier) ? 1 : 0);
        event->accept();
        return;
    }
    const unsigned vk = virtualKey(event->key());
    if (vk == 0 || !FWindow) {
        event->ignore();
        return;
    }
    FWindow->wndProc(WM_KEYDOWN, vk, 0);
    event->accept();
}

void TDuzCustomFaxViewer::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control && !event->isAutoRepeat() && FWindow) {
        FWindow->wndProc(WM_KEYUP, VK_CONTROL, 0);
        event->accept();
        return;
    }
    event->ignore();
}

void TDuzCustomFaxViewer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !FWindow)
        return QAbstractScrollArea::mousePressEvent(event);
    const QPoint p = event->position().toPoint();
    FWindow->wndProc(WM_LBUTTONDOWN, 0, makePointParam(p.x(), p.y()));
}

void TDuzCustomFaxViewer::mouseMoveEvent(QMouseEvent* event)
{
    if (!FWindow)
        return;
    const QPoint p = event->position().toPoint();
    FWindow->wndProc(WM_MOUSEMOVE, 0, makePointParam(p.x(), p.y()));
}

void TDuzCustomFaxViewer::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !FWindow)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    FWindow->wndProc(WM_LBUTTONUP, 0, 0);
}

void TDuzCustomFaxViewer::ScrollTo(int X, int Y)
{
    auto thumb = [](int pos) { return static_cast<WPARAM>(SB_THUMBPOSITION) | (static_cast<WPARAM>(std::max(pos, 0)) << 16); };
    Perform(WM_HSCROLL, thumb(X));
    Perform(WM_HSCROLL, SB_ENDSCROLL);
    Perform(WM_VSCROLL, thumb(Y));
    Perform(WM_VSCROLL, SB_ENDSCROLL);
}

void TDuzCustomFaxViewer::wheelEvent(QWheelEvent* event)
{
    if (!FWindow)
        return;
    if ((event->modifiers() & Qt::ControlModifier) && OnWheelZoom) {
        FWheelZoomRest += event->angleDelta().y();
        const int steps = FWheelZoomRest / 120;
        FWheelZoomRest -= steps * 120;
        const QPoint at = event->position().toPoint();
        if (steps != 0)
            OnWheelZoom(this, steps, at.x(), at.y());
        event->accept();
        return;
    }
    const QPoint delta = event->angleDelta();
    const bool horizontal = delta.x() != 0 && delta.y() == 0;
    FWheelRest += horizontal ? delta.x() : delta.y();
    const int lines = FWheelRest / kWheelUnitsPerLine;
    FWheelRest -= lines * kWheelUnitsPerLine;
    if (!horizontal) {
        // Down the page and on to the next one, after a short resistance.
        if (lines != 0)
            FWindow->wndProc(WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<std::intptr_t>(lines)), 0);
        event->accept();
        return;
    }
    for (int i = 0; i < std::abs(lines); ++i)
        FWindow->wndProc(WM_HSCROLL, lines > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    if (lines != 0)
        FWindow->wndProc(WM_HSCROLL, SB_ENDSCROLL, 0);
    event->accept();
}

void TDuzCustomFaxViewer::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    if (FWindow)
        FWindow->wndProc(WM_KILLFOCUS, 0, 0);
}

void TDuzCustomFaxViewer::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data && data->hasUrls())
        for (const QUrl& url : data->urls())
            if (url.isLocalFile()) {
                event->acceptProposedAction();
                return;
            }
    event->ignore();
}

void TDuzCustomFaxViewer::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!data || !FWindow)
        return;
    TDropFiles drop;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            drop.files.push_back(url.toLocalFile().toStdString());
    if (drop.files.empty())
        return;
    event->acceptProposedAction();
    const LRESULT result = FWindow->wndProc(WM_DROPFILES, reinterpret_cast<WPARAM>(&drop), 0);
    if (result != 0) {
        // Nothing changes; the application says why.
        if (OnDropFailed)
            OnDropFailed(this, drop.files[0], static_cast<int>(result));
        return;
    }
    FileDropped();
}
