// Recognition end to end: faxes of known text, rendered by Ghostscript and
// packed by the command, made searchable, read as text, and turned upright;
// what poppler reads from the PDFs is checked against where Ghostscript put
// each word.
#include "rendered_fax.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <sstream>

namespace kfx::test {
namespace {

// The path of the command under test comes from the build.
const std::string kBin = KESTRIXFAX_BIN;

// The numbers are line heights in points from the page's foot. `next` ends a page, so the last two
// give a blank third page, on which the tests rely for three form feeds and a note that no text
// was found on page 3.
const char* const kPages = R"(
700 [(Quarterly) (invoice) (for) (the) (harbour) (office)] line
670 [(Payment) (reached) (us) (on) (Tuesday) (morning)] line
640 [(Please) (keep) (this) (receipt) (with) (your) (records)] line
next
700 [(Second) (page) (carries) (the) (word) (kestrel)] line
670 [(and) (nothing) (more) (than) (that)] line
next
next
)";

// The paragraph of a page turned by `a` degrees counter-clockwise.
std::string turnedPage(int a)
{
    // The rotation is made about (305, 396), which lies inside the paragraph drawn between heights
    // 374 and 440, so the text turns in place; PostScript turns positive angles counter-clockwise.
    return "gsave 305 396 translate " + std::to_string(a) + " rotate -305 -396 translate\n"
           "440 [(Orientation) (is) (found) (from) (the) (shapes) (of) (the) (letters)] line\n"
           "418 [(on) (each) (page,) (so) (that) (pages) (received) (turned)] line\n"
           "396 [(around) (are) (shown) (upright) (without) (any) (help.)] line\n"
           "374 [(Every) (page) (here) (holds) (the) (same) (few) (lines.)] line\n"
           "grestore next\n";
}

// Holds the faxes that every test shares; `why` gives the reason for skipping when `ready` is
// false.
struct Fixture {
    TempDir dir;
    std::vector<Drawn> drawn;
    std::string fine, normal, turned;
    bool ready = false;
    std::string why;

    bool make(const std::string& name, const std::string& ps, const std::string& resolution, bool normalPages,
              std::vector<Drawn>* boxes)
    {
        // renderFax returns an empty string on success, and otherwise the message that the skip
        // shows.
        why = renderFax(dir, kBin, name, ps, resolution, normalPages, boxes);
        return why.empty();
    }

    Fixture()
    {
        if (!haveTool("gs") || !haveTool("pdftotext") || !haveTool("pdfinfo")) {
            why = "needs gs, pdftotext and pdfinfo";
            return;
        }
        std::string rotations;
        for (const int a : {0, 90, 180, 270})
            rotations += turnedPage(a);
        // The && chain stops at the first failure and keeps its message. Only the fine fax records
        // its boxes; the normal fax is checked against the same boxes, because words are compared
        // in points from the page's foot whatever the resolution.
        ready = make("fine", kPages, "204x196", false, &drawn) && make("normal", kPages, "204x98", true, nullptr) &&
                make("turned", rotations, "204x196", false, nullptr);
        // The paths are set even when rendering failed; NEED_FIXTURE makes each test skip before
        // using them.
        fine = dir.path("fine.apf");
        normal = dir.path("normal.apf");
        turned = dir.path("turned.apf");
    }
};

Fixture& fixture()
{
    // A function-local static, built on the first call, so the costly rendering happens once per
    // run and only when a test needs it.
    static Fixture f;
    return f;
}

// The do-while(0) makes the macro a single statement, so it is safe after an unbraced if.
#define NEED_FIXTURE()                                   \
    do {                                                 \
        if (!fixture().ready)                            \
            GTEST_SKIP() << fixture().why;               \
    } while (0)

// The words poppler reads from a PDF, per page, boxes turned into points
// from the page's foot.
// The value of attribute `name` in a line of pdftotext's XHTML.
double attribute(const std::string& line, const std::string& name)
{
    // The leading space and the `="` stop a name from matching the tail of another attribute name.
    // A missing attribute gives 0, and stod stops at the closing quote.
    std::string key = " ";
    key.append(name).append("=\"");
    const std::size_t at = line.find(key);
    return at == std::string::npos ? 0.0 : std::stod(line.substr(at + key.size()));
}

std::map<unsigned, std::vector<Drawn>> pdfWords(const std::string& pdf)
{
    // The "-" sends the XHTML to standard output: one <page> line with its height, then one <word>
    // line per word, with coordinates measured from the top.
    const CommandResult r = runCommand("pdftotext -bbox " + pdf + " -");
    std::map<unsigned, std::vector<Drawn>> words;
    unsigned n = 0;
    double height = 0;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("<page ") != std::string::npos) {
            // Pages are numbered from 1 in the order they appear.
            ++n;
            height = attribute(line, "height");
        } else if (const std::size_t open = line.find("<word "); open != std::string::npos) {
            const std::size_t from = line.find('>', open) + 1;
            const std::string text = line.substr(from, line.find("</word>") - from);
            // The y values are flipped to the foot: on a page 792 high, a word with yMin 90 and
            // yMax 100 gets y0 692 and y1 702.
            words[n].push_back({n, text, attribute(line, "xMin"), height - attribute(line, "yMax"),
                                attribute(line, "xMax"), height - attribute(line, "yMin")});
        }
    }
    return words;
}

// The image streams of a PDF, in order.
std::vector<std::string> imageStreams(const std::string& pdf)
{
    const Bytes bytes = readFile(pdf);
    const std::string s(bytes.begin(), bytes.end());
    std::vector<std::string> images;
    // For each image object, the first /Length and the first "stream\n" after it are found, and
    // that many bytes are taken after the seven characters of "stream\n".
    for (std::size_t at = s.find("/Subtype /Image"); at != std::string::npos; at = s.find("/Subtype /Image", at + 1)) {
        const std::size_t length = s.find("/Length ", at);
        const std::size_t start = s.find("stream\n", at);
        if (length == std::string::npos || start == std::string::npos)
            break;
        // The 8 skips "/Length ", and stoul stops at the first non-digit.
        const std::size_t n = std::stoul(s.substr(length + 8));
        images.push_back(s.substr(start + 7, n));
    }
    return images;
}

// Whether every drawn word of `page` is read from the PDF with its box's
// centre within `tolerance` points of the ink's; says which are not.
std::string misplacedWords(const std::vector<Drawn>& drawn, const std::map<unsigned, std::vector<Drawn>>& read,
                           unsigned page, double tolerance)
{
    std::string missing;
    for (const Drawn& d : drawn) {
        if (d.page != page)
            continue;
        bool found = false;
        const auto it = read.find(page);
        // A page from which nothing was read is searched as an empty list, so all of its drawn
        // words are reported.
        for (const Drawn& w : it != read.end() ? it->second : std::vector<Drawn>{}) {
            const double dx = (w.x0 + w.x1) / 2 - (d.x0 + d.x1) / 2;
            const double dy = (w.y0 + w.y1) / 2 - (d.y0 + d.y1) / 2;
            // The text must match and both centres must agree: a drawn centre at (100, 700) and a
            // read one at (102, 698.5) pass with a tolerance of 3.
            found = found || (w.text == d.text && std::abs(dx) <= tolerance && std::abs(dy) <= tolerance);
        }
        if (!found)
            missing += " " + d.text;
    }
    return missing;
}

TEST(Recognition, SearchablePdfHasTheWordsWhereTheImageHasThemAndTheSameImages)
{
    NEED_FIXTURE();
    Fixture& f = fixture();
    const std::string plain = f.dir.path("plain.pdf"), searchable = f.dir.path("searchable.pdf");
    // A conversion without recognition gives the reference images.
    ASSERT_EQ(runCommand(kBin + " convert -q " + f.fine + " " + plain).status, 0);
    const CommandResult r = runCommand(kBin + " convert -q --ocr " + f.fine + " " + searchable);
    ASSERT_EQ(r.status, 0) << r.out;
    const auto read = pdfWords(searchable);
    for (unsigned page : {1u, 2u})
        EXPECT_EQ(misplacedWords(f.drawn, read, page, 3.0), "") << "page " << page;
    EXPECT_EQ(read.count(3), 0u) << "the blank page has no words";
    // Byte-equal image streams show that recognition only adds text and leaves each page's picture
    // as it was.
    EXPECT_EQ(imageStreams(searchable), imageStreams(plain));
    EXPECT_EQ(imageStreams(plain).size(), 3u);
    // Copied text is Unicode text, not codes.
    const CommandResult text = runCommand("pdftotext -f 1 -l 1 " + searchable + " -");
    // Reading the page back gives the words in order, as readable text.
    EXPECT_NE(text.out.find("Quarterly invoice for the harbour office"), std::string::npos) << text.out;
}

TEST(Recognition, NormalPagesAreRecognisedAtTheirTrueProportions)
{
    NEED_FIXTURE();
    Fixture& f = fixture();
    const std::string pdf = f.dir.path("normal.pdf");
    // These pages have half the vertical resolution; the boxes still have to land on the fine
    // fax's ink, so the page's proportions must be restored.
    const CommandResult r = runCommand(kBin + " convert -q --ocr " + f.normal + " " + pdf);
    ASSERT_EQ(r.status, 0) << r.out;
    const auto read = pdfWords(pdf);
    for (unsigned page : {1u, 2u})
        EXPECT_EQ(misplacedWords(f.drawn, read, page, 3.0), "") << "page " << page;
}

TEST(Recognition, TextCommandPrintsPagesEndedByFormFeeds)
{
    NEED_FIXTURE();
    Fixture& f = fixture();
    const CommandResult all = runCommand(kBin + " text " + f.fine);
    ASSERT_EQ(all.status, 0) << all.out;
    // One form feed ends each page, the blank third page included.
    EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\f'), 3);
    EXPECT_EQ(all.out.rfind("Quarterly invoice for the harbour office\n", 0), 0u) << all.out;
    const std::size_t pageTwo = all.out.find('\f') + 1;
    EXPECT_EQ(all.out.substr(pageTwo, 36), "Second page carries the word kestrel") << all.out;
    // The third page holds no text, so its feed directly follows the second page's.
    EXPECT_EQ(all.out.substr(all.out.size() - 2), "\f\f") << "the blank page is empty";
    const CommandResult one = runCommand(kBin + " text --page 2 " + f.fine);
    ASSERT_EQ(one.status, 0) << one.out;
    EXPECT_EQ(one.out.rfind("Second page carries the word kestrel\n", 0), 0u) << one.out;
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\f'), 1);
    const CommandResult past = runCommand(kBin + " text --page 4 " + f.fine);
    // A page past the end fails with status 1 and a message that names the page count.
    EXPECT_EQ(past.status, 1);
    EXPECT_NE(past.out.find("page 4 requested, the fax has 3 pages"), std::string::npos) << past.out;
}

TEST(Recognition, BatchReportCountsWordsAndNamesPagesWithout)
{
    NEED_FIXTURE();
    Fixture& f = fixture();
    const std::string report = f.dir.path("report.jsonl");
    const CommandResult r = runCommand(kBin + " convert -q --ocr -f pdf -o " + f.dir.path("out") + " --report " +
                                       report + " " + f.fine);
    ASSERT_EQ(r.status, 0) << r.out;
    const Bytes bytes = readFile(report);
    // With one fax, the report is a single JSON line and parses whole.
    const nlohmann::json line = nlohmann::json::parse(std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(line["status"], "converted");
    EXPECT_EQ(line["pages_recognised"], 2);
    // The pages hold 19 and 11 words, 30 in all, so at least 25 leaves room for a few misread
    // words.
    EXPECT_GE(line["words"].get<int>(), 25);
    // The blank page is left out of the recognised count and named in the notes.
    EXPECT_EQ(line["recognition_notes"], nlohmann::json::array({"page 3: no text found"}));
}

TEST(Recognition, PagesTurnedAroundAreFoundAndShownUpright)
{
    NEED_FIXTURE();
    Fixture& f = fixture();
    const CommandResult info = runCommand(kBin + " info --json --orientation " + f.turned);
    ASSERT_EQ(info.status, 0) << info.out;
    const nlohmann::json fax = nlohmann::json::parse(info.out);
    std::vector<int> found;
    for (const auto& page : fax["page"])
        found.push_back(page["orientation"].is_null() ? -1 : page["orientation"].get<int>());
    // Drawn turned 0, 90, 180 and 270 degrees counter-clockwise.
    EXPECT_EQ(found, (std::vector<int>{0, 270, 180, 90}));
    const std::string pdf = f.dir.path("upright.pdf");
    const CommandResult r = runCommand(kBin + " convert -q --auto-rotate --ocr " + f.turned + " " + pdf);
    ASSERT_EQ(r.status, 0) << r.out;
    const CommandResult pages = runCommand("pdfinfo -f 1 -l 4 " + pdf);
    // Each page's rotation undoes the orientation found: 270 found gives 90, and 90 gives 270.
    for (const char* rot : {"Page    1 rot:   0", "Page    2 rot:   90", "Page    3 rot:   180", "Page    4 rot:   270"})
        EXPECT_NE(pages.out.find(rot), std::string::npos) << rot << " in " << pages.out;
    // So does the text command, each page upright.
    const CommandResult read = runCommand(kBin + " text --auto-rotate " + f.turned);
    ASSERT_EQ(read.status, 0) << read.out;
    std::size_t sentences = 0;
    const std::string sentence = "Orientation is found from the shapes of the letters";
    // Counts occurrences that do not overlap; one per page means that every page read upright.
    for (std::size_t at = 0; (at = read.out.find(sentence, at)) != std::string::npos; at += sentence.size())
        ++sentences;
    EXPECT_EQ(sentences, 4u) << read.out;
    // Each page, shown upright, reads as the text drawn.
    for (int page = 1; page <= 4; ++page) {
        const CommandResult text = runCommand("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                              " " + pdf + " -");
        EXPECT_NE(text.out.find("Orientation is found from the shapes of the letters"), std::string::npos)
            << "page " << page << ": " << text.out;
    }
}

// The image formats turn the pages' pixels: a PNG a page and a multi-page
// TIFF, read by Tesseract's own command from the files (through
// Leptonica's readers), hold the pages upright. Reading a page that is on
// its side or upside down gives nothing like the text.
TEST(Recognition, AutoRotateTurnsThePixelsOfImageOutputs)
{
    NEED_FIXTURE();
    if (!haveTool("tesseract"))
        GTEST_SKIP() << "needs Tesseract's command";
    Fixture& f = fixture();
    const std::string report = f.dir.path("turned.jsonl");
    const CommandResult r = runCommand(kBin + " convert -q --auto-rotate -f png -o " + f.dir.path("png") +
                                       " --report " + report + " " + f.turned);
    ASSERT_EQ(r.status, 0) << r.out;
    const Bytes bytes = readFile(report);
    // Pages 2 to 4 needed a turn; page 1 was already upright.
    EXPECT_EQ(nlohmann::json::parse(std::string(bytes.begin(), bytes.end()))["pages_turned"], 3);
    const std::string sentence = "Orientation is found from the shapes of the letters";
    for (int page = 1; page <= 4; ++page) {
        const std::string png = f.dir.path("png/turned-" + std::to_string(page) + ".png");
        // OMP_THREAD_LIMIT=1 keeps Tesseract to one OpenMP thread, and discarding standard error
        // keeps its diagnostics out of the text searched.
        const CommandResult text = runCommand("OMP_THREAD_LIMIT=1 tesseract " + png + " - 2>/dev/null");
        EXPECT_NE(text.out.find(sentence), std::string::npos) << png << ": " << text.out;
    }
    const std::string tif = f.dir.path("upright.tif");
    ASSERT_EQ(runCommand(kBin + " convert -q --auto-rotate " + f.turned + " " + tif).status, 0);
    const CommandResult text = runCommand("OMP_THREAD_LIMIT=1 tesseract " + tif + " - 2>/dev/null");
    std::size_t found = 0;
    for (std::size_t at = 0; (at = text.out.find(sentence, at)) != std::string::npos; at += sentence.size())
        ++found;
    EXPECT_EQ(found, 4u) << text.out;
    // One page asked for is turned as found, alone.
    const std::string one = f.dir.path("page3.png");
    // Page 3 was drawn upside down, so the single page written must still be turned 180 degrees.
    ASSERT_EQ(runCommand(kBin + " convert -q --auto-rotate --page 3 " + f.turned + " " + one).status, 0);
    const CommandResult page3 = runCommand("OMP_THREAD_LIMIT=1 tesseract " + one + " - 2>/dev/null");
    EXPECT_NE(page3.out.find(sentence), std::string::npos) << page3.out;
}

TEST(Recognition, WhatIsMissingIsSaidInOneLine)
{
    NEED_FIXTURE();
    Fixture& f = fixture();
    struct Case {
        std::string args;
        int status;
        std::string says;
    } cases[] = {
        {"convert --ocr --language zzz " + f.fine + " " + f.dir.path("x.pdf"), 2,
         "the text recognition data of language 'zzz' is not installed: install the package tesseract-ocr-zzz"},
        {"text --language eng+zzz_old " + f.fine, 2, "install the package tesseract-ocr-zzz-old"},
        {"text --language ../../etc " + f.fine, 2, "bad language list '../../etc'"},
        {"convert --ocr " + f.fine + " " + f.dir.path("x.tif"), 2, "--ocr goes with PDF outputs"},
        {"convert --auto-rotate --stacked " + f.fine + " " + f.dir.path("x.tif"), 2,
         "--auto-rotate does not go with --stacked"},
    };
    // The usage errors exit with status 2, and each message names what to install or which options
    // clash.
    for (const Case& c : cases) {
        const CommandResult r = runCommand(kBin + " " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
    }
    // The refused OCR conversion leaves no output file behind.
    EXPECT_FALSE(std::filesystem::exists(f.dir.path("x.pdf")));
    // The command alone, without the recogniser beside it.
    const std::string alone = f.dir.path("alone");
    // A copy of the command in a fresh bin directory has nothing installed beside it, so
    // recognition cannot be found.
    std::filesystem::create_directories(alone + "/bin");
    std::filesystem::copy_file(kBin, alone + "/bin/kestrixfax");
    const CommandResult r = runCommand(alone + "/bin/kestrixfax text " + f.fine);
    // Unlike the usage errors, a missing recogniser exits with status 1 and prints exactly one
    // line.
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out, "kestrixfax: text recognition is not installed: install the package kestrixfax-ocr\n");
}

} // namespace
} // namespace kfx::test
