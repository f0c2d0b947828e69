// Page images (0 = black) as Qt images.
#pragma once

#include "platform/mono_bitmap.h"

#include <QImage>

namespace kfx::qt {

QImage toQImage(const kfx::platform::MonoBitmap& bitmap);

} // namespace kfx::qt
