// A window for the viewer's logic that does nothing but report its size:
// what the benchmarks and the ripple measurement paint through.
#pragma once

#include "viewer/viewer.h"

struct NullHost : ViewerHost {
    TViewerPoint size{1280, 800};

    TViewerPoint clientSize() override { return size; }
    void setScrollRange(ScrollBar, int, int) override {}
    void setScrollPos(ScrollBar, int) override {}
    void scrollContents(int, int) override {}
    void invalidate(const TViewerRect*) override {}
    void update() override {}
    void setCapture(bool) override {}
    void startTimer(int, int) override {}
    void stopTimer(int) override {}
    TViewerPoint cursorPos() override { return {}; }
    int setCursor(int c) override { return c; }
    void postMessage(unsigned, WPARAM, LPARAM) override {}
    LRESULT sendMessage(unsigned, WPARAM, LPARAM) override { return 0; }
    bool setClipboardBitmap(std::unique_ptr<kfx::platform::MonoBitmap>) override { return true; }
    void acceptDrops(bool) override {}
    void drawText(kfx::platform::RgbSurface&, int, int, const std::string&) override {}
    LRESULT defWindowProc(unsigned, WPARAM, LPARAM) override { return 0; }
};
