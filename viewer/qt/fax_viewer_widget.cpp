/*
 * Adapts the platform-neutral viewer logic FLogic to a Qt scroll area. Qt events are turned into
 * window messages and handed to FLogic.Deliver. The nested Host answers the logic's window
 * requests (scroll bars, repaints, timer, cursor, clipboard, text) with the widget's own Qt
 * objects. Painting goes through a backing image in device pixels: the logic draws each dirty
 * rectangle into it, then the rectangle is copied to the viewport. FHost is built before FLogic,
 * which receives it, and the destructor stops the timer and destroys the viewer while the widget
 * is still whole.
 */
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

#include <optional>
#include <string>
#include <vector>

using kfx::platform::MonoBitmap;
using kfx::platform::Rgb;
using kfx::platform::RgbSurface;

// ---- The window services --------------------------------------------------------

class TDuzCustomFaxViewer::Host : public ViewerHost {
public:
    explicit Host(TDuzCustomFaxViewer& w) : w_(w) {}

    TViewerPoint clientSize() override
    {
        const QSize s = w_.viewport()->size();
        return {s.width(), s.height()};
    }
    void setScrollRange(ScrollBar bar, int min, int max) override { barOf(bar)->setRange(min, max); }
    void setScrollPos(ScrollBar bar, int pos) override { barOf(bar)->setValue(pos); }
    void scrollContents(int dx, int dy) override { w_.viewport()->scroll(dx, dy); }
    // The rectangle's right and bottom are exclusive, so they give Qt's width and height directly;
    // e.g. {20, 5, 51, 30} becomes QRect(20, 5, 31, 25). A null rectangle repaints the whole
    // viewport.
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
    // The timer id is ignored: the single FAutoScrollTimer serves, and its timeout comes back as
    // WM_TIMER with kAutoScrollTimer.
    void startTimer(int, int milliseconds) override { w_.FAutoScrollTimer.start(milliseconds); }
    void stopTimer(int) override { w_.FAutoScrollTimer.stop(); }
    TViewerPoint cursorPos() override
    {
        // Mapped into viewport coordinates, so the point goes negative or past the size when the
        // cursor is outside; autoscroll relies on that.
        const QPoint p = w_.viewport()->mapFromGlobal(QCursor::pos());
        return {p.x(), p.y()};
    }
    int setCursor(int cursor) override
    {
        // Uses the application-wide override cursor. FOverrideCursor records whether one is
        // pushed, so a new shape replaces it rather than stacking, and crDefault pops it only
        // once. The previous cursor number is returned.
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
        // Queued: Deliver runs later from the event loop, not inside the caller.
        QMetaObject::invokeMethod(
            &w_, [this, msg, wParam, lParam] { w_.FLogic.Deliver(msg, wParam, lParam); },
            Qt::QueuedConnection);
    }
    // The logic routes the viewer's notifications itself; what reaches the
    // window goes to the viewer.
    LRESULT sendMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override
    {
        return w_.FLogic.Deliver(msg, wParam, lParam);
    }
    bool setClipboardBitmap(std::unique_ptr<MonoBitmap> bitmap) override
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        // Returns false with no clipboard or no bitmap; otherwise Qt gets a converted copy, and
        // the bitmap itself is freed when the parameter goes out of scope.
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
        // Wraps the surface's own pixels without copying; stride counts Rgb values, so bytes per
        // line are stride * 4. Drawing happens at the baseline, so adding the ascent puts the top
        // of the text at y.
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

// ---- Construction ------------------------------------------------------------------

TDuzCustomFaxViewer::TDuzCustomFaxViewer(QWidget* parent, TComponent* owner)
    : QAbstractScrollArea(parent), TDuzBaseComponent(owner), FHost(std::make_unique<Host>(*this)),
      FLogic(*FHost, *this, *this)
{
    resize(100, 50);
    setFocusPolicy(Qt::StrongFocus); // a tab stop
    setFrameShape(QFrame::Box);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    FAutoScrollTimer.setTimerType(Qt::PreciseTimer);
    // Each timeout reaches the logic as WM_TIMER with the autoscroll timer's id.
    QObject::connect(&FAutoScrollTimer, &QTimer::timeout, this,
                     [this] { FLogic.Deliver(WM_TIMER, kAutoScrollTimer, 0); });
    for (ScrollBar bar : {ScrollBar::Vertical, ScrollBar::Horizontal}) {
        QScrollBar* sb = bar == ScrollBar::Vertical ? verticalScrollBar() : horizontalScrollBar();
        // Bar actions go through scrollBarAction, so the logic rules the position; releasing the
        // thumb sends SB_ENDSCROLL.
        QObject::connect(sb, &QAbstractSlider::actionTriggered, this,
                         [this, bar](int action) { scrollBarAction(bar, action); });
        QObject::connect(sb, &QAbstractSlider::sliderReleased, this, [this, bar] {
            FLogic.Deliver(bar == ScrollBar::Vertical ? WM_VSCROLL : WM_HSCROLL, SB_ENDSCROLL, 0);
        });
    }
}

TDuzCustomFaxViewer::~TDuzCustomFaxViewer()
{
    // The timer is stopped first so that no WM_TIMER can arrive while the viewer is being
    // destroyed; a cursor override still pushed is popped last.
    FAutoScrollTimer.stop();
    // The viewer goes while the widget it reaches through its host is whole.
    FLogic.DestroyWnd();
    if (FOverrideCursor)
        QGuiApplication::restoreOverrideCursor();
}

// ---- Properties that are partly the widget's ----------------------------------------

Rgb TDuzCustomFaxViewer::toRgb(const QColor& colour)
{
    // Drops the alpha byte, keeping red, green and blue in the low 24 bits.
    return static_cast<Rgb>(colour.rgb() & 0xFFFFFF);
}

std::uint16_t TDuzCustomFaxViewer::autoScaleBits(TAutoScaleMode mode)
{
    return mode == asDoubleHeight ? ufDoubleHeight : mode == asHalfWidth ? ufHalfWidth : 0;
}

TAutoScaleMode TDuzCustomFaxViewer::autoScaleMode(std::uint16_t bits)
{
    // Only a single bit maps to a mode; no bits, or both bits together, give asNone.
    return bits == ufDoubleHeight ? asDoubleHeight : bits == ufHalfWidth ? asHalfWidth : asNone;
}

void TDuzCustomFaxViewer::SetBorderStyle(TBorderStyle Value)
{
    // The frame changes only when the style does, but the logic is told every time.
    if (Value != BorderStyle())
        setFrameShape(Value == bsSingle ? QFrame::Box : QFrame::NoFrame);
    FLogic.SetBorderStyle(Value);
}

void TDuzCustomFaxViewer::SetName(const std::string& Name)
{
    TDuzBaseComponent::SetName(Name);
    setObjectName(QString::fromStdString(Name));
    FLogic.NameChanged();
}

Qt::CursorShape TDuzCustomFaxViewer::cursorShape(int number)
{
    switch (number) {
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crHourGlass: return Qt::WaitCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    // Any other cursor number, crDefault included, shows the arrow.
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
    FLogic.HandleNeeded();
}

void TDuzCustomFaxViewer::paintEvent(QPaintEvent* event)
{
    QWidget* vp = viewport();
    // Device pixels: a HiDPI screen gets the page at its own resolution
    // (the ratio rounded up to whole device pixels a client pixel).
    const auto ratio = static_cast<unsigned>(std::max(1.0, std::ceil(vp->devicePixelRatioF() - 0.01)));
    const QSize device = vp->size() * static_cast<int>(ratio);
    // Reallocated only on a size change; otherwise the image keeps its pixels and only the dirty
    // rectangles are redrawn.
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
        // Client rectangle scaled to device pixels; QRect's right and bottom are inclusive, hence
        // the + 1. E.g. (10, 10, 5 x 5) at ratio 2 becomes device (20, 20, 10 x 10) and request
        // {20, 20, 30, 30}.
        const QRect dev(clipped.topLeft() * k, clipped.size() * k);
        if (FLogic.HandleAllocated()) {
            TPaintRequest request{&surface, {dev.left(), dev.top(), dev.right() + 1, dev.bottom() + 1}, ratio};
            FLogic.Deliver(WM_PAINT, 0, reinterpret_cast<LPARAM>(&request));
        } else {
            // Until the logic has its window, the rectangle is only filled with the background
            // colour.
            fillRect(surface, {dev.left(), dev.top(), dev.right() + 1, dev.bottom() + 1}, FLogic.BGColor());
        }
        painter.drawImage(clipped, FBacking, dev);
    }
}

void TDuzCustomFaxViewer::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const QSize s = viewport()->size();
    // Packed as height in the high 16 bits and width in the low 16; e.g. 800 x 600 gives (600 <<
    // 16) | 800.
    FLogic.Deliver(WM_SIZE, 0, static_cast<LPARAM>((s.height() << 16) | (s.width() & 0xFFFF)));
}

// Left empty so that the scroll area does not move the viewport when a bar's value changes; the
// logic moves it through scrollContents.
void TDuzCustomFaxViewer::scrollContentsBy(int, int)
{
    // The viewer moves the contents itself when it scrolls.
}

void TDuzCustomFaxViewer::scrollBarAction(ScrollBar bar, int action)
{
    // Qt slider actions become scroll codes; any other action is dropped.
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
    QScrollBar* sb = bar == ScrollBar::Vertical ? verticalScrollBar() : horizontalScrollBar();
    // The viewer decides the position; the bar follows it.
    if (const std::optional<int> pos = FLogic.ScrollBarRequest(bar, code, sb->sliderPosition()))
        sb->setSliderPosition(*pos);
}

namespace {

unsigned virtualKey(int key)
{
    // Keys outside this list map to 0, and keyPressEvent ignores them so that they travel on to
    // the parent.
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

// The local files among dragged or dropped data, in their order.
std::vector<std::string> localFiles(const QMimeData* data)
{
    std::vector<std::string> files;
    // URLs that are not local files are skipped, so the list can be empty even when URLs were
    // dragged.
    if (data && data->hasUrls())
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                files.push_back(url.toLocalFile().toStdString());
    return files;
}

} // namespace

void TDuzCustomFaxViewer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && FLogic.HandleAllocated()) {
        // Space is handled apart from the other keys, with lParam 1 when Shift is held and 0
        // otherwise.
        FLogic.Deliver(WM_KEYDOWN, VK_SPACE, (event->modifiers() & Qt::ShiftModifier) ? 1 : 0);
        event->accept();
        return;
    }
    const unsigned vk = virtualKey(event->key());
    if (vk == 0 || !FLogic.HandleAllocated()) {
        event->ignore();
        return;
    }
    FLogic.Deliver(WM_KEYDOWN, vk, 0);
    event->accept();
}

void TDuzCustomFaxViewer::keyReleaseEvent(QKeyEvent* event)
{
    // Only the release of Control is passed on; auto-repeat also produces releases, so those are
    // skipped.
    if (event->key() == Qt::Key_Control && !event->isAutoRepeat() && FLogic.HandleAllocated()) {
        FLogic.Deliver(WM_KEYUP, VK_CONTROL, 0);
        event->accept();
        return;
    }
    event->ignore();
}

void TDuzCustomFaxViewer::mousePressEvent(QMouseEvent* event)
{
    // Other buttons, and presses before the logic has its window, go to the scroll area as usual.
    if (event->button() != Qt::LeftButton || !FLogic.HandleAllocated())
        return QAbstractScrollArea::mousePressEvent(event);
    const QPoint p = event->position().toPoint();
    FLogic.Deliver(WM_LBUTTONDOWN, 0, makePointParam(p.x(), p.y()));
}

void TDuzCustomFaxViewer::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    FLogic.Deliver(WM_MOUSEMOVE, 0, makePointParam(p.x(), p.y()));
}

void TDuzCustomFaxViewer::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !FLogic.HandleAllocated())
        return QAbstractScrollArea::mouseReleaseEvent(event);
    // No point travels with the release; the logic ends the drag from its own state.
    FLogic.Deliver(WM_LBUTTONUP, 0, 0);
}

void TDuzCustomFaxViewer::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    const QPoint at = event->position().toPoint();
    // Angle deltas, the Control flag and the viewport point go to the logic, and the event is
    // accepted when Wheel reports it handled.
    if (FLogic.Wheel(delta.x(), delta.y(), (event->modifiers() & Qt::ControlModifier) != 0, at.x(), at.y()))
        event->accept();
}

void TDuzCustomFaxViewer::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    FLogic.Deliver(WM_KILLFOCUS, 0, 0);
}

void TDuzCustomFaxViewer::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepting on enter is what lets the drop through; the logic decides from the list of local
    // files.
    if (FLogic.TakesDrop(localFiles(event->mimeData())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TDuzCustomFaxViewer::dropEvent(QDropEvent* event)
{
    if (FLogic.DropFiles(localFiles(event->mimeData())))
        event->acceptProposedAction();
}
