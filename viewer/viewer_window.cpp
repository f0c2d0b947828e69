// The viewer window's procedure: makes the viewer object at WM_CREATE and
// frees it at WM_NCDESTROY.
#include "viewer/viewer_window.h"

LRESULT TViewerWindow::wndProc(unsigned Msg, WPARAM wParam, LPARAM lParam)
{
    if (Msg == WM_CREATE) {
        viewer_.reset();
        auto v = std::make_unique<TViewer>(host_, style_);
        if (v->valid())
            viewer_ = std::move(v);
        return 0;
    }
    if (!viewer_)
        return host_.defWindowProc(Msg, wParam, lParam);
    if (Msg == WM_NCDESTROY) {
        viewer_.reset();
        return 0;
    }
    return viewer_->dispatch(Msg, wParam, lParam);
}
