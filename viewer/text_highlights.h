// Highlights over a page's pixels: the words a search found, drawn over the
// page wherever it shows (any zoom, turn, one page or all one under
// another). Plain arithmetic from the page as stored to the image the viewer
// holds and to the screen pixels its scale gives them.
#pragma once

#include "platform/rgb_surface.h"

#include <cstdint>
#include <utility>

namespace kfx::viewer {

// A rectangle of a page's pixels as stored in the fax (a normal page's
// lines once), right and bottom exclusive; `current` draws it stronger.
struct TextHighlight {
    unsigned page = 0;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool current = false;
    bool operator==(const TextHighlight&) const = default;
};

// The fill of a highlight and of the current one, and how much of it shows
// over the page (out of 256): the page's black stays readable beneath.
inline constexpr platform::Rgb kHighlightColour = 0xFFD21F;
inline constexpr unsigned kHighlightShare = 110;
inline constexpr platform::Rgb kCurrentHighlightColour = 0xFF7A00;
inline constexpr unsigned kCurrentHighlightShare = 150;

// A page rectangle as stored, in the image the viewer decodes of it:
// normal-resolution pages (`fine` false) have their rows doubled
// (`doubleHeight`) or their lines squeezed to half (`halfWidth`).
void decodedRect(bool fine, bool doubleHeight, bool halfWidth, std::int64_t& left, std::int64_t& top,
                 std::int64_t& right, std::int64_t& bottom);

// The screen pixels, counted from the scaled image's origin, that show any
// of the image pixels [a, b) under `map` (as painting maps them): first and
// one past the last; empty (first == last) when none.
std::pair<std::int64_t, std::int64_t> scaledSpan(std::int64_t a, std::int64_t b, const platform::ScaleMap& map);

// Lays `colour` over the rectangle `r` of the surface, `share`/256 of it.
void tintRect(platform::RgbSurface& surface, platform::PixelRect r, platform::Rgb colour, unsigned share);

} // namespace kfx::viewer
