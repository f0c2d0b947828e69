/*
 * Copies a page bitmap row by row into a Qt one-bit image of the same size, where bit 0 shows
 * black.
 */
#include "viewer/qt/mono_image.h"

#include <algorithm>
#include <cstring>

namespace kfx::qt {

QImage toQImage(const kfx::platform::MonoBitmap& bitmap)
{
    QImage image(static_cast<int>(bitmap.width()), static_cast<int>(bitmap.height()), QImage::Format_Mono);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)}); // 0 black, 1 white
    // Each row copies only as many bytes as both row lengths hold.
    const auto n = std::min<std::size_t>(bitmap.stride(), static_cast<std::size_t>(image.bytesPerLine()));
    for (unsigned y = 0; y < bitmap.height(); ++y)
        std::memcpy(image.scanLine(static_cast<int>(y)), bitmap.row(y), n);
    return image;
}

} // namespace kfx::qt
