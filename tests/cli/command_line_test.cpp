// The command's parts that need no fax: the option table, JSON text, input
// lists, output names and the processor count.
#include "cli/command_line.h"
#include "cli/input_list.h"
#include "cli/json_text.h"
#include "cli/output_names.h"
#include "cli/processors.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sched.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kfx::cli;

// Splits on runs of whitespace the way a shell would without quoting, so no argument here can hold
// a space; an empty string gives no arguments at all, which is how the "no command given" row
// reaches the parser.
std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// Each row: the arguments, and either what they must give or the start of
// the usage error they must raise.
TEST(CommandLine, ParsesTheGnuWay)
{
    using Check = std::function<void(const CommandLine&)>;
    // A row with error left null must parse and is handed to check; a row with error set has an
    // empty check, which the loop never calls because it takes the error branch.
    struct Case {
        const char* args;
        Check check;
        const char* error = nullptr;
    } cases[] = {
        {"-h", [](const CommandLine& c) { EXPECT_TRUE(c.help); }},
        {"--version", [](const CommandLine& c) { EXPECT_TRUE(c.version); }},
        {"-V convert --bogus", [](const CommandLine& c) { EXPECT_TRUE(c.version); }},
        {"convert -h", [](const CommandLine& c) { EXPECT_TRUE(c.help); }},
        {"convert -f pdf -p 2 -q -n -j 3 in.apf out",
         [](const CommandLine& c) {
             // With -f pdf given explicitly, the format comes from the option and not from the
             // output name.
             EXPECT_EQ(c.convert.format, Format::Pdf);
             EXPECT_EQ(c.convert.page, 2u);
             EXPECT_TRUE(c.convert.quiet);
             EXPECT_TRUE(c.convert.noClobber);
             EXPECT_EQ(c.convert.jobs, 3u);
             EXPECT_EQ(c.operands, (std::vector<std::string>{"in.apf", "out"}));
         }},
        {"convert -qnfdcx -p2 in out", // clustered, values attached
         [](const CommandLine& c) {
             EXPECT_TRUE(c.convert.quiet && c.convert.noClobber);
             EXPECT_EQ(c.convert.format, Format::Dcx);
             EXPECT_EQ(c.convert.page, 2u);
         }},
        {"convert --format=tif --page=4 --autoscale=none --whitespace=9:2 --scale=1/2 a b",
         [](const CommandLine& c) {
             EXPECT_EQ(c.convert.format, Format::Tiff);
             EXPECT_EQ(c.convert.page, 4u);
             EXPECT_EQ(c.convert.autoScale, asNone);
             EXPECT_TRUE(c.convert.whitespace);
             // Packs both whitespace numbers into one value, so 9:2 must give 92; this works only
             // because both are single digits.
             EXPECT_EQ(c.convert.wsFrom * 10 + c.convert.wsTo, 92u);
             EXPECT_EQ(c.convert.scale->horizDiv, 2u);
         }},
        {"convert --whitespace 4:4 a b", // runs may shrink to their threshold
         [](const CommandLine& c) { EXPECT_EQ(c.convert.wsFrom * 10 + c.convert.wsTo, 44u); }},
        {"convert a.apf --quiet b.pdf", // options among the operands
         [](const CommandLine& c) {
             EXPECT_TRUE(c.convert.quiet);
             EXPECT_EQ(c.operands, (std::vector<std::string>{"a.apf", "b.pdf"}));
         }},
        {"convert -q -- -n.apf --page", // "--" ends the options
         [](const CommandLine& c) {
             // The -n after "--" is an operand, so noClobber stays off even though -q before it
             // was taken.
             EXPECT_FALSE(c.convert.noClobber);
             EXPECT_EQ(c.operands, (std::vector<std::string>{"-n.apf", "--page"}));
         }},
        {"convert --form pdf --skip --rep r.jsonl -o dir --parents --from-file a --from-file=- -0 x",
         [](const CommandLine& c) { // unique beginnings of long names
             EXPECT_EQ(c.convert.format, Format::Pdf);
             EXPECT_TRUE(c.convert.skipExisting);
             EXPECT_EQ(c.convert.report, "r.jsonl");
             EXPECT_EQ(c.convert.outputDir, "dir");
             // Long names may be shortened to any unique beginning, so --form, --skip and --rep
             // resolve here; the ambiguous --p row later shows a shared beginning being refused.
             EXPECT_TRUE(c.convert.mirror); // --parents is --mirror
             EXPECT_EQ(c.convert.fromFiles, (std::vector<std::string>{"a", "-"}));
             EXPECT_TRUE(c.convert.nulSeparated);
         }},
        {"info --json a b", [](const CommandLine& c) {
             EXPECT_EQ(c.command, Command::Info);
             EXPECT_TRUE(c.json);
             EXPECT_EQ(c.operands.size(), 2u);
         }},
        {"pack --wide --normal a.pbm b.apf", [](const CommandLine& c) { EXPECT_TRUE(c.wide && c.normal); }},
        {"", {}, "no command given"},
        {"frobnicate", {}, "unknown command 'frobnicate'"},
        {"-x convert", {}, "unknown option '-x'"},
        {"convert --frob a b", {}, "unknown option '--frob'"},
        {"convert -qx a b", {}, "unknown option '-x'"},
        {"convert --json a b", {}, "unknown option '--json'"}, // info's, not convert's
        {"convert a b --format", {}, "option '--format' needs a value"},
        {"convert a b -f", {}, "option '-f' needs a value"},
        {"convert --quiet=yes a b", {}, "option '--quiet' takes no value"},
        {"convert --p 2 a b", {}, "option '--p' is ambiguous"},
        {"convert -f gif a b", {}, "unknown format 'gif'"},
        {"convert -p 0 a b", {}, "bad page number '0'"},
        {"convert -j many a b", {}, "bad number of jobs 'many'"},
        {"convert --scale 1/0 a b", {}, "bad scale '1/0'"},
        {"convert --whitespace 3 a b", {}, "bad whitespace setting '3'"},
        {"convert --whitespace 2:10 a b", {}, "bad whitespace setting '2:10' (FROM:TO needs TO no larger than FROM)"},
        {"convert --autoscale wide a b", {}, "unknown autoscale mode 'wide'"},
    };
    // For each row: a parse that succeeds when an error was wanted fails the row, and a UsageError
    // when none was wanted fails it too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        try {
            const CommandLine line = parseCommandLine(words(c.args));
            if (c.error)
                ADD_FAILURE() << "no error; wanted " << c.error;
            else
                c.check(line);
        } catch (const UsageError& e) {
            // rfind with position 0 tries a match only at the start, so the message must begin
            // with the wanted text and may carry more after it.
            if (!c.error)
                ADD_FAILURE() << "refused: " << e.what();
            else
                EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
        }
    }
}

TEST(JsonText, EscapesAndReadsBack)
{
    struct Case {
        std::string text;
        std::string want; // as a JSON parser reads it back
    } cases[] = {
        {"plain.apf", "plain.apf"},
        {"a \"b\"\\c", "a \"b\"\\c"},
        {"new\nline\ttab\r\x01\x1f\x7f", "new\nline\ttab\r\x01\x1f\x7f"},
        {"Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x93\xA0", "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x93\xA0"},
        {"latin1 \xFC.apf", "latin1 \xEF\xBF\xBD.apf"},        // not UTF-8: U+FFFD
        {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},        // a sequence cut short
        {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"}, // no overlong forms
        {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
    };
    // Each encoded string is parsed back by nlohmann::json, which proves the output is valid JSON
    // and lets the rows state the decoded text. An invalid byte becomes one replacement character
    // per byte: the cut two-byte sequence gives two, the three-byte surrogate gives three, and an
    // embedded NUL survives.
    for (const Case& c : cases) {
        const std::string json = jsonString(c.text);
        nlohmann::json read;
        ASSERT_NO_THROW(read = nlohmann::json::parse(json)) << json;
        EXPECT_EQ(read.get<std::string>(), c.want) << json;
    }
    JsonObject o;
    // The calls chain and fields appear in call order; decimal keeps 3 places, so 0.12345 prints
    // as 0.123, and raw inserts its text unescaped, so the array stays an array.
    o.text("name", "x").number("n", -3).decimal("s", 0.12345, 3).boolean("b", true).null("z").raw("a", "[1, 2]");
    EXPECT_EQ(o.str(), R"({"name": "x", "n": -3, "s": 0.123, "b": true, "z": null, "a": [1, 2]})");
}

TEST(InputList, LinesAndNulSeparatedNames)
{
    // Newline-separated names keep their inner spaces, drop a trailing carriage return and skip
    // empty lines, so three names come out of four lines.
    EXPECT_EQ(splitInputList("a.apf\nb c.apf\r\n\n/x/d.apf", false),
              (std::vector<std::string>{"a.apf", "b c.apf", "/x/d.apf"}));
    // The length 7 is given explicitly because the literal holds NUL bytes. In NUL mode a newline
    // is part of a name, and the doubled trailing NUL yields no empty name.
    EXPECT_EQ(splitInputList(std::string("a\nb\0c\0\0", 7), true), (std::vector<std::string>{"a\nb", "c"}));
    EXPECT_TRUE(splitInputList("", false).empty());
    std::vector<std::string> names;
    // An unreadable list file is reported as std::runtime_error rather than UsageError.
    EXPECT_THROW(readInputList("/nonexistent/list", false, names), std::runtime_error);
}

TEST(OutputNames, FormatsAndExtensions)
{
    struct Case {
        // nullopt means no format option was given, so the output name's extension must choose
        // one.
        std::optional<Format> given;
        bool multipage;
        const char* out;
        std::optional<Format> want; // nothing: refused
    } cases[] = {
        {std::nullopt, false, "a.pdf", Format::Pdf},
        {std::nullopt, false, "a.TIFF", Format::Tiff},
        {std::nullopt, true, "a.tif", Format::FaxTiff},
        {Format::FaxTiff, false, "a.tif", Format::FaxTiff},
        {Format::Pdf, false, "noext", Format::Pdf},
        {Format::Pdf, false, "scan.2024", Format::Pdf}, // an extension of no format
        {Format::Bmp, false, "x.BMP", Format::Bmp},
        {Format::Bmp, false, "x.png", std::nullopt},
        {Format::Bmp, false, "x.pdf", std::nullopt},
        {Format::Pdf, false, "x.apf", std::nullopt},
        {std::nullopt, false, "x.gif", std::nullopt},
        {std::nullopt, false, "dir.pdf/x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        if (c.want) {
            EXPECT_EQ(outputFormat(c.given, c.multipage, c.out), *c.want);
        } else {
            EXPECT_THROW(outputFormat(c.given, c.multipage, c.out), UsageError);
        }
    }
    // The input's extension is replaced by the format's own, whatever its case.
    EXPECT_EQ(batchOutputName(Format::Pdf, "in/a.APF", "out", false), "out/a.pdf");
    // With mirroring on, the input's directories are kept under the output directory and "." parts
    // are dropped.
    EXPECT_EQ(batchOutputName(Format::FaxTiff, "in/./b", "out", true), "out/in/b.tif");
    // A leading slash is dropped so that an absolute input still lands inside out.
    EXPECT_EQ(batchOutputName(Format::Dcx, "/abs/c.apf", "out", true), "out/abs/c.dcx");
    EXPECT_EQ(batchOutputName(Format::Dcx, "x/c.apf", "", false), "x/c.dcx"); // beside the input
}

TEST(Processors, QuotasAndAffinity)
{
    // A cpu.max line is "quota period"; "max", empty text or a negative quota mean no limit and
    // give nullopt.
    EXPECT_EQ(processorsOfQuota("max 100000"), std::nullopt);
    EXPECT_EQ(processorsOfQuota("100000 100000\n"), 1u);
    // The processor count is the quota divided by the period, rounded up: 150000/100000 is 1.5,
    // which becomes 2.
    EXPECT_EQ(processorsOfQuota("150000 100000"), 2u); // 1.5 processors keep two jobs busy
    // A tenth of a processor still yields one, so the count is never zero.
    EXPECT_EQ(processorsOfQuota("10000 100000"), 1u);
    EXPECT_EQ(processorsOfQuota(""), std::nullopt);
    EXPECT_EQ(processorsOfQuota("-1 100000"), std::nullopt);

    // A group inside a group: the lower limit of the two holds.
    kfx::test::TempDir dir;
    // Builds a small cgroup v2 tree under a temporary directory so that the limits can be set
    // freely.
    std::filesystem::create_directories(dir.path("v2/outer/inner"));
    auto put = [&](const std::string& name, const std::string& text) {
        kfx::test::Bytes bytes(text.begin(), text.end());
        dir.write(name, bytes);
    };
    put("v2/cpu.max", "max 100000\n");
    put("v2/outer/cpu.max", "300000 100000\n");
    put("v2/outer/inner/cpu.max", "max 100000\n");
    // The "0::" line names the group; the limits from the root down to it are compared: max, 3 and
    // max give 3.
    EXPECT_EQ(cgroupProcessors(dir.path("v2"), "0::/outer/inner\n"), 3u);
    put("v2/outer/inner/cpu.max", "200000 100000\n");
    EXPECT_EQ(cgroupProcessors(dir.path("v2"), "0::/outer/inner\n"), 2u);
    // At the root only "max" is seen, so there is no limit.
    EXPECT_EQ(cgroupProcessors(dir.path("v2"), "0::/\n"), std::nullopt);
    EXPECT_EQ(cgroupProcessors(dir.path("v2"), "4:memory:/x\n"), std::nullopt); // no v2 line
    std::filesystem::create_directories(dir.path("v1/job"));
    put("v1/cpu.cfs_quota_us", "-1\n");
    put("v1/job/cpu.cfs_quota_us", "50000\n");
    put("v1/job/cpu.cfs_period_us", "100000\n");
    // In v1 the line listing the cpu controller locates /job; its 50000/100000 rounds up to 1, and
    // the root's -1 means unlimited.
    EXPECT_EQ(cgroupV1Processors(dir.path("v1"), "3:cpu,cpuacct:/job\n0::/\n"), 1u);

    // As taskset does: the affinity mask bounds the count.
    cpu_set_t saved;
    // Saves the current affinity mask so it can be restored below; leaving it changed would shrink
    // later tests' processor counts.
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    const unsigned all = usableProcessors();
    // usableProcessors may be lower than the mask's count when a quota also applies, so only an
    // upper bound is checked.
    EXPECT_LE(all, static_cast<unsigned>(CPU_COUNT(&saved)));
    cpu_set_t one;
    CPU_ZERO(&one);
    // Picks the first processor the process is allowed to run on, so the narrowed mask holds
    // exactly one.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(usableProcessors(), 1u);
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    // With the mask restored, the count returns to what it was before.
    EXPECT_EQ(usableProcessors(), all);
}

} // namespace
