// The recogniser's answers as the programs read them, the language names
// they pass on, and search through a page's words.
#include "ocr/page_text.h"

#include <gtest/gtest.h>

namespace kfx::ocr {
namespace {

PageText samplePage()
{
    PageText page;
    page.width = 1728;
    page.height = 2156;
    page.orientation = 90;
    page.orientationConfidence = 12.5f;
    // Words 0 and 1 share one line and words 2 and 3 the next; word 2 carries a baseline of -1 and
    // a line-start flag without the paragraph-start flag, both checked after reading back.
    page.words = {{10, 20, 60, 40, 36, 96, true, true, true, "Invoice"},
                  {70, 20, 120, 40, 36, 91, false, false, false, "No."},
                  {10, 60, 90, 80, -1, 88, false, false, true, "Total:"},
                  {100, 60, 150, 80, 76, 90, false, false, false, "\xE2\x82\xAC" "12"}};
    // The literal is split after the escape because a \x escape takes every following hex digit,
    // so "\xAC12" would be one character; the two trailing newlines must come back unchanged.
    page.text = "Invoice No.\nTotal: \xE2\x82\xAC" "12\n\n";
    page.note = "line one\nline two";
    return page;
}

TEST(PageText, ReadsBackWhatItWrites)
{
    const PageText page = samplePage();
    // The two blocks, the second from an empty page, are read one after another from the same
    // position, so each parse must stop exactly at its own block's end.
    const std::string block = formatPageText(page) + formatPageText(PageText{});
    std::size_t pos = 0;
    const std::optional<PageText> first = parsePageText(block, pos);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width, 1728u);
    EXPECT_EQ(first->orientation, 90);
    ASSERT_EQ(first->words.size(), 4u);
    EXPECT_EQ(first->words[3].text, "\xE2\x82\xAC" "12");
    EXPECT_EQ(first->words[0].baseline, 36);
    EXPECT_EQ(first->words[2].baseline, -1);
    EXPECT_TRUE(first->words[2].lineStart);
    EXPECT_FALSE(first->words[2].paragraphStart);
    EXPECT_EQ(first->text, page.text);
    EXPECT_EQ(first->note, "line one line two"); // kept to its line
    const std::optional<PageText> second = parsePageText(block, pos);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->words.empty());
    // The position equal to the size shows that both blocks were consumed exactly.
    EXPECT_EQ(pos, block.size());
}

TEST(PageText, RefusesBlocksCutShortOrMalformed)
{
    const std::string whole = formatPageText(samplePage());
    // Every cut before the end is an incomplete block, never a page.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        std::size_t pos = 0;
        EXPECT_FALSE(parsePageText(std::string_view(whole).substr(0, cut), pos)) << "cut at " << cut;
        // A refused block leaves the position where it was, so a caller can retry once more input
        // arrives.
        EXPECT_EQ(pos, 0u);
    }
    // Each block spoils one thing: a non-number, a count with nothing behind it, a text length
    // past the block, and a wrong last line.
    for (const char* bad : {"page x 1 0 0 0\ntext 0\n\nend\n", "page 1 1 0 0 5\ntext 0\n\nend\n",
                            "page 1 1 0 0 0\ntext 99\n\nend\n", "page 1 1 0 0 0\ntext 0\n\nnot end\n"}) {
        std::size_t pos = 0;
        EXPECT_FALSE(parsePageText(bad, pos)) << bad;
    }
}

TEST(PageText, LanguageListsAndTheirPackages)
{
    struct Case {
        const char* list;
        bool valid;
    } cases[] = {{"eng", true},      {"eng+deu", true},  {"chi_sim", true}, {"", false},
                 {"eng+", false},    {"+eng", false},    {"eng++deu", false}, {"../eng", false},
                 {"eng deu", false}, {"/tmp/x", false},  {"eng;rm", false}};
    // Only plus-joined names of letters and underscores pass, so empty parts, paths, spaces and
    // punctuation are refused.
    for (const Case& c : cases)
        EXPECT_EQ(validLanguages(c.list), c.valid) << c.list;
    EXPECT_EQ(languagePackage("deu"), "tesseract-ocr-deu");
    EXPECT_EQ(languagePackage("chi_sim"), "tesseract-ocr-chi-sim");
}

TEST(PageText, FindsWordsAndPhrasesWhateverTheirCase)
{
    const PageText page = samplePage();
    struct Case {
        const char* query;
        std::vector<std::pair<std::size_t, std::size_t>> matches;
    } cases[] = {
        {"invoice", {{0, 0}}},
        {"TOTAL", {{2, 2}}},
        {"no. total", {{1, 2}}},          // across a line's end
        {"  no.\t  total  ", {{1, 2}}},   // white space as one space
        {"o", {{0, 0}, {1, 1}, {2, 2}}},  // within words, each once
        {"invoice total", {}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::size_t, std::size_t>> got;
        // "o" matches words 0, 1 and 2 once each and not word 3; "invoice total" finds nothing
        // because "No." lies between those two words.
        for (const Match& m : findInPage(page, c.query))
            got.emplace_back(m.firstWord, m.lastWord);
        EXPECT_EQ(got, c.matches) << "'" << c.query << "'";
    }
}

} // namespace
} // namespace kfx::ocr
