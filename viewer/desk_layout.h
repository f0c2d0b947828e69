// The desk the viewer lays its pages on: where each page lies at a zoom,
// one under another or two side by side, with desk around them and a gap
// between; which page a view is on; where a page's row starts; the scroll
// range along each axis. Plain arithmetic in the scaled pixels of the view.
#pragma once

#include "platform/rgb_surface.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace kfx::viewer {

// Client pixels of desk around the pages and between two pages; they stay
// the same at every zoom.
inline constexpr int kDeskMargin = 12;
inline constexpr int kPageGap = 12;
// The desk's grey, the page's frame, and the shadow's depth in pixels
// below and to the right of the frame.
inline constexpr platform::Rgb kDeskColour = 0x9A9A9A;
inline constexpr platform::Rgb kFrameColour = 0x505050;
inline constexpr int kShadowDepth = 4;

struct DeskSize {
    std::int64_t width = 0, height = 0;
    bool operator==(const DeskSize&) const = default;
};

struct DeskRect {
    std::int64_t left = 0, top = 0, width = 0, height = 0;
    std::int64_t right() const { return left + width; }
    std::int64_t bottom() const { return top + height; }
    bool operator==(const DeskRect&) const = default;
};

// The positions the view's top (or left) edge can take along one axis, for
// pages that reach from 0 to `content` in a view of `view` pixels.
struct AxisRange {
    std::int64_t min = 0, max = 0;
    bool operator==(const AxisRange&) const = default;
};

// Pages that do not fit with a margin on both sides scroll from `margin`
// before them to `margin` after them. Pages that fit are centred: one
// position, its negative half of the room left. While the user holds the
// bar (`holding`), the range also reaches the current position `pos`, so
// that the bar does not jump from under the mouse.
AxisRange axisRange(std::int64_t content, std::int64_t view, std::int64_t margin, std::int64_t pos, bool holding);

// How a view of `viewWidth` x `viewHeight` leaves room for one page's paper
// when fitting it: the view less the desk's margins, less the gap and the
// other page's half with two pages side by side (`columns` 2 counts the
// page twice: fit paper `columns` times as wide). A continuous view of more
// than one row always has a vertical bar: `barAlways`.
struct FitRoom {
    int width = 0, height = 0;
    int columns = 1;
    bool barAlways = false;
};
FitRoom fitRoom(int viewWidth, int viewHeight, int scrollBar, bool continuous, bool twoPages, unsigned pages);

// Pages `first` on, of the given scaled sizes, in rows of `columns` (1, or
// 2 side by side) with `gap` pixels between rows and between the two pages
// of a row. The desk's origin is the top left of the pages' extent: one
// page alone lies at (0, 0). A page alone in its column is centred across
// it; two side by side meet at the gap, each column as wide as its widest
// page; a row is as high as its tallest page, its pages at its top.
class DeskLayout {
public:
    DeskLayout() = default;
    DeskLayout(unsigned first, std::vector<DeskSize> sizes, int columns, std::int64_t gap);

    bool empty() const { return sizes_.empty(); }
    unsigned first() const { return first_; }
    unsigned last() const { return first_ + static_cast<unsigned>(sizes_.size()) - 1; }
    bool holds(unsigned page) const { return !empty() && page >= first_ && page <= last(); }
    int columns() const { return columns_; }
    DeskSize extent() const { return extent_; }

    // Where a page it holds lies.
    DeskRect page(unsigned page) const;
    // The top of the row a page is in.
    std::int64_t rowTop(unsigned page) const;
    // The first page of the row a page is in.
    unsigned rowStart(unsigned page) const;
    // The pages that reach into `r`, first and last; first > last for none.
    std::pair<unsigned, unsigned> pagesIn(const DeskRect& r) const;
    // The page a view of the desk is on: the one that fills most of it (the
    // first of equals); with none in it, the one nearest its centre.
    unsigned pageInView(const DeskRect& view) const;
    // The page a desk point lies on, else the nearest.
    unsigned pageAt(std::int64_t x, std::int64_t y) const;

private:
    std::size_t rowOf(unsigned page) const { return (page - first_) / static_cast<unsigned>(columns_); }
    // The rows reaching from y0 to y1 (exclusive), first and last.
    std::pair<std::size_t, std::size_t> rowsIn(std::int64_t y0, std::int64_t y1) const;
    static std::int64_t distance(const DeskRect& r, std::int64_t x, std::int64_t y);

    unsigned first_ = 1;
    std::vector<DeskSize> sizes_;
    int columns_ = 1;
    std::int64_t gap_ = 0;
    std::vector<std::int64_t> rowTops_, rowHeights_;
    std::int64_t columnWidth_[2] = {0, 0};
    DeskSize extent_;
};

} // namespace kfx::viewer
