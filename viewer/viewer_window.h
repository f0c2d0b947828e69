// The viewer window: the window procedure that owns a viewer object.
#pragma once

#include "viewer/viewer_host.h"
#include "viewer/viewer_messages.h"
#include "viewer/viewer_object.h"

#include <memory>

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
