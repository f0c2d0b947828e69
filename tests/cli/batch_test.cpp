// The command as people and pipelines use it: exit statuses, messages that
// name the file, JSON Lines, batches that resume, and what a terminal shows.
#include "cli_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kfx::test;

// The JSON objects of a JSON Lines text; a line that does not parse fails.
std::vector<nlohmann::json> jsonLines(const std::string& text)
{
    std::vector<nlohmann::json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        try {
            lines.push_back(nlohmann::json::parse(line));
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not JSON: " << line << ": " << e.what();
        }
    }
    return lines;
}

// PREFIX, the number, SUFFIX; appended one by one (GCC 12 wrongly warns of
// an overlapping copy in "f" + std::to_string(n)).
std::string numbered(const char* prefix, int n, const char* suffix)
{
    std::string s = prefix;
    s += std::to_string(n);
    s += suffix;
    return s;
}

std::string textOf(const std::string& path)
{
    const Bytes b = readFile(path);
    return std::string(b.begin(), b.end());
}

// Every refusal and failure: its exit status, and one line naming the file
// at fault (usage errors add where to read more). Nothing is left behind.
TEST(Messages, NameTheFileAndTellWhatIsWrong)
{
    TempDir dir;
    const std::string sample = SAMPLE_FAX;
    const std::string garbage = dir.write("garbage.apf", Bytes(10, 'g'));
    const std::string missing = dir.path("missing.apf");
    struct Case {
        std::string args;
        int status;
        std::string want; // the first line of standard error
    } cases[] = {
        {"convert " + missing + " " + dir.path("x.tif"), 1, missing + ": File not found"},
        {"convert " + garbage + " " + dir.path("x.pdf"), 1, garbage + ": not an APF fax file (no APF signature)"},
        {"convert -p 3 " + sample + " " + dir.path("x.tif"), 1, sample + ": page 3 requested, the fax has 2 pages"},
        {"convert --whitespace 2:10 " + sample + " " + dir.path("x.tif"), 2,
         "bad whitespace setting '2:10' (FROM:TO needs TO no larger than FROM)"},
        {"convert " + sample + " " + dir.path("none/x.pdf"), 1,
         dir.path("none/x.pdf") + ": Path not found (there is no folder " + dir.path("none") + ")"},
        {"info " + missing + " " + sample, 3, missing + ": File not found"},
        {"info " + garbage, 1, garbage + ": not an APF fax file (no APF signature)"},
        {"convert " + sample + " " + dir.path("x.gif"), 2, "cannot tell the format from '" + dir.path("x.gif") + "'"},
        {"convert -f bmp " + sample + " " + dir.path("x.png"), 2,
         dir.path("x.png") + ": the name says PNG, the format asked for is BMP"},
        {"convert --page 1 " + sample + " " + dir.path("p.pdf"), 2, "--page does not go with PDF"},
        {"convert --bogus " + sample + " " + dir.path("x.pdf"), 2, "unknown option '--bogus'"},
        {"convert " + sample, 2, "convert takes an input fax and an output file"},
        {"convert --skip-existing " + sample + " " + dir.path("x.pdf"), 2, "--skip-existing goes with a batch"},
        {"convert -o " + dir.path("o") + " " + sample, 2, "a batch needs --format"},
        {"info", 2, "info takes one or more fax files"},
        {"frobnicate", 2, "unknown command 'frobnicate'"},
        {"", 2, "no command given"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args + " 2>&1 >/dev/null");
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.out;
        EXPECT_EQ(r.out.rfind("kestrixfax: " + c.want, 0), 0u) << c.args << " gave: " << r.out;
        const bool pointsToHelp = r.out.find("\nTry 'kestrixfax --help' for more information.\n") != std::string::npos;
        EXPECT_EQ(pointsToHelp, c.status == 2) << c.args << ": " << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), c.status == 2 ? 2 : 1) << c.args << ": " << r.out;
    }
    EXPECT_EQ(namesIn(dir.path("")), (std::vector<std::string>{"garbage.apf"}));
    EXPECT_EQ(run("-h").status, 0);
    EXPECT_EQ(run("convert --help").out.rfind("Usage: kestrixfax", 0), 0u);
    EXPECT_EQ(run("-V").out, "kestrixfax (KestrixFax) 0.1.0\n");
}

// A write that does not fit: the output is named, nothing is left, an
// existing file stays. (A file size limit fails writes as a full disk does.)
TEST(Messages, AFullDiskNamesTheOutput)
{
    TempDir dir;
    const std::string out = dir.write("out.pdf", Bytes(3, 'o'));
    const Result r = runCommand("ulimit -f 8; " + std::string(KESTRIXFAX_BIN) + " convert -q " + SAMPLE_FAX + " " + out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "kestrixfax: " + out + ": Disk is full\n");
    EXPECT_EQ(readFile(out), Bytes(3, 'o'));
    EXPECT_EQ(namesIn(dir.path("")), (std::vector<std::string>{"out.pdf"}));
}

// A name the user gives is the name written; one that says another format
// is refused before anything is made.
TEST(OutputNames, TheNameGivenIsTheNameWritten)
{
    TempDir dir;
    const std::string sample = SAMPLE_FAX;
    ASSERT_EQ(run("convert -q -f pdf " + sample + " " + dir.path("reference.pdf")).status, 0);
    const Bytes pdf = readFile(dir.path("reference.pdf"));
    for (const char* name : {"noext", "scan.2024", "upper.PDF"}) {
        const Result r = run("convert -q -f pdf " + sample + " " + dir.path(name));
        ASSERT_EQ(r.status, 0) << name << ": " << r.out;
        EXPECT_EQ(readFile(dir.path(name)), pdf) << name;
    }
    // The rules of every output hold for a name without an extension too.
    const Result kept = run("convert -q -n -f pdf " + sample + " " + dir.path("noext"));
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(kept.out, "kestrixfax: " + dir.path("noext") + ": the file exists and was kept (--no-clobber)\n");
    std::filesystem::copy_file(sample, dir.path("fax"));
    const Result same = run("convert -q -f pdf " + dir.path("fax") + " " + dir.path("./fax"));
    EXPECT_EQ(same.status, 1);
    EXPECT_NE(same.out.find("is this same file"), std::string::npos) << same.out;
    EXPECT_EQ(readFile(dir.path("fax")), readFile(sample));
    EXPECT_EQ(run("convert -q -f bmp " + sample + " " + dir.path("x.pdf")).status, 2);
    EXPECT_EQ(namesIn(dir.path("")),
              (std::vector<std::string>{"fax", "noext", "reference.pdf", "scan.2024", "upper.PDF"}));
}

// info of many files: one JSON object per file per line, which a JSON
// parser reads back, names escaped; a file that fails gets a line too.
TEST(Info, ManyFilesAsJsonLines)
{
    TempDir dir;
    const std::string odd = "odd \"name\" \\ \t \xC3\xBC.apf";
    std::filesystem::copy_file(SAMPLE_FAX, dir.path(odd));
    const std::string garbage = dir.write("garbage.apf", Bytes(100, 'x'));
    const Result r = run(std::string("info --json ") + SAMPLE_FAX + " '" + dir.path(odd) + "' " + garbage + " " +
                         dir.path("missing.apf") + " 2>/dev/null");
    EXPECT_EQ(r.status, 3);
    const std::vector<nlohmann::json> lines = jsonLines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0]["file"], SAMPLE_FAX);
    EXPECT_EQ(lines[1]["file"], dir.path(odd));
    EXPECT_EQ(lines[1]["page"], lines[0]["page"]);
    EXPECT_EQ(lines[1]["date"], lines[0]["date"]);
    EXPECT_EQ(lines[2], (nlohmann::json{{"file", garbage}, {"error", "not an APF fax file (no APF signature)"}}));
    EXPECT_EQ(lines[3]["error"], "File not found");
    const Result text = run(std::string("info ") + SAMPLE_FAX + " " + SAMPLE_FAX);
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 6) << text.out;
}

// --from-file, --mirror, --skip-existing and --report together, run twice:
// the second run makes nothing again and says so, line by line.
TEST(Batch, ListsMirrorSkipAndReport)
{
    TempDir dir;
    for (const char* folder : {"in/a", "in/b", "in/c"})
        std::filesystem::create_directories(dir.path(folder));
    std::filesystem::copy_file(SAMPLE_FAX, dir.path("in/a/x.apf"));
    std::filesystem::copy_file(SAMPLE_FAX, dir.path("in/b/x.apf"));
    dir.write("in/c/y.apf", Bytes(100, 'y'));
    const std::string list = "in/a/x.apf\nin/b/x.apf\r\n\nin/c/y.apf\n";
    dir.write("list.txt", Bytes(list.begin(), list.end()));
    const std::string command = "cd " + dir.path("") + " && " + KESTRIXFAX_BIN +
                                " convert -f pdf -o out --mirror --from-file list.txt --skip-existing --report rep.jsonl";
    const Result first = runCommand(command);
    EXPECT_EQ(first.status, 3) << first.out;
    EXPECT_NE(first.out.find("kestrixfax: in/c/y.apf: not an APF fax file (no APF signature)\n"), std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("kestrixfax: 2 converted, 0 skipped, 1 failed\n"), std::string::npos) << first.out;
    const Bytes made = readFile(dir.path("out/in/a/x.pdf"));
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(readFile(dir.path("out/in/b/x.pdf")), made);

    const Result second = runCommand(command);
    EXPECT_EQ(second.status, 3) << second.out;
    EXPECT_NE(second.out.find("kestrixfax: 0 converted, 2 skipped, 1 failed\n"), std::string::npos) << second.out;
    const std::vector<nlohmann::json> report = jsonLines(textOf(dir.path("rep.jsonl")));
    ASSERT_EQ(report.size(), 6u); // a run adds its lines
    std::map<std::string, std::vector<std::string>> statuses;
    for (const nlohmann::json& line : report) {
        statuses[line["input"]].push_back(line["status"]);
        EXPECT_TRUE(line["seconds"].is_number()) << line;
        if (line["input"] == "in/a/x.apf" && line["status"] == "converted") {
            EXPECT_EQ(line["output"], "out/in/a/x.pdf");
            EXPECT_EQ(line["message"], "");
            EXPECT_EQ(line["pages"], 2);
            EXPECT_EQ(line["bad_codes"], 0);
            EXPECT_EQ(line["bytes_in"], readFile(SAMPLE_FAX).size());
            EXPECT_EQ(line["bytes_out"], made.size());
        }
        if (line["status"] == "failed") {
            EXPECT_EQ(line["message"], "in/c/y.apf: not an APF fax file (no APF signature)");
            EXPECT_TRUE(line["bytes_out"].is_null());
            EXPECT_EQ(line["bytes_in"], 100);
        }
    }
    using V = std::vector<std::string>;
    EXPECT_EQ(statuses["in/a/x.apf"], (V{"converted", "skipped"}));
    EXPECT_EQ(statuses["in/b/x.apf"], (V{"converted", "skipped"}));
    EXPECT_EQ(statuses["in/c/y.apf"], (V{"failed", "failed"}));

    // Names ended by NUL from standard input; without --output-dir each
    // output lies beside its input. --quiet leaves out the summary.
    const Result nul = runCommand("cd " + dir.path("") + " && printf 'in/a/x.apf\\0in/b/x.apf\\0' | " +
                                  KESTRIXFAX_BIN + " convert -q -f dcx --from-file - -0");
    EXPECT_EQ(nul.status, 0) << nul.out;
    EXPECT_EQ(nul.out, "");
    EXPECT_TRUE(std::filesystem::exists(dir.path("in/a/x.dcx")));
    EXPECT_TRUE(std::filesystem::exists(dir.path("in/b/x.dcx")));
    const Result noList = run("convert -f pdf -o " + dir.path("o") + " --from-file " + dir.path("nolist"));
    EXPECT_EQ(noList.status, 1);
    EXPECT_EQ(noList.out, "kestrixfax: " + dir.path("nolist") + ": cannot read the list of inputs: File not found\n");
    // A report in a folder not yet made names that folder.
    const Result noFolder = runCommand("cd " + dir.path("") + " && " + KESTRIXFAX_BIN +
                                       " convert -f pdf -o out --report reports/r.jsonl in/a/x.apf");
    EXPECT_EQ(noFolder.status, 1);
    EXPECT_EQ(noFolder.out, "kestrixfax: reports/r.jsonl: cannot write the report: the folder reports does not "
                            "exist (make it first, for example with mkdir -p)\n");
}

// A batch stopped midway and run again converts each input once: what the
// first run finished is whole and skipped, the rest is made.
TEST(Batch, ResumesAfterAnInterruption)
{
    TempDir dir;
    const std::string big = dir.write("big.apf", manyPages(400));
    std::vector<std::string> args{"convert", "-q", "-f", "pdf", "-j", "1", "-o", dir.path("out"),
                                  "--skip-existing", "--report", dir.path("rep.jsonl")};
    std::vector<std::string> inputs;
    for (int i = 0; i < 6; ++i) {
        inputs.push_back(dir.path(numbered("f", i, ".apf")));
        std::filesystem::create_hard_link(big, inputs.back());
        args.push_back(inputs.back());
    }
    std::filesystem::create_directories(dir.path("out"));
    // Stopped once two outputs are whole and a third is being made.
    const int status = signalWhen(args, [&] {
        std::error_code ec;
        std::size_t whole = 0, making = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path("out"), ec))
            (e.path().extension() == ".tmp" ? making : whole) += 1;
        return whole >= 2 && making > 0;
    }, SIGTERM);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the batch ended first, status " << status;
    const std::size_t before = namesIn(dir.path("out")).size();
    EXPECT_GE(before, 2u);
    EXPECT_LT(before, inputs.size());
    std::string again;
    for (const std::string& a : args)
        again += " '" + a + "'";
    const Result r = runCommand(std::string(KESTRIXFAX_BIN) + again);
    ASSERT_EQ(r.status, 0) << r.out;
    std::map<std::string, int> converted;
    for (const nlohmann::json& line : jsonLines(textOf(dir.path("rep.jsonl"))))
        converted[line["input"]] += line["status"] == "converted";
    for (const std::string& in : inputs)
        EXPECT_EQ(converted[in], 1) << in;
    EXPECT_EQ(namesIn(dir.path("out")).size(), inputs.size());
}

// The README's recipe for many machines, run on this one: GNU parallel over
// shards of an archive of 50 faxes, 2 of them damaged, stopped midway and
// run again. Every good fax is converted once, and the reports list the two
// that failed.
TEST(Batch, GnuParallelRecipeResumes)
{
    if (!haveTool("parallel") || !haveTool("setsid"))
        GTEST_SKIP() << "GNU parallel is not installed";
    TempDir dir;
    std::filesystem::create_directories(dir.path("archive"));
    const std::string big = dir.write("big.apf", manyPages(60));
    std::string names;
    for (int i = 0; i < 50; ++i) {
        const std::string name = numbered("archive/fax", i, ".apf");
        if (i == 17 || i == 33)
            dir.write(name, Bytes(200, 'd'));
        else
            std::filesystem::create_hard_link(big, dir.path(name));
        names += name + '\n';
    }
    dir.write("all.txt", Bytes(names.begin(), names.end()));
    // Shards of 5 names; each job converts its shard, skips what is done
    // and adds a line per fax to its shard's report.
    const std::string recipe =
        "cd " + dir.path("") + " && mkdir -p shards reports out && split -l 5 all.txt shards/shard- && "
        "parallel --will-cite --sshlogin : -j 2 " + std::string(KESTRIXFAX_BIN) +
        " convert -q -j 1 -f pdf -o out --mirror --from-file {} --skip-existing --report reports/{/}.jsonl ::: shards/shard-*";
    // Stopped as a person or a scheduler stops it: TERM to parallel and
    // the jobs it runs (their process group).
    const std::string stop = "set -m; (" + recipe + ") > /dev/null 2>&1 & job=$!; "
        "end=$((SECONDS + 30)); while [ $SECONDS -lt $end ] && [ $(ls out/archive 2>/dev/null | wc -l) -lt 6 ]; do sleep 0.01; done; "
        "kill -TERM -- -$job; wait $job; echo stopped";
    dir.write("stop.sh", Bytes(stop.begin(), stop.end()));
    const Result interrupted = runCommand("cd " + dir.path("") + " && bash stop.sh");
    ASSERT_NE(interrupted.out.find("stopped"), std::string::npos) << interrupted.out;
    const std::size_t before = std::filesystem::exists(dir.path("out/archive")) ? namesIn(dir.path("out/archive")).size() : 0;
    EXPECT_LT(before, 48u) << "the first run was not stopped midway";

    const Result resumed = runCommand(recipe);
    EXPECT_EQ(resumed.status, 2) << resumed.out; // parallel: two jobs had a failed fax
    std::map<std::string, int> converted;
    std::map<std::string, std::string> last;
    for (const auto& report : std::filesystem::directory_iterator(dir.path("reports")))
        for (const nlohmann::json& line : jsonLines(textOf(report.path().string()))) {
            converted[line["input"]] += line["status"] == "converted";
            last[line["input"]] = line["status"];
        }
    std::vector<std::string> failed;
    for (int i = 0; i < 50; ++i) {
        const std::string name = numbered("archive/fax", i, ".apf");
        if (last[name] == "failed")
            failed.push_back(name);
        if (i == 17 || i == 33)
            continue;
        EXPECT_EQ(converted[name], 1) << name;
        const Bytes pdf = readFile(dir.path(numbered("out/archive/fax", i, ".pdf")));
        ASSERT_GT(pdf.size(), 6u) << name;
        EXPECT_EQ(std::string(pdf.end() - 6, pdf.end()), "%%EOF\n") << name;
    }
    EXPECT_EQ(failed, (std::vector<std::string>{"archive/fax17.apf", "archive/fax33.apf"}));
    EXPECT_EQ(namesIn(dir.path("out/archive")).size(), 48u); // no temporary file left
}

// On a terminal: a conversion shows its pages, a batch its files; --quiet
// shows nothing.
TEST(Progress, ShowsPagesAndFilesOnATerminal)
{
    if (!haveTool("script"))
        GTEST_SKIP() << "script (util-linux) is not installed";
    // A container without /dev/pts has no terminal to give.
    if (runCommand("script -qec true /dev/null").status != 0)
        GTEST_SKIP() << "script cannot get a pseudo-terminal here (is /dev/pts mounted?)";
    TempDir dir;
    auto onTerminal = [](const std::string& args) {
        return runCommand("script -qec \"" + std::string(KESTRIXFAX_BIN) + " " + args + "\" /dev/null");
    };
    const Result one = onTerminal(std::string("convert ") + SAMPLE_FAX + " " + dir.path("a.dcx"));
    EXPECT_EQ(one.status, 0) << one.out;
    EXPECT_NE(one.out.find(std::string(SAMPLE_FAX) + ": page 1 (1 of 2) ["), std::string::npos) << one.out;
    EXPECT_NE(one.out.find("page 2 (2 of 2) [##############################] 100%"), std::string::npos) << one.out;
    const Result batch = onTerminal(std::string("convert -f pdf -o ") + dir.path("out") + " " + SAMPLE_FAX);
    EXPECT_NE(batch.out.find("1 of 1 files"), std::string::npos) << batch.out;
    EXPECT_NE(batch.out.find("kestrixfax: 1 converted, 0 skipped, 0 failed"), std::string::npos) << batch.out;
    const Result quiet = onTerminal(std::string("convert -q ") + SAMPLE_FAX + " " + dir.path("b.dcx"));
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
}

// The manual page, made from --help, has its examples, its references and
// the exit statuses.
TEST(Documentation, ManualPageFromTheHelp)
{
    if (!haveTool("help2man"))
        GTEST_SKIP() << "help2man is not installed";
    const Result man = runCommand(std::string("help2man --no-info --no-discard-stderr ") + KESTRIXFAX_BIN);
    ASSERT_EQ(man.status, 0) << man.out;
    for (const char* section : {".SH EXAMPLES", ".SH \"SEE ALSO\"", "Exit status"})
        EXPECT_NE(man.out.find(section), std::string::npos) << section;
}

} // namespace
