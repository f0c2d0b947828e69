// What is wrong with a fax, told the same way by the command and the window:
// each kind of damage named, the damaged pages of a fax found before a
// whole-fax job, and the whole part of a damaged fax copied out.
#include "errors/exceptions.h"
#include "export/fax_damage.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace kfx::test;
using kfx::exporting::copyFirstPages;
using kfx::exporting::faxProblem;
using kfx::exporting::findDamage;

// One pixel on every third row, at column y % 1728, keeps every page non-blank.
kfx::RasterPage markedPage(unsigned height)
{
    kfx::RasterPage p(1728, height, true);
    for (unsigned y = 0; y < height; y += 3)
        p.setPixel(y % 1728, y);
    return p;
}

TEST(FaxDamage, EachKindOfDamageIsNamed)
{
    TempDir dir;
    const Bytes good = kfx::buildApfFile({markedPage(20)});
    // The chunked form of one white line between two EOLs. Stored as a pfChunked page, its data
    // ends early.
    const Bytes runsOff = chunked(StreamBuilder().eol().white(1728).eol().take(), 9);
    struct Case {
        const char* name;
        std::string file;
        int code;
        unsigned page;
        std::string want;
    };
    // Page 0 means the file failed before it was opened, so the plain error text is used. A
    // missing file at a later page means it was removed while open. A good file with out of memory
    // also falls back to the plain text.
    const std::vector<Case> cases = {
        {"missing before opening", dir.path("none.apf"), ecFileNotFound, 0, ErrorMsg(ecFileNotFound)},
        {"missing while open", dir.path("none.apf"), ecFileNotFound, 2, "the file was removed"},
        {"empty", dir.write("empty.apf", {}), ecFaxBadFormat, 1, "not an APF fax file (the file is empty)"},
        {"another kind of file", dir.write("text.apf", Bytes(90, 'x')), ecFaxBadFormat, 1,
         "not an APF fax file (no APF signature)"},
        {"no pages", dir.write("nopages.apf", apfFile({})), ecFaxBadFormat, 1, "the fax has no pages"},
        {"cut short before page 1", dir.write("header.apf", apfFile({}, 3)), ecFaxBadFormat, 1,
         "the fax is cut short at page 1"},
        {"cut short before page 3", dir.write("two.apf", apfFile({{0, runsOff}, {0, runsOff}}, 3)), ecFaxBadFormat,
         3, "the fax is cut short at page 3"},
        {"data ends early", dir.write("runs.apf", apfFile({{pfChunked, runsOff}})), ecDeviceRead, 1,
         "page 1 is damaged (its data ends early)"},
        {"out of memory", dir.write("good.apf", good), ecOutOfMemory, 1, ErrorMsg(ecOutOfMemory)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(faxProblem(c.file, c.code, c.page), c.want);
    }
}

// The pages of a fax that do not decode, found before a job: a fax cut in
// its second page loses the third with it.
TEST(FaxDamage, DamagedPagesAreFoundInOneWalk)
{
    TempDir dir;
    const Bytes whole = kfx::buildApfFile({markedPage(300), markedPage(300), markedPage(300)});
    TFaxHeaderRec header{};
    std::memcpy(&header, whole.data(), sizeof header);
    TPageHeaderRec first{};
    std::memcpy(&first, whole.data() + header.FirstPageOffset, sizeof first);
    // Page 2 starts after page 1's header and data. The cut copy keeps page 2's header and 40 of
    // its data bytes, and drops page 3 entirely.
    const std::size_t page2 = header.FirstPageOffset + sizeof first + static_cast<std::size_t>(first.DataLength);
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(page2 + sizeof first + 40));

    const Bytes line = StreamBuilder().eol().white(1728).take();
    Bytes broken = apfFile({{0, line}, {0, line}, {0, line}});
    const std::int32_t back = -5; // page 2's length turns the chain back
    // Writes -5 into page 2's header, 4 bytes in.
    std::memcpy(broken.data() + sizeof header + sizeof first + line.size(), &back, sizeof back);

    struct Case {
        const char* name;
        std::string file;
        unsigned first, last;
        std::vector<unsigned> damaged;
        unsigned lostFrom, wholeUpTo;
    };
    // A last page of 0 runs to the fax's end. lostFrom is the first page that is missing
    // altogether, or 0 if none is. wholeUpTo is the last page up to which every page decodes.
    const std::vector<Case> cases = {
        {"whole", dir.write("whole.apf", whole), 1, 0, {}, 0, 3},
        {"cut in page 2", dir.write("cut.apf", cut), 1, 0, {2, 3}, 3, 1},
        {"cut, from page 2 only", dir.path("cut.apf"), 2, 2, {2}, 0, 1},
        {"a chain broken at page 2", dir.write("broken.apf", broken), 1, 0, {2}, 2, 1},
        {"a range past the end", dir.path("whole.apf"), 2, 5, {4}, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = findDamage(c.file, c.first, c.last);
        std::vector<unsigned> pages;
        for (const auto& d : found.pages) {
            pages.push_back(d.page);
            EXPECT_FALSE(d.problem.empty());
        }
        EXPECT_EQ(pages, c.damaged);
        EXPECT_EQ(found.lostFrom, c.lostFrom);
        EXPECT_EQ(found.wholeUpTo, c.wholeUpTo);
    }
    const auto cutFound = findDamage(dir.path("cut.apf"));
    ASSERT_EQ(cutFound.pages.size(), 2u);
    EXPECT_EQ(cutFound.pages[0].problem, "page 2 is damaged (its data ends early)");
    EXPECT_EQ(cutFound.pages[1].problem, "the fax is cut short at page 3");
    // Two pages are named with "and".
    EXPECT_EQ(kfx::exporting::pagesNamed(cutFound.pages), "pages 2 and 3");
}

TEST(FaxDamage, TheWholePartIsCopiedAsAFaxOfItsOwn)
{
    TempDir dir;
    const Bytes whole = kfx::buildApfFile({markedPage(300), markedPage(200), markedPage(100)});
    // Dropping the last 30 bytes damages page 3, while pages 1 and 2 stay whole.
    const std::string in = dir.write("in.apf", Bytes(whole.begin(), whole.end() - 30));
    const std::string out = dir.path("part.apf");
    ASSERT_EQ(copyFirstPages(in, 2, out), 0);
    // The copy holds only the whole pages, so no damage is found in it.
    EXPECT_FALSE(findDamage(out).any());
    TFaxHeaderRec header{};
    ASSERT_EQ(upGetFaxHeader(nullptr, out.c_str(), header), 0);
    EXPECT_EQ(header.PageCount, 2);
    TPageHeaderRec original{}, copied{};
    for (unsigned page = 1; page <= 2; ++page) {
        ASSERT_EQ(upGetPageHeader(nullptr, in.c_str(), page, original), 0);
        ASSERT_EQ(upGetPageHeader(nullptr, out.c_str(), page, copied), 0);
        EXPECT_EQ(copied.DataLength, original.DataLength);
    }
    // Never over its own input, and never more pages than the fax has.
    EXPECT_NE(copyFirstPages(in, 2, in), 0);
    EXPECT_EQ(copyFirstPages(in, 4, out), ecBadArgument);
}

} // namespace
