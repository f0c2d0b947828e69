// What the viewer knows of each page's size before it has decoded it. A
// page's height is known only once decoded; until then the continuous view
// lays it out at a guess: the height of the last page of its resolution
// decoded so far, else an A4 page's lines at that resolution. Its width is
// its line's, from its header's flags.
#pragma once

#include <cstdint>
#include <vector>

namespace kfx::viewer {

// A4's 297 mm at 3.85 lines a millimetre (normal resolution) and 7.7
// (fine).
inline constexpr unsigned kNormalPageLines = 1143;
inline constexpr unsigned kFinePageLines = 2287;

// The width of a page's paper: its whole line, 2048 pixels on a wide page
// and 1728 on others, half that for a normal page squeezed to half width
// (`options`: the unpacker's).
unsigned paperLine(std::uint16_t flags, std::uint16_t options);

struct PageSize {
    unsigned width = 0, height = 0;
    bool operator==(const PageSize&) const = default;
};

class PageSizes {
public:
    // `count` pages, each with `flags` until told otherwise; `options` the
    // unpacker's (ufDoubleHeight, ufHalfWidth) that shape normal pages.
    void reset(unsigned count, std::uint16_t flags, std::uint16_t options);
    void setFlags(unsigned page, std::uint16_t flags);
    std::uint16_t flags(unsigned page) const;
    // New options change what a page decodes to: every size is a guess again.
    void setOptions(std::uint16_t options);
    // A page decoded (upright, before any turn) to this size; `typical`
    // false for one that stopped early, no guess for the others.
    void decoded(unsigned page, PageSize upright, bool typical = true);
    // Pages decode anew (other whitespace settings): every size is a guess
    // again, the sizes known so far forgotten.
    void forget();

    unsigned count() const { return static_cast<unsigned>(flags_.size()); }
    bool known(unsigned page) const { return known_[page - 1]; }
    // The page upright: its decoded size, else the guess.
    PageSize upright(unsigned page) const;
    unsigned paperWidth(unsigned page) const { return paperLine(flags_[page - 1], options_); }

private:
    bool normal(unsigned page) const;

    std::vector<std::uint16_t> flags_;
    std::vector<PageSize> sizes_;
    std::vector<bool> known_;
    std::uint16_t options_ = 0;
    // The height of the page of each resolution decoded last: normal, fine.
    unsigned lastHeight_[2] = {0, 0};
};

} // namespace kfx::viewer
