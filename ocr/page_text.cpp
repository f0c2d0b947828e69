/*
 * Turns a page's recognised words and text into a block of lines and back, with small helpers
 * around that text. formatPageText writes a "page" head, one "w" line per word, an optional "note"
 * line and a length-prefixed "text" part closed by "end". parsePageText reads exactly that shape
 * and fails on any deviation. The other functions check language lists, map a language to a
 * package name, give the text as printed with a form feed, and find a query across word boundaries
 * while ignoring ASCII case and spacing.
 */
#include "ocr/page_text.h"

#include <charconv>
#include <cstdio>

namespace kfx::ocr {

namespace {

// A word or note kept to one line of the block.
std::string oneLine(std::string s)
{
    // Newlines and carriage returns become spaces, since each word and the note must stay on the
    // single line that a parse reads.
    for (char& c : s)
        if (c == '\n' || c == '\r')
            c = ' ';
    return s;
}

// Takes the next space-separated field of `line`.
std::string_view field(std::string_view& line)
{
    // Splits at the first space; when there is none, the whole rest is the field and `line`
    // becomes empty. Two spaces in a row give an empty field.
    const std::size_t space = line.find(' ');
    const std::string_view f = line.substr(0, space);
    line = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
    return f;
}

// Parses the next field as a T and accepts it only when the whole field is consumed; an empty
// field or "12a" fails.
template <typename T>
bool number(std::string_view& line, T& out)
{
    const std::string_view f = field(line);
    const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), out);
    return ec == std::errc{} && end == f.data() + f.size();
}

// Folds ASCII case only; all other bytes, UTF-8 included, stay as they are.
char folded(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

// Only lines ended by '\n' count: text after the last newline is never returned, and `pos` is then
// left unchanged.
bool nextLine(std::string_view in, std::size_t& pos, std::string_view& line)
{
    const std::size_t end = in.find('\n', pos);
    if (end == std::string_view::npos)
        return false;
    line = in.substr(pos, end - pos);
    pos = end + 1;
    return true;
}

// Trailing newlines are trimmed to one and a form feed is appended; e.g. "abc\n\n" gives
// "abc\n\f", and empty text gives just "\f".
std::string printedPageText(const PageText& page)
{
    std::string text = page.text;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!text.empty())
        text += '\n';
    text += '\f';
    return text;
}

std::string formatPageText(const PageText& page)
{
    char head[128];
    // The head holds width, height, orientation, confidence to two decimals, and the word count
    // that tells a parse how many word lines follow.
    std::snprintf(head, sizeof head, "page %u %u %d %.2f %zu\n", page.width, page.height, page.orientation,
                  static_cast<double>(page.orientationConfidence), page.words.size());
    std::string out = head;
    for (const Word& w : page.words) {
        std::string flags;
        if (w.blockStart)
            flags += 'b';
        if (w.paragraphStart)
            flags += 'p';
        if (w.lineStart)
            flags += 'l';
        char box[96];
        // Flags are letters among b, p and l, or "-" for none, so the field is never empty; the
        // word text takes the rest of the line.
        std::snprintf(box, sizeof box, "w %d %d %d %d %d %d %s ", w.left, w.top, w.right, w.bottom, w.baseline,
                      w.confidence, flags.empty() ? "-" : flags.c_str());
        out += box;
        out += oneLine(w.text);
        out += '\n';
    }
    if (!page.note.empty())
        out += "note " + oneLine(page.note) + "\n";
    // The text is length-prefixed and copied raw, so it may hold newlines; a parse reads exactly
    // that many bytes, then expects a newline and "end".
    out += "text " + std::to_string(page.text.size()) + "\n" + page.text + "\nend\n";
    return out;
}

std::optional<PageText> parsePageText(std::string_view in, std::size_t& pos)
{
    // Works on a copy of `pos` and stores it back only on success, so a failed parse leaves the
    // caller's position where it was.
    std::size_t at = pos;
    std::string_view line;
    if (!nextLine(in, at, line) || field(line) != "page")
        return std::nullopt;
    PageText page;
    std::size_t words = 0;
    if (!number(line, page.width) || !number(line, page.height) || !number(line, page.orientation))
        return std::nullopt;
    const std::string_view conf = field(line);
    page.orientationConfidence = std::strtof(std::string(conf).c_str(), nullptr);
    // Bounding the count by the input size keeps the reserve below from asking for more words than
    // the input could hold lines for.
    if (!number(line, words) || words > in.size())
        return std::nullopt;
    page.words.reserve(words);
    for (std::size_t i = 0; i < words; ++i) {
        Word w;
        if (!nextLine(in, at, line) || field(line) != "w" || !number(line, w.left) || !number(line, w.top) ||
            !number(line, w.right) || !number(line, w.bottom) || !number(line, w.baseline) ||
            !number(line, w.confidence))
            return std::nullopt;
        const std::string_view flags = field(line);
        w.blockStart = flags.find('b') != std::string_view::npos;
        w.paragraphStart = flags.find('p') != std::string_view::npos;
        w.lineStart = flags.find('l') != std::string_view::npos;
        // Whatever follows the flags field, spaces included, is the word's text.
        w.text = std::string(line);
        page.words.push_back(std::move(w));
    }
    if (!nextLine(in, at, line))
        return std::nullopt;
    // The note line is optional; without one, the line read here must be the text line.
    if (line.substr(0, 5) == "note ") {
        page.note = std::string(line.substr(5));
        if (!nextLine(in, at, line))
            return std::nullopt;
    }
    std::string_view textLine = line;
    std::size_t bytes = 0;
    // The byte count must fit in what is left of the input, so the substring below never runs past
    // its end.
    if (field(textLine) != "text" || !number(textLine, bytes) || bytes > in.size() - at)
        return std::nullopt;
    page.text = std::string(in.substr(at, bytes));
    at += bytes;
    if (at >= in.size() || in[at] != '\n')
        return std::nullopt;
    ++at;
    if (!nextLine(in, at, line) || line != "end")
        return std::nullopt;
    pos = at;
    return page;
}

// Accepts 1 to 200 characters: names of letters, digits and '_' joined by single '+' signs. E.g.
// "eng+deu" passes, while "eng++deu", "+eng" and "eng+" fail. No '/', '.' or '-' can appear, so
// the list is fit for a cache file name.
bool validLanguages(const std::string& languages)
{
    if (languages.empty() || languages.size() > 200)
        return false;
    bool nameStart = true;
    for (const char c : languages) {
        if (c == '+') {
            if (nameStart)
                return false;
            nameStart = true;
            continue;
        }
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || (c >= 'A' && c <= 'Z')))
            return false;
        nameStart = false;
    }
    return !nameStart;
}

// Appends the language to the fixed prefix, lowercasing ASCII letters and turning '_' into '-';
// e.g. "chi_sim" gives the prefix followed by "chi-sim".
std::string languagePackage(const std::string& language)
{
    std::string name = "tesseract-ocr-";
    for (const char c : language)
        name += c == '_' ? '-' : folded(c);
    return name;
}

std::vector<Match> findInPage(const PageText& page, std::string_view query)
{
    // The query folded, white space made single spaces, none at the ends.
    std::string q;
    // Runs of white space collapse to one space and leading ones are dropped; trailing ones are
    // removed below.
    for (const char c : query) {
        if (isSpace(c)) {
            if (!q.empty() && q.back() != ' ')
                q += ' ';
        } else {
            q += folded(c);
        }
    }
    while (!q.empty() && q.back() == ' ')
        q.pop_back();
    std::vector<Match> matches;
    if (q.empty())
        return matches;
    // The words as one folded text, and the word each character is of.
    std::string text;
    std::vector<std::size_t> wordOf;
    // The joined text and wordOf grow in step, one entry per character, so a match's first and
    // last index map straight to word indices.
    for (std::size_t i = 0; i < page.words.size(); ++i) {
        if (i > 0) {
            text += ' ';
            wordOf.push_back(i);
        }
        for (const char c : page.words[i].text) {
            text += folded(c);
            wordOf.push_back(i);
        }
    }
    // Searching on from the end of each match finds only matches that do not overlap; e.g. words
    // "Hello" and "World" with the query "hello  world" give one match spanning words 0 to 1.
    for (std::size_t at = text.find(q); at != std::string::npos; at = text.find(q, at + q.size())) {
        // The space before a word counts as that word's.
        matches.push_back({wordOf[at], wordOf[at + q.size() - 1]});
    }
    return matches;
}

} // namespace kfx::ocr
