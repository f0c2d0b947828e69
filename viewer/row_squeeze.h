// Where a page's rows show once whitespace compression has shrunk its blank
// runs: found by pairing the rows the decoder gives without compression with
// those it gives with it, so that the map is what the decoder did, whatever
// its rule. Ink rows are never dropped, so the n-th row with ink of one is
// the n-th of the other, and each blank run between two of them kept as
// many rows as the compressed page has there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kfx::viewer {

class RowSqueeze {
public:
    // Pairs the rows of a page decoded without compression (`plain`, true
    // where a row has ink) with the rows compression left (`squeezed`).
    // Nothing when they do not pair: other ink rows, or a blank run that
    // grew.
    static std::optional<RowSqueeze> pair(const std::vector<bool>& plain, const std::vector<bool>& squeezed);

    // The rows of the compressed page that show plain rows [top, bottom):
    // first and one past the last. Rows a squeeze dropped show nowhere: a
    // box over a shrunk run shrinks with it, one wholly in the dropped part
    // comes back empty (first == last). Of a run's blank rows, the first
    // ones are taken as those that stayed.
    std::pair<std::int64_t, std::int64_t> shown(std::int64_t top, std::int64_t bottom) const;

    // The compressed page's rows before plain row `row`.
    std::int64_t rowsBefore(std::int64_t row) const;

private:
    // A blank run of `rows` plain rows from `source` that kept `kept` (fewer).
    struct Run {
        std::int64_t source = 0, rows = 0, kept = 0;
    };
    std::vector<Run> runs_;
};

// Which rows of page `page` of the fax `fileName` have ink, one entry a row
// as the decoder hands them on with the unpacker options `options` (the
// shape of normal pages: ufDoubleHeight, ufHalfWidth) and whitespace
// compression from `from` to `to` lines (0 for none). A page that stops
// early gives the rows before; nothing when it gives none.
std::optional<std::vector<bool>> decodedInkRows(const std::string& fileName, unsigned page, std::uint32_t options,
                                                unsigned from, unsigned to);

// The squeeze whitespace compression from `from` to `to` lines makes of
// page `page`, in the rows of its image in the shape `options` gives it.
std::optional<RowSqueeze> pageRowSqueeze(const std::string& fileName, unsigned page, std::uint32_t options,
                                         unsigned from, unsigned to);

} // namespace kfx::viewer
