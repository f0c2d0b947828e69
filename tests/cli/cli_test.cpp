#include "cli/options.h"
#include "cli/pbm.h"
#include "cli_support.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace kfx::test;

TEST(Options, Values)
{
    using namespace kfx::cli;
    EXPECT_EQ(parseFormat("TIFF"), Format::Tiff);
    EXPECT_EQ(formatOfName("/a.b/out.Dcx"), Format::Dcx);
    EXPECT_EQ(formatOfName("/a.bmp/out"), std::nullopt);
    EXPECT_EQ(parseAutoScale("half-width"), asHalfWidth);
    unsigned from = 0, to = 0;
    EXPECT_TRUE(parseWhitespace("10:2", from, to));
    EXPECT_EQ(from * 100 + to, 1002u);
    EXPECT_FALSE(parseWhitespace("10", from, to));
    const auto s = parseScale("1/2x3/4");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->horizMult * 1000 + s->horizDiv * 100 + s->vertMult * 10 + s->vertDiv, 1234u);
    EXPECT_EQ(parseScale("1/2")->vertDiv, 2u);
    EXPECT_FALSE(parseScale("1/0"));
    EXPECT_FALSE(parseScale("2"));
    EXPECT_FALSE(parsePositive("0"));
    EXPECT_FALSE(parsePositive("-3"));
}

TEST(Pbm, RawAndPlainImages)
{
    using kfx::cli::parsePbm;
    std::vector<kfx::RasterPage> images;
    std::string error;
    // Two images in one file: a raw 10 x 2 and a plain 3 x 1 with a comment.
    const std::string data = std::string("P4\n# raw\n10 2\n") + "\xFF\xC0\x80\x3F" + "P1 3 1\n1 0 1\n";
    ASSERT_TRUE(parsePbm(data, images, error)) << error;
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].width, 10u);
    EXPECT_EQ(images[0].row(0)[1], 0xC0);
    EXPECT_EQ(images[0].row(1)[1], 0x00); // bits past the width are dropped
    EXPECT_TRUE(images[1].pixel(0, 0));
    EXPECT_FALSE(images[1].pixel(1, 0));
    EXPECT_TRUE(images[1].pixel(2, 0));

    for (const std::string& bad : {std::string("P4 10 2\n\xFF"), std::string("P2 1 1 1"),
                                  std::string("P1 0 1"), std::string(""), std::string("P1 2 1 1")}) {
        std::vector<kfx::RasterPage> none;
        EXPECT_FALSE(parsePbm(bad, none, error)) << bad;
    }
}

TEST(Command, InfoOfTheSample)
{
    const Result json = run(std::string("info --json ") + SAMPLE_FAX);
    ASSERT_EQ(json.status, 0) << json.out;
    const nlohmann::json info = nlohmann::json::parse(json.out);
    EXPECT_EQ(info["file"], SAMPLE_FAX);
    EXPECT_EQ(info["pages"], 2);
    EXPECT_EQ(info["station_id"], "KESTRIXFAX SAMPLE");
    EXPECT_EQ(info["date"].get<std::string>().size(), 19u) << info["date"];
    ASSERT_EQ(info["page"].size(), 2u);
    EXPECT_EQ(info["page"][1], nlohmann::json::parse(R"({"page": 2, "high": true, "wide": false, "chunked": true,
        "bytes": 45496, "lines": 2200, "dropped_lines": 0, "bad_codes": 0, "end_of_page": true, "empty": false,
        "damage": null})"));
    const Result text = run(std::string("info ") + SAMPLE_FAX);
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("2 pages, dated "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("from station 'KESTRIXFAX SAMPLE'"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("page 2: fine, 1728 pixels, chunked"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("dropped"), std::string::npos) << text.out;
}

// Damage shows per page: lines dropped, bad codes, a missing end-of-page
// sequence, an empty page; the file name is escaped in JSON.
TEST(Command, InfoFindsDamage)
{
    TempDir dir;
    // A whole line, a short one, a bad code, and no end-of-page sequence;
    // then a page of the sequence alone.
    const Bytes damaged = StreamBuilder().eol().line(1728).eol().line(1000).eol().bits("000000001").eol().take();
    const Bytes rtc = StreamBuilder().eol().eol().eol().eol().eol().eol().take();
    const std::string fax = dir.write("a \"b\"\\c.apf", apfFile({{pfHighResolution, damaged}, {pfHighResolution, rtc}}));
    const Result text = run("info '" + fax + "'");
    ASSERT_EQ(text.status, 0) << text.out;
    EXPECT_NE(text.out.find("page 1: fine, 1728 pixels, plain, " + std::to_string(damaged.size()) +
                            " bytes, 1 lines, 1 lines dropped"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("bad codes, no end-of-page sequence\npage 2"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("page 2: fine, 1728 pixels, plain, " + std::to_string(rtc.size()) + " bytes, 0 lines (empty)\n"),
              std::string::npos)
        << text.out;
    const Result json = run("info --json '" + fax + "'");
    ASSERT_EQ(json.status, 0) << json.out;
    const nlohmann::json info = nlohmann::json::parse(json.out);
    EXPECT_EQ(info["file"], fax);
    EXPECT_TRUE(info["date"].is_null());
    EXPECT_TRUE(info["station_id"].is_null());
    EXPECT_EQ(info["page"][0]["lines"], 1);
    EXPECT_EQ(info["page"][0]["dropped_lines"], 1);
    EXPECT_GT(info["page"][0]["bad_codes"], 0);
    EXPECT_EQ(info["page"][0]["end_of_page"], false);
    EXPECT_EQ(info["page"][1]["lines"], 0);
    EXPECT_EQ(info["page"][1]["empty"], true);
    EXPECT_EQ(info["page"][1]["end_of_page"], true);
}

// A fax cut in its second page: the first page is reported, the second as
// damaged, the third as not in the file; the fax counts as a failure, said
// once in the words the viewer uses too.
TEST(Command, InfoReportsTheReadablePagesOfACutFax)
{
    TempDir dir;
    const Bytes page = StreamBuilder().eol().line(1728).eol().line(1728).eol().line(1728).take();
    Bytes file = apfFile({{0, page}, {0, page}, {0, page}});
    file.resize(sizeof(TFaxHeaderRec) + 2 * sizeof(TPageHeaderRec) + page.size() + page.size() / 2);
    const std::string fax = dir.write("cut.apf", file);
    const Result text = run("info " + fax);
    EXPECT_EQ(text.status, 1) << text.out;
    EXPECT_NE(text.out.find("page 1: normal, 1728 pixels, plain, " + std::to_string(page.size()) + " bytes, 2 lines"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find(", damaged (its data ends early)\npage 3: not in the file (the fax is cut short here)\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("kestrixfax: " + fax + ": page 2 is damaged (its data ends early)\n"), std::string::npos)
        << text.out;
    const Result json = run("info --json " + fax + " 2>/dev/null");
    EXPECT_EQ(json.status, 1);
    const nlohmann::json info = nlohmann::json::parse(json.out);
    EXPECT_EQ(info["page"].size(), 2u);
    EXPECT_TRUE(info["page"][0]["damage"].is_null());
    EXPECT_EQ(info["page"][1]["damage"], "its data ends early");
    EXPECT_EQ(info["error"], "page 2 is damaged (its data ends early)");
}

// A station identifier and a file name are anyone's bytes: the text report
// shows its control bytes, backslashes and bytes that are not UTF-8 as
// escapes, goes on past a NUL to every page, and passes UTF-8 as it is.
TEST(Info, TextEscapesWhatIsNotPrintable)
{
    TempDir dir;
    kfx::ApfOptions options;
    options.stationId = std::string("A\0B\x1b[2J\a\nC\\D\x7f\xff\xc2\x9b\xc3\xa9", 18);
    const kfx::RasterPage page(1728, 4);
    const std::string fax = dir.write("n\x1bl.apf", kfx::buildApfFile({page, page}, options));
    const Result r = run("info '" + fax + "'");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              dir.path("n\\x1bl.apf") + ": 2 pages, from station " +
                  "'A\\x00B\\x1b[2J\\x07\\nC\\\\D\\x7f\\xff\\xc2\\x9b\xc3\xa9'")
        << r.out;
    EXPECT_NE(r.out.find("\npage 2: "), std::string::npos) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
    EXPECT_TRUE(std::none_of(r.out.begin(), r.out.end(), [](char c) { return c != '\n' && (c & 0xE0) == 0; }))
        << r.out;
}

TEST(Command, ConvertsTheSample)
{
    TempDir dir;
    // The two pages: one multi-page TIFF, one DCX, a file a page of BMP and
    // PCX.
    for (const char* name : {"out.tif", "out.BMP", "out.pcx", "out.dcx"}) {
        const Result r = run(std::string("convert --quiet ") + SAMPLE_FAX + " " + dir.path(name));
        EXPECT_EQ(r.status, 0) << name << ": " << r.out;
    }
    for (const std::string& extra : {std::string(" ") + dir.path("out.pdf"),
                                    std::string(" --multipage ") + dir.path("fax.tif"),
                                    std::string(" --format faxtiff ") + dir.path("fax2")}) {
        const Result r = run(std::string("convert --quiet ") + SAMPLE_FAX + extra);
        EXPECT_EQ(r.status, 0) << extra << ": " << r.out;
    }
    EXPECT_TRUE(std::filesystem::exists(dir.path("out.pdf")));
    // A name without an extension is the name given: nothing is added.
    EXPECT_EQ(readFile(dir.path("fax2")), readFile(dir.path("fax.tif")));
    const Result page = run(std::string("convert -p 2 -f bmp --scale 1/2 ") + SAMPLE_FAX + " " + dir.path("p2"));
    EXPECT_EQ(page.status, 0) << page.out;
    EXPECT_EQ(namesIn(dir.path("")),
              (std::vector<std::string>{"fax.tif", "fax2", "out-1.BMP", "out-1.pcx", "out-2.BMP", "out-2.pcx", "out.dcx",
                                        "out.pdf", "out.tif", "p2"}));
}

TEST(Command, BatchConversionGoesOnPastAFailure)
{
    TempDir dir;
    std::string inputs;
    for (const char* name : {"a.apf", "b.apf", "c.apf"}) {
        std::filesystem::copy_file(SAMPLE_FAX, dir.path(name));
        inputs += ' ';
        inputs += dir.path(name);
    }
    const std::string bad = dir.write("bad.apf", Bytes(100, 'x'));
    const std::string out = dir.path("out");
    const Result r = run("convert --format pcx --jobs 2 --output-dir " + out + inputs + " " + bad);
    EXPECT_EQ(r.status, 3) << r.out; // some failed, others were converted
    EXPECT_NE(r.out.find("kestrixfax: " + bad + ": not an APF fax file (no APF signature)\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("kestrixfax: 3 converted, 0 skipped, 1 failed\n"), std::string::npos) << r.out;
    // The names the command makes end in the format's lower-case extension.
    // A file a page.
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"a-1.pcx", "a-2.pcx", "b-1.pcx", "b-2.pcx", "c-1.pcx", "c-2.pcx"}));
    EXPECT_EQ(run("convert -q -f tif -o " + dir.path("out2") + inputs).status, 0);
    EXPECT_EQ(run("convert -q -f tif -o " + dir.path("out3") + " " + bad).status, 1); // nothing worked
}

TEST(Command, DamagedFaxesConvertOrSayWhyNot)
{
    struct Case {
        const char* file;
        const char* message; // empty: converts
    } cases[] = {
        {"empty.apf", "not an APF fax file (the file is empty)"},
        {"negative-datalength.apf", "page 1 is damaged (its page header is not valid)"},
        {"chain-to-itself.apf", "page 1 is damaged (its page header is not valid)"},
        {"pagecount-65535.apf", "DCX file exceeds the limit of 1024 pages"},
        {"chunked-without-end.apf", "page 1 is damaged (its data ends early)"},
        {"all-zero-data.apf", ""},
        {"page-of-100000-lines.apf", "PCX image exceeds the limit of 65536 rows or 65536 pixels per row"},
        {"checkerboard.apf", ""},
    };
    TempDir dir;
    // Thousands of pages, each of its own in a PDF: no chain walk per page.
    const Result many = run(std::string("convert --quiet ") + BAD_CORPUS_DIR + "/5000-empty-pages.apf " +
                            dir.path("many.pdf"));
    EXPECT_EQ(many.status, 0) << many.out;
    for (const Case& c : cases) {
        const Result r = run(std::string("convert --quiet ") + BAD_CORPUS_DIR + "/" + c.file + " " +
                             dir.path("out.dcx"));
        if (*c.message) {
            EXPECT_EQ(r.status, 1) << c.file;
            EXPECT_EQ(r.out, std::string("kestrixfax: ") + BAD_CORPUS_DIR + "/" + c.file + ": " + c.message + "\n")
                << c.file;
            EXPECT_FALSE(std::filesystem::exists(dir.path("out.dcx"))) << c.file;
        } else {
            EXPECT_EQ(r.status, 0) << c.file << ": " << r.out;
            std::filesystem::remove(dir.path("out.dcx"));
        }
    }
}

TEST(Command, ThumbnailsKeepThePageShape)
{
    TempDir dir;
    struct Case {
        bool fine;
        unsigned lines;
        unsigned wantW, wantH;
    } cases[] = {
        {true, 2200, 97, 128},  // 8.47 x 11.22 inches
        {false, 1100, 97, 128}, // half the lines at half the density: the same shape
        {true, 400, 128, 31},   // a short page lies wide: 8.47 x 2.04 inches
    };
    for (const Case& c : cases) {
        const std::string fax =
            dir.write("t.apf", kfx::buildApfFile({kfx::RasterPage(1728, c.lines, c.fine)}));
        const Result r = run("thumbnail " + fax + " " + dir.path("t.png") + " 128");
        ASSERT_EQ(r.status, 0) << r.out;
        const Bytes png = readFile(dir.path("t.png"));
        ASSERT_GT(png.size(), 24u);
        auto be32 = [&](std::size_t at) {
            return (unsigned(png[at]) << 24) | (unsigned(png[at + 1]) << 16) | (unsigned(png[at + 2]) << 8) | png[at + 3];
        };
        EXPECT_EQ(be32(16), c.wantW) << c.lines;
        EXPECT_EQ(be32(20), c.wantH) << c.lines;
    }
    EXPECT_EQ(run("thumbnail " + std::string(SAMPLE_FAX) + " " + dir.path("x.png") + " 0").status, 2);
}

TEST(Command, PacksPbmImages)
{
    TempDir dir;
    const std::string pbm = dir.write("in.pbm", Bytes{'P', '1', ' ', '4', ' ', '2', ' ', '1', '0', '0', '1',
                                                      '0', '1', '1', '0'});
    Result r = run("pack --normal " + pbm + " " + pbm + " " + dir.path("out.apf"));
    ASSERT_EQ(r.status, 0) << r.out;
    r = run("info --json " + dir.path("out.apf"));
    const nlohmann::json info = nlohmann::json::parse(r.out);
    EXPECT_EQ(info["pages"], 2);
    EXPECT_EQ(info["page"][0]["high"], false);
    EXPECT_EQ(info["page"][0]["wide"], false);
    Unpacker u;
    ASSERT_EQ(upUnpackPage(*u, dir.path("out.apf").c_str(), 1), 0);
    ASSERT_EQ(u.rec.lines().size(), 2u);
    EXPECT_EQ(u.rec.lines()[0][0], 0x90);
    EXPECT_EQ(u.rec.lines()[1][0], 0x60);

    // Too wide for a fax page: refused, nothing written.
    const std::string header = "P4 2050 1\n";
    Bytes widePbm(header.begin(), header.end());
    widePbm.resize(widePbm.size() + 257, 0);
    const std::string wide = dir.write("wide.pbm", widePbm);
    r = run("pack " + wide + " " + dir.path("w.apf"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("2050 pixels wide"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir.path("w.apf")));
}

// A PBM header that claims more pixels than its file holds is refused
// before the page is allocated: under a cap on memory far below the claimed
// page, the command says what is wrong and writes nothing.
TEST(Pack, AnImageLargerThanItsFileIsRefusedAtOnce)
{
#if defined(__SANITIZE_ADDRESS__)
    const std::string caps; // the sanitizer reserves address space of its own
#else
    const std::string caps = "ulimit -v 204800; ";
#endif
    TempDir dir;
    for (const std::string header : {"P4 65536 65536\n", "P1 65536 65536\n"}) {
        SCOPED_TRACE(header);
        Bytes pbm(header.begin(), header.end());
        pbm.resize(115, '0');
        const std::string in = dir.write("huge.pbm", pbm);
        const Result r = runCommand(caps + KESTRIXFAX_BIN + " pack " + in + " " + dir.path("out.apf"));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "kestrixfax: " + in + ": the image is 65536 x 65536 pixels but the file holds only " +
                             std::to_string(115 - header.size()) + " bytes of pixels\n");
        EXPECT_FALSE(std::filesystem::exists(dir.path("out.apf")));
    }
}

// ---- existing files ---------------------------------------------------------------

TEST(Command, NeverWritesOverTheInput)
{
    TempDir dir;
    const Bytes fax = readFile(SAMPLE_FAX);
    // However the output names the input: its own name, a "./" form, a
    // symbolic or a hard link, with an extension or without.
    for (const std::string ext : {".pdf", ".dcx", ".bmp", ""}) {
        const std::string in = dir.write("a" + ext, fax);
        std::filesystem::create_symlink(in, dir.path("link" + ext));
        std::filesystem::create_hard_link(in, dir.path("hard" + ext));
        for (const std::string& out : {in, dir.path("./a" + ext), dir.path("link" + ext), dir.path("hard" + ext)}) {
            const Result r = run("convert --quiet --format " + (ext.empty() ? std::string("pdf") : ext.substr(1)) +
                                 " " + in + " " + out);
            EXPECT_EQ(r.status, 1) << out;
            EXPECT_EQ(r.out, "kestrixfax: " + in + ": the output '" + out +
                                 "' is this same file; choose another output name\n");
        }
        EXPECT_EQ(readFile(in), fax);
        EXPECT_TRUE(std::filesystem::is_symlink(dir.path("link" + ext)));
    }
    const Result thumb = run("thumbnail " + dir.path("a.pdf") + " " + dir.path("hard.pdf") + " 64");
    EXPECT_EQ(thumb.status, 1);
    EXPECT_NE(thumb.out.find("is this same file"), std::string::npos) << thumb.out;
    EXPECT_EQ(namesIn(dir.path("")).size(), 12u); // nothing made
}

TEST(Command, NoClobberKeepsAnExistingOutput)
{
    TempDir dir;
    const std::string out = dir.write("out.pdf", Bytes(3, 'o'));
    for (const char* option : {"-n", "--no-clobber"}) {
        const Result r = run(std::string("convert --quiet ") + option + " " + SAMPLE_FAX + " " + out);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "kestrixfax: " + out + ": the file exists and was kept (--no-clobber)\n");
        EXPECT_EQ(readFile(out), Bytes(3, 'o'));
    }
    const Result batch = run(std::string("convert --quiet -n --format pdf --output-dir ") + dir.path("") + " " +
                             SAMPLE_FAX);
    EXPECT_EQ(batch.status, 0) << batch.out; // sample.pdf is new
    const Result again = run(std::string("convert --quiet -n --format pdf --output-dir ") + dir.path("") + " " +
                             SAMPLE_FAX);
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.out.find("sample.pdf: the file exists and was kept"), std::string::npos) << again.out;
    // Without it an existing file is replaced, as cp and the image tools do.
    EXPECT_EQ(run(std::string("convert --quiet ") + SAMPLE_FAX + " " + out).status, 0);
    EXPECT_EQ(readFile(out), readFile(dir.path("sample.pdf")));
}

TEST(Command, BatchOutputsThatClashAreRefusedBeforeAnyConversion)
{
    TempDir dir;
    std::filesystem::create_directories(dir.path("x"));
    std::filesystem::create_directories(dir.path("y"));
    std::filesystem::copy_file(SAMPLE_FAX, dir.path("x/f.apf"));
    std::filesystem::copy_file(SAMPLE_FAX, dir.path("y/f.apf"));
    const std::string out = dir.path("out");
    const Result r = run("convert --quiet --format pdf --output-dir " + out + " " + dir.path("x/f.apf") + " " +
                         dir.path("y/f.apf"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(dir.path("x/f.apf") + " and " + dir.path("y/f.apf") + " would both be written to " + out +
                         "/f.pdf; use --mirror to keep their folders apart"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(!std::filesystem::exists(out) || namesIn(out).empty());

    // --mirror (and its older name --parents) keeps the folders apart: relative inputs under their own
    // folders, inputs that climb out of the current folder under the root's.
    const Result kept = runCommand("cd " + dir.path("") + " && " + KESTRIXFAX_BIN +
                            " convert --quiet --format pdf --parents --output-dir out x/f.apf y/f.apf ../" +
                            std::filesystem::path(dir.path("")).parent_path().filename().string() + "/x/f.apf");
    ASSERT_EQ(kept.status, 0) << kept.out;
    EXPECT_TRUE(std::filesystem::exists(out + "/x/f.pdf"));
    EXPECT_TRUE(std::filesystem::exists(out + "/y/f.pdf"));
    EXPECT_TRUE(std::filesystem::exists(out + std::filesystem::path(dir.path("x/f.pdf")).string()));
}

TEST(Command, StandardInputAndOutput)
{
    TempDir dir;
    const std::string file = dir.path("file.pdf");
    ASSERT_EQ(run(std::string("convert --quiet ") + SAMPLE_FAX + " " + file).status, 0);
    const Result piped = runCommand(std::string("cat ") + SAMPLE_FAX + " | " + KESTRIXFAX_BIN +
                             " convert --quiet --format pdf - - > " + dir.path("piped.pdf"));
    ASSERT_EQ(piped.status, 0) << piped.out;
    EXPECT_EQ(piped.out, ""); // nothing but the data on standard output, nothing on standard error
    EXPECT_EQ(readFile(dir.path("piped.pdf")), readFile(file));
    // /dev/stdout is standard output too, not a file "/dev/stdout.PDF".
    const Result dev = runCommand(std::string(KESTRIXFAX_BIN) + " convert --quiet --format pdf " + SAMPLE_FAX +
                           " /dev/stdout > " + dir.path("dev.pdf"));
    ASSERT_EQ(dev.status, 0) << dev.out;
    EXPECT_EQ(readFile(dir.path("dev.pdf")), readFile(file));
    // Standard output has no extension to tell the format.
    const Result noFormat = run(std::string("convert ") + SAMPLE_FAX + " - > /dev/null");
    EXPECT_EQ(noFormat.status, 2);
    EXPECT_NE(noFormat.out.find("needs --format"), std::string::npos) << noFormat.out;
    // A damaged fax on standard input: an error, and no spool file left.
    const Result bad = runCommand("echo garbage | TMPDIR=" + dir.path("") + " " + KESTRIXFAX_BIN +
                           " convert --format dcx - " + dir.path("bad.dcx"));
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(namesIn(dir.path("")), (std::vector<std::string>{"dev.pdf", "file.pdf", "piped.pdf"}));
}

TEST(Command, ASignalMidwayLeavesTheOldOutputAndNoTemporaryFile)
{
    TempDir dir;
    const std::string in = dir.write("big.apf", manyPages(3000));
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        const std::string out = dir.write("out.pdf", Bytes(3, 'o'));
        const int status = signalMidway({"convert", "--quiet", in, out}, dir.path(""), sig);
        ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << sig << ": the conversion ended first, status " << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(readFile(out), Bytes(3, 'o'));
        EXPECT_EQ(namesIn(dir.path("")), (std::vector<std::string>{"big.apf", "out.pdf"}));
    }

    // A batch: whatever was finished is whole, nothing else is there.
    std::vector<std::string> args{"convert", "--quiet", "--format", "pdf", "--jobs", "2", "--output-dir", dir.path("out")};
    for (const char* name : {"a.apf", "b.apf", "c.apf", "d.apf"}) {
        std::filesystem::create_hard_link(in, dir.path(name));
        args.push_back(dir.path(name));
    }
    std::filesystem::create_directories(dir.path("out"));
    const int status = signalMidway(args, dir.path("out"), SIGTERM);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    for (const std::string& name : namesIn(dir.path("out"))) {
        EXPECT_EQ(std::filesystem::path(name).extension(), ".pdf") << name;
        const Bytes pdf = readFile(dir.path("out/") + name);
        const std::string tail(pdf.end() - std::min<std::size_t>(pdf.size(), 6), pdf.end());
        EXPECT_EQ(tail, "%%EOF\n") << name;
    }
}

// The hostile faxes that cost much when decodes run on through later pages,
// keep lines past a limit, or walk the page chain per page: every command
// ends cleanly (done, or one line saying why) within caps on processor time
// and memory, and a failed conversion leaves nothing.
TEST(Command, BombsEndCleanlyWithinLimits)
{
#if defined(__SANITIZE_ADDRESS__)
    const std::string caps = "ulimit -t 60; "; // the sanitizer reserves address space of its own
#else
    const std::string caps = "ulimit -t 20; ulimit -v 1048576; ";
#endif
    TempDir dir;
    const std::vector<std::string> commands = {
        "info", "info --json", "thumbnail IN " + dir.path("t.png") + " 256",
        "convert --quiet --format bmp", "convert --quiet --format tif", "convert --quiet --format pcx",
        "convert --quiet --format dcx", "convert --quiet --format pdf", "convert --quiet --format faxtiff",
        "convert --quiet --page 1 --format bmp", "convert --quiet --page 2 --format pcx"};
    for (const char* bomb : {"bomb-chunked-run-on.apf", "bomb-plain-run-on.apf", "bomb-dense-page.apf",
                             "bomb-empty-pages.apf"}) {
        const std::string in = std::string(BAD_CORPUS_DIR) + "/" + bomb;
        for (std::string command : commands) {
            const std::size_t at = command.find("IN");
            if (at != std::string::npos)
                command.replace(at, 2, in);
            else if (command.rfind("info", 0) == 0)
                command += " " + in;
            else
                command += " " + in + " " + dir.path("out");
            const Result r = runCommand(caps + KESTRIXFAX_BIN + " " + command + " > /dev/null");
            EXPECT_TRUE(r.status == 0 || r.status == 1) << bomb << ": " << command << ": status " << r.status;
            EXPECT_LE(std::count(r.out.begin(), r.out.end(), '\n'), 1) << bomb << ": " << command << ": " << r.out;
            if (r.status != 0) {
                EXPECT_EQ(r.out.rfind("kestrixfax: ", 0), 0u) << bomb << ": " << command << ": " << r.out;
                EXPECT_EQ(filesIn(dir), 0u) << bomb << ": " << command;
            }
            for (const auto& e : std::filesystem::directory_iterator(dir.path("")))
                std::filesystem::remove_all(e.path());
        }
    }
}

// ---- thumbnails for file managers --------------------------------------------------

// The grey pixels of a PNG file as pngtopnm reads them; empty when it cannot.
Bytes greyPixelsOf(const std::string& png, unsigned& width, unsigned& height)
{
    const Result r = runCommand("pngtopnm '" + png + "'");
    std::size_t pos = 0;
    auto token = [&] {
        while (pos < r.out.size() && std::isspace(static_cast<unsigned char>(r.out[pos])))
            ++pos;
        const std::size_t start = pos;
        while (pos < r.out.size() && !std::isspace(static_cast<unsigned char>(r.out[pos])))
            ++pos;
        return r.out.substr(start, pos - start);
    };
    if (r.status != 0 || token() != "P5")
        return {};
    width = static_cast<unsigned>(std::stoul(token()));
    height = static_cast<unsigned>(std::stoul(token()));
    token(); // the largest value
    ++pos;
    if (r.out.size() - pos != std::size_t{width} * height)
        return {};
    return Bytes(r.out.begin() + static_cast<std::ptrdiff_t>(pos), r.out.end());
}

// Too large a fax, and a fax without pages: one line naming the file, no
// output, and an existing output kept. A fax of exactly the largest size is
// read (its page 1 is small; the rest is never decoded).
TEST(Command, ThumbnailRefusesFaxesTooLargeOrWithoutPages)
{
    TempDir dir;
    const std::string big = dir.write("big.apf", kfx::buildApfFile({kfx::RasterPage(1728, 100)}));
    const std::string largest = dir.write("largest.apf", kfx::buildApfFile({kfx::RasterPage(1728, 100)}));
    std::filesystem::resize_file(big, (32u << 20) + 1);
    std::filesystem::resize_file(largest, 32u << 20);
    const std::string none = dir.write("none.apf", apfFile({}));
    const std::string kept = dir.write("kept.png", Bytes(5, 'k'));
    struct Case {
        std::string in, out, message;
    } cases[] = {
        {big, dir.path("big.png"),
         big + ": the fax is 33554433 bytes long; thumbnails are made of faxes up to 32 MiB"},
        {none, dir.path("none.png"), none + ": The fax has no pages"},
        {none, kept, none + ": The fax has no pages"},
        {largest, dir.path("largest.png"), ""},
    };
    for (const Case& c : cases) {
        const Result r = run("thumbnail " + c.in + " " + c.out + " 64");
        if (c.message.empty()) {
            EXPECT_EQ(r.status, 0) << c.in << ": " << r.out;
            EXPECT_TRUE(std::filesystem::exists(c.out)) << c.in;
            continue;
        }
        EXPECT_EQ(r.status, 1) << c.in;
        EXPECT_EQ(r.out, "kestrixfax: " + c.message + "\n");
        if (c.out == kept) {
            EXPECT_EQ(readFile(kept), Bytes(5, 'k'));
        } else {
            EXPECT_FALSE(std::filesystem::exists(c.out)) << c.in;
        }
    }
    EXPECT_EQ(namesIn(dir.path("")),
              (std::vector<std::string>{"big.apf", "kept.png", "largest.apf", "largest.png", "none.apf"}));
}

// Only page 1 is decoded: a fax whose later pages are missing or broken
// gets the very thumbnail of the whole sample.
TEST(Command, ThumbnailDecodesPageOneAlone)
{
    TempDir dir;
    const Bytes sample = readFile(SAMPLE_FAX);
    ASSERT_GT(sample.size(), 80u);
    // Page 1's header follows the file header; its data follows it.
    const std::size_t page2 = 64 + 16 + (sample[64] | sample[65] << 8 | sample[66] << 16 | std::size_t{sample[67]} << 24);
    ASSERT_LT(page2, sample.size());
    Bytes missing(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(page2));
    Bytes broken = sample;
    std::fill(broken.begin() + static_cast<std::ptrdiff_t>(page2), broken.end(), 0xFF);
    ASSERT_EQ(run("thumbnail " + std::string(SAMPLE_FAX) + " " + dir.path("sample.png") + " 128").status, 0);
    const Bytes want = readFile(dir.path("sample.png"));
    for (const auto& [name, fax] : {std::pair{"missing.apf", missing}, std::pair{"broken.apf", broken}}) {
        const Result r = run("thumbnail " + dir.write(name, fax) + " " + dir.path("t.png") + " 128");
        ASSERT_EQ(r.status, 0) << name << ": " << r.out;
        EXPECT_EQ(readFile(dir.path("t.png")), want) << name;
    }
}

// A page of a million lines, black above and white below: the whole page
// kept for scaling would take more memory than the command allows itself,
// and lines shrunk as they come take little.
TEST(Command, ThumbnailOfAVeryLongPage)
{
    if (!haveTool("pngtopnm"))
        GTEST_SKIP() << "netpbm is not installed";
    TempDir dir;
    StreamBuilder stream;
    stream.eol();
    for (unsigned y = 0; y < 1000000; ++y) {
        if (y < 500000)
            stream.white(0).black(1728);
        else
            stream.white(1728);
        stream.eol();
    }
    for (int i = 0; i < 5; ++i)
        stream.eol();
    const std::string fax = dir.write("long.apf", apfFile({{pfHighResolution, stream.take()}}));
    const Result r = run("thumbnail " + fax + " " + dir.path("long.png") + " 128");
    ASSERT_EQ(r.status, 0) << r.out;
    unsigned width = 0, height = 0;
    const Bytes pixels = greyPixelsOf(dir.path("long.png"), width, height);
    ASSERT_EQ(width, 1u); // 8.5 inches wide, 5102 high
    ASSERT_EQ(height, 128u);
    ASSERT_EQ(pixels.size(), 128u);
    // Rows 63 and 64 meet at the middle line, which a band may straddle.
    for (unsigned y = 0; y < 128; ++y) {
        if (y < 63 || y > 64) {
            EXPECT_EQ(pixels[y], y < 64 ? 0 : 255) << "row " << y;
        }
    }
}

} // namespace
