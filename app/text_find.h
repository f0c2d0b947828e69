// Find in the viewer, what needs no window: the matches of a query
// over the pages whose text is known, going from one to the next or the
// previous across pages (round at the ends), what the find bar says, where
// a word lies on its page as stored, and the words a marked area holds.
#pragma once

#include "ocr/page_text.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kfx::app {

// A match: the words firstWord to lastWord of page `page` (from 1).
struct FoundMatch {
    unsigned page = 0;
    std::size_t firstWord = 0, lastWord = 0;
    bool operator==(const FoundMatch&) const = default;
};

// A rectangle of a page's pixels as stored, right and bottom exclusive.
struct PageBox {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(const PageBox&) const = default;
};

// A word's box in the recognised picture (normal pages doubled in height)
// as a box of the page as stored: a normal page's rows halved, the box
// keeping every row it touches.
PageBox storedBox(const ocr::Word& word, bool fine);
// The box around words first to last of a line: a match over two lines
// gets a box a line (`boxesOf`).
std::vector<PageBox> matchBoxes(const ocr::PageText& text, const FoundMatch& match, bool fine);

// The matches of a query over a fax's pages and the one the user is on.
// Pages are known one by one as they are read; the match the user is on
// stays the one it was as more are found.
class FindMatches {
public:
    // The texts known, page n at [n - 1] (none while not read yet).
    void setQuery(const std::string& query, const std::vector<std::optional<ocr::PageText>>& pages);
    // The pages changed (a page read): the matches found again, the
    // current one kept.
    void update(const std::vector<std::optional<ocr::PageText>>& pages);
    const std::string& query() const { return query_; }
    const std::vector<FoundMatch>& matches() const { return matches_; }
    // The match the user is on; none before the first step.
    std::optional<std::size_t> current() const { return current_; }
    // A step forward (or back): from the current match to the next (the
    // previous), round from the last to the first; without a current one,
    // the first match on page `fromPage` or after it (the last on it or
    // before it), round the end. Nothing when there is no match.
    std::optional<std::size_t> next(unsigned fromPage);
    std::optional<std::size_t> previous(unsigned fromPage);
    // The next step starts from a page again, as before the first.
    void forgetCurrent() { current_.reset(); }
    void clear();

private:
    void find(const std::vector<std::optional<ocr::PageText>>& pages);
    std::string query_;
    std::vector<FoundMatch> matches_;
    std::optional<std::size_t> current_;
};

// Where recognition stands, for what the bar says.
struct ReadingState {
    bool reading = false;  // pages are being read
    unsigned page = 0;     // the page being read
    unsigned pages = 0;    // of the fax
};
// "Reading page 3 of 10..." while the query is empty; "3 of 12 matches",
// "1 of 1 match", "12 matches" (before a step), "No matches", "No matches
// yet: reading page 4 of 10"; while reading, matches say so
// ("3 of 12 matches so far: reading page 4 of 10").
std::string findStatus(const std::string& query, std::size_t matches, std::optional<std::size_t> current,
                       const ReadingState& reading);

// The words of a page that `take` says are in, as text: in reading order,
// a space between words of a line and a new line where the recogniser
// started one.
std::string wordsText(const ocr::PageText& text, const std::function<bool(std::size_t)>& take);

// A rectangle in image pixels (the page as shown, unscaled), right and
// bottom exclusive.
struct ImageRect {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;
};
// Whether a word whose box in image pixels is `word` lies in the marked
// area `mark`: its middle is inside.
bool wordInMark(const ImageRect& word, const ImageRect& mark);

} // namespace kfx::app
