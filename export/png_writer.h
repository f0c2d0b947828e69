// A small PNG writer: 8-bit grey images, deflate in stored blocks.
#pragma once

#include <cstdint>
#include <vector>

namespace kfx::exporting {

// The PNG file of a `width` x `height` grey image (one byte a pixel, rows
// top first).
std::vector<std::uint8_t> encodeGreyPng(const std::vector<std::uint8_t>& pixels, unsigned width,
                                        unsigned height);

// A fax page turned into a thumbnail of at most `size` x `size` grey pixels
// with the page's shape: `lines` rows of `rowBytes` bytes (1 = black) at
// 204 dots per inch across and 196 (fine) or 98 (normal) lines per inch.
std::vector<std::uint8_t> thumbnailPixels(const std::vector<std::uint8_t>& rows, unsigned rowBytes,
                                          unsigned lines, bool fine, unsigned size, unsigned& width,
                                          unsigned& height);

} // namespace kfx::exporting
