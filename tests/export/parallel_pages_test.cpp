// Pages decoded and coded on several threads give the files one thread
// gives, byte for byte, and fail the same way on the same page.
#include "export/page_files.h"
#include "export/writers.h"
#include "export_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

namespace {

using namespace kfx::test;
using kfx::RasterPage;

// The outcome of one conversion: the return code, the bytes of the output file (left empty when no
// file exists afterwards) and the record's BadCodes count after the call.
struct Made {
    int code = 0;
    Bytes bytes;
    unsigned badCodes = 0;
};

// A record with nothing watching it, so that its Threads decide.
Made convert(const std::string& fax, const std::string& out, bool pdf, std::uint8_t coding, unsigned threads,
             bool whitespace)
{
    std::unique_ptr<TUnpackFax> r;
    if (upInitFaxUnpacker(r, nullptr, nullptr) != 0)
        throw std::runtime_error("upInitFaxUnpacker failed");
    // ufYield is switched off on every record built here, so the one-thread and three-thread runs
    // differ only in Threads.
    upOptionsOff(*r, ufYield);
    r->Threads = threads;
    r->Coding = coding;
    if (whitespace)
        upSetWhitespaceCompression(*r, 8, 2);
    std::filesystem::remove(out);
    Made m;
    m.code = pdf ? upUnpackFileToPdf(*r, fax.c_str(), out.c_str()) : upUnpackFileToFaxTiff(*r, fax.c_str(), out.c_str());
    if (std::filesystem::exists(out))
        m.bytes = readFile(out);
    // Read after the call so that damaged input, which counts bad codes, can be compared between
    // thread counts.
    m.badCodes = r->BadCodes;
    return m;
}

// Pages of both widths and resolutions, some blank, some with long runs.
std::vector<RasterPage> mixedPages()
{
    // A fixed seed makes the mixed fax the same on every run of the test.
    std::mt19937 rng(7);
    std::vector<RasterPage> pages;
    for (unsigned n = 0; n < 9; ++n) {
        // Pages 1, 4 and 7 are 2048 wide and the others 1728, heights run from 40 to 144 (40 + 13
        // × 8), and even-numbered pages are high resolution.
        RasterPage p(n % 3 == 1 ? 2048 : 1728, 40 + 13 * n, n % 2 == 0);
        // Page 4 gets no rectangles and stays blank: a 2048-wide, 92-line, high-resolution page.
        if (n != 4)
            for (unsigned k = 0; k < 60; ++k)
                p.fillRect(rng() % p.width, rng() % p.height, 1 + rng() % 300, 1 + rng() % 5);
        pages.push_back(p);
    }
    return pages;
}

TEST(ParallelPages, SameFilesAsOneThread)
{
    TempDir dir;
    const std::string sample = SAMPLE_FAX;
    const std::string mixed = dir.write("mixed.apf", kfx::buildApfFile(mixedPages()));
    // The sample and the mixed fax are tried every way; each .apf file from the damaged corpus is
    // added after them.
    std::vector<std::string> faxes = {sample, mixed};
    for (const auto& e : std::filesystem::directory_iterator(BAD_CORPUS_DIR))
        if (e.path().extension() == ".apf")
            faxes.push_back(e.path().string());
    struct Way {
        const char* name;
        bool pdf;
        std::uint8_t coding;
        bool whitespace;
    };
    const Way ways[] = {{"PDF, Group 4", true, kCodingDefault, false},
                        {"PDF, one-dimensional", true, kCodingGroup3, false},
                        {"fax TIFF", false, kCodingDefault, false},
                        {"fax TIFF, Group 4, blank runs squeezed", false, kCodingGroup4, true},
                        {"fax TIFF, PackBits", false, kCodingPackBits, false}};
    unsigned written = 0;
    for (const std::string& fax : faxes)
        for (const Way& w : ways) {
            // The damaged faxes show their faults through both codes; the
            // other ways differ only in what codes the pages.
            const bool plain = !w.whitespace && (w.pdf ? w.coding == kCodingDefault : w.coding != kCodingPackBits);
            // So a damaged fax runs two ways, while the sample and the mixed fax run all five.
            if (fax != sample && fax != mixed && !plain)
                continue;
            // The two thread counts write to different paths, so one result cannot overwrite the
            // other before they are compared.
            const Made one = convert(fax, dir.path("one"), w.pdf, w.coding, 1, w.whitespace);
            const Made three = convert(fax, dir.path("three"), w.pdf, w.coding, 3, w.whitespace);
            const std::string what = fax + ", " + w.name;
            EXPECT_EQ(three.code, one.code) << what;
            EXPECT_EQ(three.badCodes, one.badCodes) << what;
            // Compared with == so that a mismatch reports only `what` and does not print both byte
            // vectors.
            EXPECT_TRUE(three.bytes == one.bytes) << what;
            // A failed conversion must leave no file, whether it ran on one thread or three.
            if (one.code == 0)
                ++written;
            else
                EXPECT_TRUE(one.bytes.empty() && three.bytes.empty()) << what << ": a failed file stays behind";
        }
    // The sample and the mixed fax can give at most 10 written files (2 × 5 ways), so getting past
    // 20 needs at least 11 successful runs on damaged corpus faxes.
    EXPECT_GT(written, 20u);
}

// A file a page: the same files, and on a damaged fax the same failure with
// no file made.
TEST(ParallelPages, SameFilesAPageAsOneThread)
{
    using kfx::exporting::PageFileFormat;
    TempDir dir;
    // The sample fax, the generated mixed fax and three named damaged faxes from the corpus.
    const std::string faxes[] = {SAMPLE_FAX, dir.write("mixed.apf", kfx::buildApfFile(mixedPages())),
                                 std::string(BAD_CORPUS_DIR) + "/random-bit-flips.apf",
                                 std::string(BAD_CORPUS_DIR) + "/datalength-past-end.apf",
                                 std::string(BAD_CORPUS_DIR) + "/lines-4096-pixels.apf"};
    const std::pair<PageFileFormat, const char*> formats[] = {
        {PageFileFormat::Png, "png"}, {PageFileFormat::Bmp, "bmp"}, {PageFileFormat::Pcx, "pcx"}};
    for (const std::string& fax : faxes)
        for (const auto& [format, ext] : formats) {
            // Holds one entry per thread count: made[0] for one thread and made[1] for three, each
            // with the return code and the files' bytes in name order.
            std::vector<std::pair<int, std::vector<Bytes>>> made;
            for (unsigned threads : {1u, 3u}) {
                const std::string folder = dir.path(std::to_string(threads));
                // The folder is emptied and created again, so the listing below sees only the
                // pages this run wrote.
                std::filesystem::remove_all(folder);
                std::filesystem::create_directory(folder);
                std::unique_ptr<TUnpackFax> r;
                ASSERT_EQ(upInitFaxUnpacker(r, nullptr, nullptr), 0);
                upOptionsOff(*r, ufYield);
                r->Threads = threads;
                // Every page file is written under the prefix "p" inside the folder; the exact
                // names are left to the writer, which is why the folder is listed instead.
                const int code = kfx::exporting::upUnpackFileToPageFiles(*r, fax.c_str(), (folder + "/p").c_str(),
                                                                         format, ext);
                std::vector<std::string> names;
                for (const auto& e : std::filesystem::directory_iterator(folder))
                    names.push_back(e.path().string());
                // Directory iteration has no set order, so the names are sorted before the files
                // are paired up between the two runs.
                std::sort(names.begin(), names.end());
                std::vector<Bytes> files;
                for (const std::string& name : names)
                    files.push_back(readFile(name));
                made.emplace_back(code, files);
            }
            const std::string what = fax + ", " + ext;
            EXPECT_EQ(made[1].first, made[0].first) << what;
            EXPECT_TRUE(made[1].second == made[0].second) << what;
            // A file must exist exactly when the code is 0: success writes at least one page file,
            // and failure writes none.
            EXPECT_EQ(made[0].first == 0, !made[0].second.empty()) << what;
        }
}

} // namespace
