// The records passed with the viewer's messages: scale, rectangles and
// points, paint requests, dropped files and page images.
#pragma once

#include "platform/mono_bitmap.h"
#include "platform/rgb_surface.h"
#include "viewer/viewer_messages.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The display scale sent with apw_ViewSetScale.
struct TScaleSettings {
    std::uint32_t HMult = 1;
    std::uint32_t HDiv = 1;
    std::uint32_t VMult = 1;
    std::uint32_t VDiv = 1;
};

// A rectangle in page or client coordinates; all four edges inclusive for a
// mark, right and bottom exclusive for client areas.
struct TViewerRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const TViewerRect&) const = default;
};

struct TViewerPoint {
    std::int32_t x = 0, y = 0;
};

// lParam of WM_PAINT: the surface of the client area and the part to paint
// (right and bottom exclusive). With a ratio above 1 the surface has that
// many device pixels to a client pixel (a HiDPI screen), and the rect is in
// device pixels: the page is drawn at the device's resolution.
struct TPaintRequest {
    kfx::platform::RgbSurface* surface = nullptr;
    TViewerRect rect;
    unsigned ratio = 1;
};

// wParam of WM_DROPFILES.
struct TDropFiles {
    std::vector<std::string> files;
};

// lParam of apw_ViewGetBitmap: receives the size and the image, which is the
// caller's to keep.
struct TPageBitmapRequest {
    TViewerPoint size;
    std::unique_ptr<kfx::platform::MonoBitmap> bitmap;
};

using TWndProc = std::function<LRESULT(unsigned Msg, WPARAM wParam, LPARAM lParam)>;
