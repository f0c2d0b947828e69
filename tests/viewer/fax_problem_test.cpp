// The reasons given for a fax or page that cannot be shown, for each way a
// file can be wrong.
#include "fake_host.h"
#include "errors/exceptions.h"
#include "viewer/fax_problem.h"

namespace {

using namespace kfx::test;
using kfx::viewer::faxProblem;

// Each case gives a file, an error code and the page at which it arose, and expects the sentence
// faxProblem builds from them.
TEST(FaxProblem, EachKindOfDamageIsNamed)
{
    TempDir dir;
    const Bytes good = kfx::buildApfFile({cornerPage(1728, 20)});
    // A page stream of one white line between end-of-line marks, cut into chunks of 9 by chunked;
    // it serves as page data that ends before its page does.
    const Bytes runsOff = chunked(StreamBuilder().eol().white(1728).eol().take(), 9);
    struct Case {
        const char* name;
        std::string file;
        int code;
        unsigned page;
        std::string want;
    };
    // The same missing path gives the library's own message at page 0, before anything was opened,
    // and "the file was removed" at page 2, once a fax had been shown.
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
        // faxProblem is handed only the path, the code and the page, so the expected text comes
        // from those three values and the file on disk.
        EXPECT_EQ(faxProblem(c.file, c.code, c.page), c.want);
    }
}

} // namespace
