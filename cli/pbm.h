// Reading PBM images (raw P4 and plain P1; a file may hold several images).
#pragma once

#include "engine/mh_encoder.h"

#include <string>
#include <vector>

namespace kfx::cli {

// Parses every image of a PBM file into pages of their own width. Returns
// false with a message on malformed input.
bool parsePbm(const std::string& data, std::vector<RasterPage>& images, std::string& error);

// Pads an image with white on the right to `width` pixels.
RasterPage padToWidth(const RasterPage& image, unsigned width);

} // namespace kfx::cli
