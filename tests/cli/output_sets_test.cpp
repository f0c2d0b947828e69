// Outputs as transactions: a fax written a file a page replaces an earlier
// set whole or not at all; the input is never an output, however standard
// streams name it; a batch plans every page file's name; what a killed
// conversion left behind is cleared.
#include "cli_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace {

using namespace kfx::test;

// The bytes of every file of a folder, to tell that nothing changed.
std::map<std::string, Bytes> contentsOf(const std::string& folder)
{
    std::map<std::string, Bytes> all;
    for (const std::string& n : namesIn(folder))
        all[n] = readFile(folder + "/" + n);
    return all;
}

std::string textOf(const std::string& path)
{
    const Bytes b = readFile(path);
    return std::string(b.begin(), b.end());
}

// A fax of `pages` pages whose last page is cut short halfway.
Bytes cutInLastPage(unsigned pages)
{
    Bytes fax = manyPages(pages);
    const std::size_t page = (fax.size() - 64) / pages;
    fax.erase(fax.end() - static_cast<std::ptrdiff_t>(page / 2), fax.end());
    return fax;
}

// An earlier set stays exactly as it was when the new one fails late, runs
// out of room, or is stopped by a signal; a new set that succeeds replaces
// the old one whole, its extra pages and its other number width included.
TEST(OutputSets, ReplacedWholeOrNotAtAll)
{
    TempDir dir;
    const std::string out = dir.path("o/o.png");
    std::filesystem::create_directories(dir.path("o"));
    const std::string nine = dir.write("nine.apf", manyPages(9));
    ASSERT_EQ(run("convert -q " + nine + " " + out).status, 0);
    const auto before = contentsOf(dir.path("o"));
    ASSERT_EQ(before.size(), 9u);

    const std::string cut = dir.write("cut.apf", cutInLastPage(12));
    const Result late = run("convert -q " + cut + " " + out);
    EXPECT_EQ(late.status, 1) << late.out;
    EXPECT_EQ(contentsOf(dir.path("o")), before) << "after a failure at page 12";

    const std::string twelve = dir.write("twelve.apf", manyPages(12));
    const Result full = runCommand("ulimit -f 1; " + std::string(KESTRIXFAX_BIN) + " convert -q " + twelve + " " + out);
    EXPECT_EQ(full.status, 1) << full.out;
    EXPECT_NE(full.out.find("Disk is full"), std::string::npos) << full.out;
    EXPECT_EQ(contentsOf(dir.path("o")), before) << "after a full disk";

    const std::string big = dir.write("big.apf", manyPages(3000));
    for (const int sig : {SIGTERM, SIGINT}) {
        const int status = signalMidway({"convert", "--quiet", big, out}, dir.path("o"), sig);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the conversion ended first, status " << status;
        EXPECT_EQ(contentsOf(dir.path("o")), before) << "after signal " << sig;
    }

    // Twelve pages over nine: o-01 ... o-12, and none of o-1 ... o-9.
    ASSERT_EQ(run("convert -q " + twelve + " " + out).status, 0);
    std::vector<std::string> want;
    for (int n = 1; n <= 12; ++n)
        want.push_back("o-" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".png");
    EXPECT_EQ(namesIn(dir.path("o")), want);
    // Then two pages: o-1 and o-2 alone, o-01 ... o-12 gone. A file of the
    // pattern after a gap (o-7, with no o-3 to o-6) is not a page of a set,
    // and stays.
    dir.write("o/o-7.png", Bytes(3, 'x'));
    const std::string two = dir.write("two.apf", manyPages(2));
    ASSERT_EQ(run("convert -q " + two + " " + out).status, 0);
    EXPECT_EQ(namesIn(dir.path("o")), (std::vector<std::string>{"o-1.png", "o-2.png", "o-7.png"}));
}

// Each page file has the page's whole width, however little of it the
// page uses, as PDF and TIFF pages do; --page keeps the page's own layout.
TEST(OutputSets, PageFilesKeepThePagesWidth)
{
    if (!haveTool("pngtopnm") || !haveTool("bmptopnm") || !haveTool("pcxtoppm"))
        GTEST_SKIP() << "netpbm is not installed";
    TempDir dir;
    kfx::RasterPage narrow(1728, 40);
    narrow.fillRect(10, 10, 100, 10);
    kfx::RasterPage wide(2048, 40);
    wide.fillRect(10, 10, 100, 10);
    const std::string fax = dir.write("f.apf", kfx::buildApfFile({narrow, kfx::RasterPage(1728, 0), wide}));
    const struct {
        const char* ext;
        const char* reader;
    } formats[] = {{"png", "pngtopnm"}, {"bmp", "bmptopnm"}, {"pcx", "pcxtoppm"}};
    for (const auto& f : formats) {
        ASSERT_EQ(run("convert -q " + fax + " " + dir.path(std::string("p.") + f.ext)).status, 0) << f.ext;
        for (const auto& [page, size] : {std::pair{1, "1728 by 40"}, {2, "1728 by 1"}, {3, "2048 by 40"}}) {
            const std::string file = dir.path("p-" + std::to_string(page) + "." + f.ext);
            const Result r = runCommand(std::string(f.reader) + " " + file + " 2>/dev/null | pamfile");
            EXPECT_NE(r.out.find(size), std::string::npos) << file << ": " << r.out;
        }
    }
}

// The input through standard streams is never an output: standard input
// redirected from the file the output names, /dev/stdout appending to the
// input, "-" opened read-write on it.
TEST(OutputSets, StandardStreamsNeverWriteOverTheInput)
{
    TempDir dir;
    const Bytes fax = readFile(SAMPLE_FAX);
    const std::string s = dir.write("s", fax); // no extension: any format may be asked for
    const std::string k = KESTRIXFAX_BIN;
    for (const std::string& command : {k + " convert -q -f pdf - " + s + " < " + s,
                                       k + " convert -q -f pdf " + s + " /dev/stdout >> " + s,
                                       k + " convert -q -f pdf - - < " + s + " 1<>" + s,
                                       k + " convert -q -f pdf " + s + " - 1<>" + s,
                                       k + " thumbnail - " + s + " 64 < " + s}) {
        const Result r = runCommand(command);
        EXPECT_EQ(r.status, 1) << command << ": " << r.out;
        EXPECT_NE(r.out.find("is this same file"), std::string::npos) << command << ": " << r.out;
        EXPECT_EQ(readFile(s), fax) << command;
    }
    // A pipe or FIFO is read once, as standard input is; every command takes "-".
    const Result fifo = runCommand("cd " + dir.path("") + " && mkfifo p && (cat s > p &) && " + k + " info p");
    EXPECT_EQ(fifo.status, 0) << fifo.out;
    EXPECT_NE(fifo.out.find("p: 2 pages"), std::string::npos) << fifo.out;
    const Result info = runCommand(k + " info --json - < " + s);
    EXPECT_EQ(info.status, 0) << info.out;
    EXPECT_EQ(nlohmann::json::parse(info.out)["pages"], 2);
    const Result thumb = runCommand(k + " thumbnail - " + dir.path("t.png") + " 64 < " + s);
    EXPECT_EQ(thumb.status, 0) << thumb.out;
    const Result pack = runCommand("printf 'P1\\n8 1\\n1 0 1 0 1 0 1 0\\n' | " + k + " pack - " + dir.path("p.apf"));
    EXPECT_EQ(pack.status, 0) << pack.out;
    EXPECT_EQ(run("info " + dir.path("p.apf")).status, 0);
    // A stream that is no fax is read no further than that.
    const Result zero = runCommand(k + " info /dev/zero");
    EXPECT_EQ(zero.status, 1);
    EXPECT_NE(zero.out.find("/dev/zero: not an APF fax file (no APF signature)"), std::string::npos) << zero.out;
}

// A batch names every file it writes, a file a page included, before it
// converts anything: z.apf (2 pages) and z-1.apf would both write z-1.png.
// The report names the files written.
TEST(OutputSets, BatchesPlanEveryPageFile)
{
    TempDir dir;
    std::filesystem::create_directories(dir.path("in"));
    dir.write("in/z.apf", manyPages(2));
    dir.write("in/z-1.apf", manyPages(1));
    const std::string k = KESTRIXFAX_BIN;
    const Result clash = runCommand("cd " + dir.path("") + " && " + k + " convert -q -f png -o out in/z.apf in/z-1.apf");
    EXPECT_EQ(clash.status, 1) << clash.out;
    EXPECT_NE(clash.out.find("in/z.apf and in/z-1.apf would both be written to out/z-1.png"), std::string::npos)
        << clash.out;
    EXPECT_TRUE(!std::filesystem::exists(dir.path("out")) || namesIn(dir.path("out")).empty());

    const Result one = runCommand("cd " + dir.path("") + " && " + k +
                                  " convert -q -f png -o out --report r.jsonl in/z.apf");
    ASSERT_EQ(one.status, 0) << one.out;
    const nlohmann::json line = nlohmann::json::parse(textOf(dir.path("r.jsonl")));
    EXPECT_EQ(line["output"], "out/z-1.png");
    EXPECT_EQ(line["outputs"], nlohmann::json::array({"out/z-1.png", "out/z-2.png"}));
    for (const nlohmann::json& name : line["outputs"])
        EXPECT_TRUE(std::filesystem::exists(dir.path(name.get<std::string>()))) << name;
}

// What a killed conversion left (a temporary file or a page set's folder,
// no longer held by any process) goes with the next output into that
// folder; one still held, or just made, stays.
TEST(OutputSets, LeftoversOfKilledConversionsAreRemoved)
{
    TempDir dir;
    const std::string big = dir.write("big.apf", manyPages(3000));
    std::filesystem::create_directories(dir.path("o"));
    // Each killed in a folder of its own (the kill comes when a temporary
    // name appears), then gathered.
    for (const std::string name : {"a.pdf", "b.png"}) {
        std::filesystem::create_directories(dir.path(name + ".d"));
        const int status = signalMidway({"convert", "--quiet", big, dir.path(name + ".d/" + name)},
                                        dir.path(name + ".d"), SIGKILL);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        for (const std::string& n : namesIn(dir.path(name + ".d")))
            std::filesystem::rename(dir.path(name + ".d/" + n), dir.path("o/" + n));
    }
    std::vector<std::string> left = namesIn(dir.path("o"));
    ASSERT_EQ(left.size(), 2u) << ::testing::PrintToString(left);
    // Left a minute ago; a third one is held by a living process.
    for (const std::string& n : left)
        runCommand("touch -h -d '1 minute ago' " + dir.path("o/" + n));
    const std::string held = dir.write("o/.c.pdf.kfx-abc123.tmp", Bytes(10, 'h'));
    runCommand("touch -d '1 minute ago' " + held);
    const int fd = ::open(held.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const std::string young = dir.write("o/.d.pdf.kfx-def456.tmp", Bytes(10, 'y'));
    const std::string others = dir.write("o/.e.pdf.abc123.tmp", Bytes(10, 'e')); // not of our naming

    ASSERT_EQ(run("convert -q " + std::string(SAMPLE_FAX) + " " + dir.path("o/s.pdf")).status, 0);
    ::close(fd);
    EXPECT_EQ(namesIn(dir.path("o")),
              (std::vector<std::string>{".c.pdf.kfx-abc123.tmp", ".d.pdf.kfx-def456.tmp", ".e.pdf.abc123.tmp", "s.pdf"}));
}

} // namespace
