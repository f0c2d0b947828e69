// What the viewer needs of its window: the services a platform window
// offers, which the Qt widget implements and tests record.
#pragma once

#include "platform/mono_bitmap.h"
#include "platform/rgb_surface.h"
#include "viewer/viewer_messages.h"
#include "viewer/viewer_records.h"

#include <memory>
#include <string>

enum class ScrollBar { Horizontal, Vertical };

// What the viewer needs of its window.
class ViewerHost {
public:
    virtual ~ViewerHost() = default;

    virtual TViewerPoint clientSize() = 0;
    // Range min .. max, without redraw; one position (min == max) hides the
    // bar. Positions below 0 show the desk above and left of the pages.
    virtual void setScrollRange(ScrollBar bar, int min, int max) = 0;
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

// Shows a cursor (the wait cursor of a decode) for its lifetime.
class CursorScope {
public:
    CursorScope(ViewerHost& host, int cursor) : host_(host), previous_(host.setCursor(cursor)) {}
    ~CursorScope() { host_.setCursor(previous_); }
    CursorScope(const CursorScope&) = delete;
    CursorScope& operator=(const CursorScope&) = delete;

private:
    ViewerHost& host_;
    int previous_;
};

inline constexpr int kArrowCursor = 0;
inline constexpr int kAutoScrollTimer = 1;
inline constexpr int kAutoScrollMilliseconds = 50;
