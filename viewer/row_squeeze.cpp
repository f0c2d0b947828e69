/*
 * Maps plain page rows to the rows left after whitespace compression. pageRowSqueeze decodes the
 * page twice, each time in a fresh unpacker record that stores one ink flag per row: once without
 * compression and once with it. pair then walks both flag lists one blank run at a time and keeps
 * only the runs that shrank, in row order. rowsBefore and shown count compressed rows from those
 * runs.
 */
#include "viewer/row_squeeze.h"

#include "engine/unpacker.h"

#include <algorithm>
#include <memory>

namespace kfx::viewer {

std::optional<RowSqueeze> RowSqueeze::pair(const std::vector<bool>& plain, const std::vector<bool>& squeezed)
{
    RowSqueeze map;
    std::size_t i = 0, j = 0;
    for (;;) {
        // The blank run before the next ink row (or the page's end) of each.
        const std::size_t runStart = i;
        while (i < plain.size() && !plain[i])
            ++i;
        const std::size_t shownStart = j;
        while (j < squeezed.size() && !squeezed[j])
            ++j;
        const std::size_t rows = i - runStart, kept = j - shownStart;
        // A run with more compressed rows than plain rows means the two decodes do not match.
        if (kept > rows)
            return std::nullopt;
        // Runs kept whole are not stored, and runs_ grows in rising source order, which lets
        // rowsBefore stop early.
        if (kept < rows)
            map.runs_.push_back({static_cast<std::int64_t>(runStart), static_cast<std::int64_t>(rows),
                                 static_cast<std::int64_t>(kept)});
        const bool plainEnds = i == plain.size(), squeezedEnds = j == squeezed.size();
        if (plainEnds || squeezedEnds) {
            if (plainEnds != squeezedEnds)
                return std::nullopt; // ink rows on one side only
            return map;
        }
        // Both walks stand on an ink row here, so the two rows pair and are stepped over together.
        ++i;
        ++j;
    }
}

std::int64_t RowSqueeze::rowsBefore(std::int64_t row) const
{
    row = std::max<std::int64_t>(row, 0);
    std::int64_t dropped = 0;
    for (const Run& r : runs_) {
        if (r.source >= row)
            break;
        // Only the rows of a run that lie above `row` and come after its kept head count as
        // dropped. For a run with source 10, 5 rows and kept 2: row 11 drops max(0, 1-2)=0; row 13
        // drops 3-2=1 and gives 12; row 20 drops 5-2=3 and gives 17.
        dropped += std::max<std::int64_t>(0, std::min(row - r.source, r.rows) - r.kept);
    }
    return row - dropped;
}

std::pair<std::int64_t, std::int64_t> RowSqueeze::shown(std::int64_t top, std::int64_t bottom) const
{
    const std::int64_t first = rowsBefore(top);
    return {first, std::max(first, rowsBefore(bottom))};
}

std::optional<std::vector<bool>> decodedInkRows(const std::string& fileName, unsigned page, std::uint32_t options,
                                                unsigned from, unsigned to)
{
    // A record of its own: the viewer's may be decoding, and this one must
    // pump no events and invert nothing.
    std::unique_ptr<TUnpackFax> r;
    if (upInitFaxUnpacker(r, nullptr, nullptr) != 0)
        return std::nullopt;
    // Only the caller's page-shape options carry over, and yielding to the event pump is always
    // off here.
    upOptionsOff(*r, ufYield | ufDoubleHeight | ufHalfWidth);
    upOptionsOn(*r, static_cast<std::uint16_t>(options & (ufDoubleHeight | ufHalfWidth)));
    if (upSetWhitespaceCompression(*r, from, to) != 0)
        return std::nullopt;
    std::vector<bool> rows;
    r->UserData = &rows;
    r->OutputLine = [](TUnpackFax& u, std::uint16_t flags, const std::uint8_t* data, unsigned len,
                       unsigned) -> std::int32_t {
        // Starting and ending calls carry no row, so they add no flag.
        if (flags & (lfStarting | lfEnding))
            return 0;
        static_cast<std::vector<bool>*>(u.UserData)->push_back(upUsedBytes(data, len, 0) != 0);
        return 0;
    };
    // A damaged page gives the lines before the damage, as the viewer shows it.
    upUnpackPage(*r, fileName.c_str(), page);
    // A decode that handed on no rows gives nothing.
    if (rows.empty())
        return std::nullopt;
    return rows;
}

std::optional<RowSqueeze> pageRowSqueeze(const std::string& fileName, unsigned page, std::uint32_t options,
                                         unsigned from, unsigned to)
{
    const std::optional<std::vector<bool>> plain = decodedInkRows(fileName, page, options, 0, 0);
    const std::optional<std::vector<bool>> squeezed = decodedInkRows(fileName, page, options, from, to);
    if (!plain || !squeezed)
        return std::nullopt;
    return RowSqueeze::pair(*plain, *squeezed);
}

} // namespace kfx::viewer
