// The rows whitespace compression leaves: pairing a page's rows decoded
// without compression and with it, and where a box of the first lands in
// the second.
#include "viewer/row_squeeze.h"

#include <gtest/gtest.h>

using kfx::viewer::RowSqueeze;

namespace {

// '#' a row with ink, '.' a blank one.
std::vector<bool> rows(const std::string& pattern)
{
    std::vector<bool> out;
    for (const char c : pattern)
        out.push_back(c == '#');
    return out;
}

} // namespace

TEST(RowSqueeze, BoxesLandOnTheRowsThatStayed)
{
    struct Query {
        std::int64_t top, bottom, first, end;
    };
    struct Case {
        const char* name;
        const char* plain;
        const char* squeezed;
        std::vector<Query> queries;
    };
    const Case cases[] = {
        {"nothing shrunk", "#..#", "#..#", {{0, 4, 0, 4}, {1, 3, 1, 3}, {3, 4, 3, 4}}},
        {"a run between two ink rows",
         "#.....#",
         "#..#",
         {{6, 7, 3, 4},   // the ink row below moves up
          {0, 7, 0, 4},   // a tall box shrinks with the run
          {1, 6, 1, 3},   // the run itself: the rows it kept
          {3, 6, 3, 3},   // only dropped rows: nowhere
          {2, 4, 2, 3},   // one kept, one dropped
          {5, 7, 3, 4}}}, // a loose top in the dropped rows
        {"runs at the top and the bottom", "....#...", ".#.", {{4, 5, 1, 2}, {0, 8, 0, 3}, {5, 8, 2, 3}, {1, 4, 1, 1}}},
        {"a run dropped whole", "#...#", "##", {{4, 5, 1, 2}, {1, 4, 1, 1}, {0, 5, 0, 2}}},
        {"several runs", "#....#.#......#", "#..#.#..#", {{5, 6, 3, 4}, {7, 8, 5, 6}, {14, 15, 8, 9}, {5, 15, 3, 9}}},
        {"rows outside the page", "#...#", "#.#", {{-3, 1, 0, 1}, {5, 7, 3, 5}}},
    };
    for (const Case& c : cases) {
        const std::optional<RowSqueeze> map = RowSqueeze::pair(rows(c.plain), rows(c.squeezed));
        ASSERT_TRUE(map) << c.name;
        for (const Query& q : c.queries) {
            const auto [first, end] = map->shown(q.top, q.bottom);
            EXPECT_EQ(first, q.first) << c.name << ": rows " << q.top << " to " << q.bottom << " show from " << first
                                      << " to " << end << ", wanted " << q.first << " to " << q.end;
            EXPECT_EQ(end, q.end) << c.name << ": rows " << q.top << " to " << q.bottom << " show from " << first
                                  << " to " << end << ", wanted " << q.first << " to " << q.end;
        }
    }
}

TEST(RowSqueeze, PagesThatDoNotPairHaveNoMap)
{
    struct Case {
        const char* name;
        const char* plain;
        const char* squeezed;
    };
    const Case cases[] = {
        {"an ink row lost", "#..#", "#.."},
        {"an ink row more", "#.#", "#.##"},
        {"ink rows elsewhere", "##..#", "#..##"},
        {"a run that grew", "#.#", "#..#"},
        {"a run at the end that grew", "#.", "#.."},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(RowSqueeze::pair(rows(c.plain), rows(c.squeezed))) << c.name;
}
