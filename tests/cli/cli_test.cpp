#include "cli/options.h"
#include "cli/pbm.h"
#include "test_support.h"

#include <gtest/gtest.h>


namespace {

using namespace kfx::test;

using Result = CommandResult;

Result run(const std::string& args)
{
    return runCommand(std::string(KESTRIXFAX_BIN) + " " + args);
}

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
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.out.rfind("{\"pages\": 2, \"page\": [{\"high\": true, \"wide\": false, "
                             "\"chunked\": true, \"bytes\": ", 0),
              0u)
        << json.out;
    const Result text = run(std::string("info ") + SAMPLE_FAX);
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("page 2: fine, 1728 pixels, chunked"), std::string::npos) << text.out;
}

TEST(Command, ConvertsTheSample)
{
    TempDir dir;
    for (const char* name : {"out.tif", "out.BMP", "out.pcx", "out.dcx"}) {
        const Result r = run(std::string("convert --quiet ") + SAMPLE_FAX + " " + dir.path(name));
        EXPECT_EQ(r.status, 0) << name << ": " << r.out;
        EXPECT_TRUE(std::filesystem::exists(dir.path(name))) << name;
    }
    for (const std::string& extra : {std::string(" ") + dir.path("out.pdf"),
                                    std::string(" --multipage ") + dir.path("fax.tif"),
                                    std::string(" --format faxtiff ") + dir.path("fax2")}) {
        const Result r = run(std::string("convert --quiet ") + SAMPLE_FAX + extra);
        EXPECT_EQ(r.status, 0) << extra << ": " << r.out;
    }
    EXPECT_TRUE(std::filesystem::exists(dir.path("out.pdf")));
    EXPECT_TRUE(std::filesystem::exists(dir.path("fax2.TIF")));
    EXPECT_EQ(run(std::string("convert --page 1 ") + SAMPLE_FAX + " " + dir.path("p.pdf")).status, 1);
    const Result page = run(std::string("convert --page 2 --format bmp --scale 1/2 ") + SAMPLE_FAX +
                         " " + dir.path("p2"));
    EXPECT_EQ(page.status, 0) << page.out;
    EXPECT_TRUE(std::filesystem::exists(dir.path("p2.BMP")));
}

TEST(Command, ErrorsAreOneLineAndStatus1)
{
    TempDir dir;
    struct Case {
        std::string args;
        std::string want;
    } cases[] = {
        {"convert " + dir.path("missing.apf") + " " + dir.path("x.tif"),
         "kestrixfax: " + dir.path("missing.apf") + ": File not found\n"},
        {std::string("convert ") + SAMPLE_FAX + " " + dir.path("x.gif"), "kestrixfax: cannot tell the format"},
        {std::string("convert --page 3 ") + SAMPLE_FAX + " " + dir.path("x.tif"),
         std::string("kestrixfax: ") + SAMPLE_FAX + ": File is not an APF file\n"},
        {std::string("convert --whitespace 2:10 ") + SAMPLE_FAX + " " + dir.path("x.tif"),
         std::string("kestrixfax: ") + SAMPLE_FAX + ": Bad argument passed to function\n"},
        {"frobnicate", "kestrixfax: unknown command"},
        {"info", "kestrixfax: info takes one fax file"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.out.rfind(c.want, 0), 0u) << c.args << " gave: " << r.out;
    }
    EXPECT_EQ(filesIn(dir), 0u);
    EXPECT_EQ(run("--version").status, 0);
    EXPECT_NE(run("--help").out.find("Usage: kestrixfax"), std::string::npos);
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
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("kestrixfax: " + bad + ": File is not an APF file"), std::string::npos) << r.out;
    for (const char* name : {"a.PCX", "b.PCX", "c.PCX"})
        EXPECT_TRUE(std::filesystem::exists(dir.path("out/") + name)) << name;
    EXPECT_FALSE(std::filesystem::exists(dir.path("out/bad.PCX")));
    EXPECT_EQ(run("convert --format tif --output-dir " + dir.path("out2") + inputs).status, 0);
}

TEST(Command, DamagedFaxesConvertOrSayWhyNot)
{
    struct Case {
        const char* file;
        const char* message; // empty: converts
    } cases[] = {
        {"empty.apf", "Attempt to read beyond end of file"},
        {"negative-datalength.apf", "File is not an APF file"},
        {"chain-to-itself.apf", "File is not an APF file"},
        {"pagecount-65535.apf", "DCX file exceeds the limit of 1024 pages"},
        {"chunked-without-end.apf", "Attempt to read beyond end of file"},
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
    EXPECT_EQ(run("thumbnail " + std::string(SAMPLE_FAX) + " " + dir.path("x.png") + " 0").status, 1);
}

TEST(Command, PacksPbmImages)
{
    TempDir dir;
    const std::string pbm = dir.write("in.pbm", Bytes{'P', '1', ' ', '4', ' ', '2', ' ', '1', '0', '0', '1',
                                                      '0', '1', '1', '0'});
    Result r = run("pack --normal " + pbm + " " + pbm + " " + dir.path("out.apf"));
    ASSERT_EQ(r.status, 0) << r.out;
    r = run("info --json " + dir.path("out.apf"));
    EXPECT_NE(r.out.find("{\"pages\": 2, \"page\": [{\"high\": false, \"wide\": false"), std::string::npos)
        << r.out;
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

} // namespace
