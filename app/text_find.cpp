/*
 * Finds a query's matches over the pages whose text is known, steps a current index through them,
 * and turns recognised words into stored-page boxes, find-bar text and plain text. FindMatches
 * keeps the query, the matches ordered by page, and an optional index into that list. setQuery and
 * update both rebuild the list through find; update then looks the old current match up by value,
 * so the index follows it as pages are added. next and previous depend on that index: with one
 * they wrap round, without one they start from a page. The free functions share no state.
 */
#include "app/text_find.h"

#include <algorithm>

namespace kfx::app {

PageBox storedBox(const ocr::Word& word, bool fine)
{
    // Example for a normal page: picture rows 5 to 8 (top 5, bottom 9) give stored top 2 and
    // bottom 5, rows 2 to 4, which cover picture rows 4 to 9 and so every row the word touches.
    if (fine)
        return {word.left, word.top, word.right, word.bottom};
    // Picture rows 2y and 2y + 1 are the page's row y.
    return {word.left, word.top / 2, word.right, (word.bottom + 1) / 2};
}

std::vector<PageBox> matchBoxes(const ocr::PageText& text, const FoundMatch& match, bool fine)
{
    std::vector<PageBox> boxes;
    // A lastWord past the page's words is cut to the page's last word.
    const std::size_t last = std::min(match.lastWord, text.words.size() - 1);
    if (text.words.empty())
        return boxes;
    for (std::size_t i = match.firstWord; i <= last; ++i) {
        const PageBox b = storedBox(text.words[i], fine);
        // A box starts with the match's first word and with each later word that begins a line;
        // any other word widens the current line's box, so a match over two lines yields two
        // boxes.
        if (boxes.empty() || (text.words[i].lineStart && i != match.firstWord)) {
            boxes.push_back(b);
            continue;
        }
        PageBox& line = boxes.back();
        line = {std::min(line.left, b.left), std::min(line.top, b.top), std::max(line.right, b.right),
                std::max(line.bottom, b.bottom)};
    }
    return boxes;
}

void FindMatches::find(const std::vector<std::optional<ocr::PageText>>& pages)
{
    // Rebuilt from scratch each time: pages not read yet (empty optionals) add nothing, and the
    // page at index i is stored as page i + 1.
    matches_.clear();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (!pages[i])
            continue;
        for (const ocr::Match& m : ocr::findInPage(*pages[i], query_))
            matches_.push_back({static_cast<unsigned>(i + 1), m.firstWord, m.lastWord});
    }
}

void FindMatches::setQuery(const std::string& query, const std::vector<std::optional<ocr::PageText>>& pages)
{
    query_ = query;
    // An index into the old list means nothing for a new query, so the next step starts from a
    // page again.
    current_.reset();
    find(pages);
}

void FindMatches::update(const std::vector<std::optional<ocr::PageText>>& pages)
{
    // The current match is kept by value before find replaces the list and looked up again by page
    // and word numbers; e.g. current index 0 on page 3, then page 1 is read with two matches, so
    // the same match becomes index 2; it is dropped if gone.
    const std::optional<FoundMatch> was = current_ ? std::optional(matches_[*current_]) : std::nullopt;
    find(pages);
    current_.reset();
    if (!was)
        return;
    const auto found = std::find(matches_.begin(), matches_.end(), *was);
    if (found != matches_.end())
        current_ = static_cast<std::size_t>(found - matches_.begin());
}

std::optional<std::size_t> FindMatches::next(unsigned fromPage)
{
    if (matches_.empty())
        return std::nullopt;
    if (current_) {
        // Wraps round: with 5 matches, the step after index 4 is 0.
        current_ = (*current_ + 1) % matches_.size();
        return current_;
    }
    // No current match: the first match on fromPage or later, else index 0; e.g. matches on pages
    // 2 and 5 with fromPage 6 give index 0, the page-2 match.
    const auto at = std::find_if(matches_.begin(), matches_.end(),
                                 [&](const FoundMatch& m) { return m.page >= fromPage; });
    current_ = at == matches_.end() ? 0 : static_cast<std::size_t>(at - matches_.begin());
    return current_;
}

std::optional<std::size_t> FindMatches::previous(unsigned fromPage)
{
    if (matches_.empty())
        return std::nullopt;
    if (current_) {
        // Adding the size before subtracting keeps the unsigned value from going below zero: from
        // index 0 of 5, (0 + 5 - 1) % 5 is 4.
        current_ = (*current_ + matches_.size() - 1) % matches_.size();
        return current_;
    }
    // The last match on the page or before it, else the fax's last.
    std::size_t pick = matches_.size() - 1;
    // Scans from the end, so the first hit is the latest match on fromPage or before it.
    for (std::size_t i = matches_.size(); i-- > 0;)
        if (matches_[i].page <= fromPage) {
            pick = i;
            break;
        }
    current_ = pick;
    return current_;
}

void FindMatches::clear()
{
    query_.clear();
    matches_.clear();
    current_.reset();
}

std::string findStatus(const std::string& query, std::size_t matches, std::optional<std::size_t> current,
                       const ReadingState& reading)
{
    // The reading part of the message, empty while not reading, shared by the texts below.
    const std::string where = reading.reading
                                  ? "reading page " + std::to_string(reading.page) + " of " +
                                        std::to_string(reading.pages)
                                  : std::string();
    // An empty query, or one of only spaces and tabs, counts as no query: the bar shows the
    // reading progress or nothing.
    bool blank = true;
    for (const char c : query)
        blank = blank && (c == ' ' || c == '\t');
    if (blank)
        return reading.reading ? "Reading page " + std::to_string(reading.page) + " of " +
                                     std::to_string(reading.pages) + "..."
                               : std::string();
    if (matches == 0)
        return reading.reading ? "No matches yet: " + where : "No matches";
    const std::string count = std::to_string(matches) + (matches == 1 ? " match" : " matches");
    // The index counts from 0 and the text from 1: current 2 with 12 matches reads "3 of 12
    // matches".
    std::string text = current ? std::to_string(*current + 1) + " of " + count : count;
    if (reading.reading)
        text += " so far: " + where;
    return text;
}

std::string wordsText(const ocr::PageText& text, const std::function<bool(std::size_t)>& take)
{
    std::string out;
    bool lineOpen = false; // a word of the line is out
    bool newLine = false;  // a line started since the last word out
    for (std::size_t i = 0; i < text.words.size(); ++i) {
        const ocr::Word& w = text.words[i];
        // A line, paragraph or block start is noted even on a word not taken, so the next word
        // taken still begins a new line.
        if (w.lineStart || w.paragraphStart || w.blockStart)
            newLine = true;
        if (!take(i))
            continue;
        // Nothing goes before the first word out; later words get a new line if a line began since
        // the last word out, else a space. Example: a and b on one line and c on the next, all
        // taken, give "a b\nc".
        if (!out.empty())
            out += newLine || !lineOpen ? "\n" : " ";
        out += w.text;
        lineOpen = true;
        newLine = false;
    }
    return out;
}

bool wordInMark(const ImageRect& word, const ImageRect& mark)
{
    // Twice the middle, to stay in whole numbers.
    const std::int64_t x = word.left + word.right - 1, y = word.top + word.bottom - 1;
    // Example: a word from 10 to 14 (pixels 10 to 13) has x = 23, twice its middle 11.5; a mark
    // from 0 to 12 gives 2 * 12 = 24, and 23 < 24, so the word is in.
    return x >= 2 * mark.left && x < 2 * mark.right && y >= 2 * mark.top && y < 2 * mark.bottom;
}

} // namespace kfx::app
