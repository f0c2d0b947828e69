// The text recognised on one page: its words with their boxes, its text laid
// out in lines and paragraphs, and the page's orientation; and the form in
// which the recogniser hands them over and the cache keeps them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kfx::ocr {

// A word and its box, in pixels of the picture recognised (the page at its
// true proportions: normal pages doubled in height), top left at 0,0.
struct Word {
    int left = 0, top = 0, right = 0, bottom = 0;
    // Where the word's line stands at the word (below it hang descenders
    // only); -1 when not known, the box's foot then taken.
    int baseline = -1;
    int confidence = 0; // 0 to 100
    bool blockStart = false, paragraphStart = false, lineStart = false;
    std::string text;   // UTF-8, no white space
};

struct PageText {
    unsigned width = 0, height = 0; // of the picture recognised
    // The page's turn, clockwise in degrees (0, 90, 180, 270), as found by
    // orientation detection; -1 when not asked or not found.
    int orientation = -1;
    float orientationConfidence = 0;
    std::vector<Word> words;
    std::string text; // lines and paragraphs, as the recogniser laid them out
    std::string note; // why a page has no text, when it has a reason
};

// The page as one block of lines:
//   page W H ORIENTATION CONFIDENCE WORDS
//   w LEFT TOP RIGHT BOTTOM BASELINE CONFIDENCE FLAGS TEXT     (a line a word)
//   note TEXT
//   text BYTES, then that many bytes and a new line
//   end
std::string formatPageText(const PageText& page);

// A page's text as plain text is printed: its lines, the last one ended,
// then a form feed (as pdftotext ends a PDF's page). The recogniser ends a
// page with a blank line, which goes.
std::string printedPageText(const PageText& page);
// Reads one block from `in` at `pos`, moving `pos` past it; nothing when the
// block is not whole or not well formed.
std::optional<PageText> parsePageText(std::string_view in, std::size_t& pos);

// The next line of `in` from `pos` (without its new line), `pos` moved past
// it; false when no whole line is left.
bool nextLine(std::string_view in, std::size_t& pos, std::string_view& line);

// Whether `languages` is a list of language names joined by '+' ("eng",
// "eng+deu", "chi_sim"): lower-case letters, digits and '_', nothing that
// could reach outside the language data's folder.
bool validLanguages(const std::string& languages);
// The Debian package that holds language `language`'s data.
std::string languagePackage(const std::string& language);

// Where `query` occurs in the page's words: the words read as one text, a
// space between each two, letters compared without regard to case (ASCII)
// and runs of white space in the query taken as one space. Each match names
// its first and last word; an empty query matches nothing.
struct Match {
    std::size_t firstWord = 0, lastWord = 0;
};
std::vector<Match> findInPage(const PageText& page, std::string_view query);

} // namespace kfx::ocr
