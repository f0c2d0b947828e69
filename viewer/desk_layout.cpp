/*
 * Works out where pages lie on the desk in scaled pixels, the scroll range along one axis, and the
 * room a fit zoom may use. The DeskLayout constructor derives row tops, row heights and column
 * widths once from the page sizes. page, rowTop and rowStart then only read those arrays. pagesIn,
 * pageInView and pageAt find pages for a rectangle or point by binary search over the rows, which
 * works because row tops rise in order. Pages are numbered from first_, so each lookup expects a
 * page the layout holds.
 */
#include "viewer/desk_layout.h"

#include <algorithm>

namespace kfx::viewer {

AxisRange axisRange(std::int64_t content, std::int64_t view, std::int64_t margin, std::int64_t pos, bool holding)
{
    // The pages and both margins overflow the view, so the range runs from -margin to
    // content+margin-view: content 1000, view 800 and margin 12 give {-12, 212}.
    if (content + 2 * margin > view)
        return {-margin, content + margin - view};
    // Content 600 in a view of 800 gives -100, which puts 100 pixels of desk on each side.
    const std::int64_t centred = -((view - content) / 2);
    if (!holding)
        return {centred, centred};
    // While the bar is held, the single centred position is widened just enough to include pos.
    return {std::min(centred, pos), std::max(centred, pos)};
}

FitRoom fitRoom(int viewWidth, int viewHeight, int scrollBar, bool continuous, bool twoPages, unsigned pages)
{
    FitRoom room;
    // A single page takes one column even when twoPages is set.
    room.columns = twoPages && pages > 1 ? 2 : 1;
    room.width = std::max(1, viewWidth - 2 * kDeskMargin - (room.columns - 1) * kPageGap);
    room.height = std::max(1, viewHeight - 2 * kDeskMargin);
    // Rows round up: 5 pages in 2 columns make 3 rows.
    const unsigned rows = (pages + static_cast<unsigned>(room.columns) - 1) / static_cast<unsigned>(room.columns);
    room.barAlways = continuous && rows > 1;
    // With more than one row the vertical bar is always there, so its width comes out of the room
    // in advance.
    if (room.barAlways)
        room.width = std::max(1, room.width - scrollBar);
    return room;
}

DeskLayout::DeskLayout(unsigned first, std::vector<DeskSize> sizes, int columns, std::int64_t gap)
    : first_(first), sizes_(std::move(sizes)), columns_(columns == 2 ? 2 : 1), gap_(gap)
{
    const std::size_t rows = (sizes_.size() + static_cast<std::size_t>(columns_) - 1) / static_cast<std::size_t>(columns_);
    rowTops_.resize(rows);
    rowHeights_.assign(rows, 0);
    for (std::size_t i = 0; i < sizes_.size(); ++i) {
        const std::size_t row = i / static_cast<std::size_t>(columns_);
        rowHeights_[row] = std::max(rowHeights_[row], sizes_[i].height);
        // Even indices size the left column and odd indices the right; with one column every page
        // sizes column 0.
        std::int64_t& column = columnWidth_[i % static_cast<std::size_t>(columns_)];
        column = std::max(column, sizes_[i].width);
    }
    std::int64_t y = 0;
    for (std::size_t row = 0; row < rows; ++row) {
        rowTops_[row] = y;
        // The gap goes only between rows, so y ends as the height of the whole extent.
        y += rowHeights_[row] + (row + 1 < rows ? gap_ : 0);
    }
    // A lone page in a two-column layout adds no gap and no second column.
    const bool second = columns_ == 2 && sizes_.size() > 1;
    extent_ = {columnWidth_[0] + (second ? gap_ + columnWidth_[1] : 0), y};
}

DeskRect DeskLayout::page(unsigned page) const
{
    const std::size_t i = page - first_;
    const DeskSize size = sizes_[i];
    const std::int64_t top = rowTops_[rowOf(page)];
    if (columns_ == 1)
        return {(columnWidth_[0] - size.width) / 2, top, size.width, size.height};
    // Two side by side meet at the gap: the left one at its column's right.
    if (i % 2 == 0)
        return {columnWidth_[0] - size.width, top, size.width, size.height};
    // The right page starts just past the gap, whatever the width of the left page.
    return {columnWidth_[0] + gap_, top, size.width, size.height};
}

std::int64_t DeskLayout::rowTop(unsigned page) const
{
    return rowTops_[rowOf(page)];
}

unsigned DeskLayout::rowStart(unsigned page) const
{
    return first_ + static_cast<unsigned>(rowOf(page)) * static_cast<unsigned>(columns_);
}

std::pair<std::size_t, std::size_t> DeskLayout::rowsIn(std::int64_t y0, std::int64_t y1) const
{
    // The first row whose bottom is below y0, and the last whose top is
    // above y1: rows are in order, so a search finds both.
    std::size_t lo = 0, hi = rowTops_.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        // First search: the first row whose bottom lies below y0.
        if (rowTops_[mid] + rowHeights_[mid] <= y0)
            lo = mid + 1;
        else
            hi = mid;
    }
    const std::size_t firstRow = lo;
    lo = 0;
    hi = rowTops_.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        // Second search: the first row whose top is at or below y1, which is one past the last row
        // reaching in.
        if (rowTops_[mid] < y1)
            lo = mid + 1;
        else
            hi = mid;
    }
    return {firstRow, lo}; // lo: one past the last
}

std::pair<unsigned, unsigned> DeskLayout::pagesIn(const DeskRect& r) const
{
    if (empty() || r.width <= 0 || r.height <= 0)
        return {1, 0};
    const auto [firstRow, endRow] = rowsIn(r.top, r.bottom());
    unsigned lo = 0, hi = 0;
    bool any = false;
    for (std::size_t row = firstRow; row < endRow; ++row)
        for (int c = 0; c < columns_; ++c) {
            const std::size_t i = row * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(c);
            if (i >= sizes_.size())
                break;
            const unsigned p = first_ + static_cast<unsigned>(i);
            const DeskRect box = page(p);
            // A row can overlap r while a shorter page in it ends above r, or its column lies
            // outside r across.
            if (box.right() <= r.left || box.left >= r.right() || box.bottom() <= r.top || box.top >= r.bottom())
                continue;
            if (!any)
                lo = p;
            hi = p;
            any = true;
        }
    return any ? std::make_pair(lo, hi) : std::make_pair(1u, 0u);
}

std::int64_t DeskLayout::distance(const DeskRect& r, std::int64_t x, std::int64_t y)
{
    // Right and bottom edges are exclusive, so x == right() is at distance 1; a point inside is at
    // 0.
    const std::int64_t dx = x < r.left ? r.left - x : x >= r.right() ? x - r.right() + 1 : 0;
    const std::int64_t dy = y < r.top ? r.top - y : y >= r.bottom() ? y - r.bottom() + 1 : 0;
    return dx + dy;
}

unsigned DeskLayout::pageInView(const DeskRect& view) const
{
    if (empty())
        return 0;
    const auto [lo, hi] = pagesIn(view);
    unsigned best = 0;
    std::int64_t bestArea = 0;
    for (unsigned p = lo; p <= hi; ++p) {
        const DeskRect box = page(p);
        const std::int64_t w = std::min(box.right(), view.right()) - std::max(box.left, view.left);
        const std::int64_t h = std::min(box.bottom(), view.bottom()) - std::max(box.top, view.top);
        // The strict > keeps the first of pages with equal area.
        if (w > 0 && h > 0 && w * h > bestArea) {
            best = p;
            bestArea = w * h;
        }
    }
    return best != 0 ? best : pageAt(view.left + view.width / 2, view.top + view.height / 2);
}

unsigned DeskLayout::pageAt(std::int64_t x, std::int64_t y) const
{
    if (empty())
        return 0;
    // The rows about the point: the one it is in or those either side of
    // the gap it is in.
    const auto [firstRow, endRow] = rowsIn(y, y + 1);
    // One row on each side is added, so a point in a gap, or below the last row, still has rows to
    // measure against.
    const std::size_t from = firstRow == 0 ? 0 : firstRow - 1;
    const std::size_t to = std::min(rowTops_.size(), std::max(endRow, firstRow) + 1);
    unsigned best = 0;
    std::int64_t bestDistance = 0;
    for (std::size_t row = from; row < to; ++row)
        for (int c = 0; c < columns_; ++c) {
            const std::size_t i = row * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(c);
            if (i >= sizes_.size())
                break;
            const unsigned p = first_ + static_cast<unsigned>(i);
            const std::int64_t d = distance(page(p), x, y);
            if (best == 0 || d < bestDistance) {
                best = p;
                bestDistance = d;
            }
        }
    // last() is returned only when no row was examined.
    return best != 0 ? best : last();
}

} // namespace kfx::viewer
