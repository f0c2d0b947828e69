// The damaged and hostile faxes of tests/fixtures/bad/: each gives its
// result, with both decoders, and never hangs or crashes.
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace kfx::test;

struct Expected {
    const char* file;
    int result;
    int lines; // -1: not fixed (damaged data)
};

const Expected kCorpus[] = {
    {"empty.apf", ecDeviceRead, 0},
    {"signature5.apf", ecDeviceRead, 0},
    {"header-only-3-pages.apf", ecDeviceRead, 0},
    {"datalength-past-end.apf", ecFaxBadFormat, 2},
    {"negative-datalength.apf", ecFaxBadFormat, 0},
    {"chain-to-itself.apf", ecFaxBadFormat, 0},
    {"pagecount-65535.apf", ecDeviceRead, 0},
    {"chunk-length-0.apf", 0, 3},
    {"chunk-length-4097.apf", 0, 600},
    {"chunk-length-65535.apf", ecDeviceRead, 0},
    {"chunked-without-end.apf", ecDeviceRead, 4},
    {"all-zero-data.apf", 0, 0},
    {"all-ones-data.apf", 0, 0},
    {"lines-4096-pixels.apf", 0, 0},
    {"page-of-100000-lines.apf", 0, 100000},
    {"runs-before-any-eol.apf", 0, 0},
    {"checkerboard.apf", 0, 400},
    {"5000-empty-pages.apf", 0, 0},
    {"random-bit-flips.apf", ecDeviceRead, -1},
};

std::string corpus(const char* name)
{
    return std::string(BAD_CORPUS_DIR) + "/" + name;
}

TEST(BadCorpus, EachFileGivesItsResult)
{
    for (const Expected& e : kCorpus) {
        for (bool reference : {false, true}) {
            Unpacker u;
            u->ReferenceDecoder = reference;
            const int result = upUnpackFile(*u, corpus(e.file).c_str());
            EXPECT_EQ(result, e.result) << e.file << (reference ? " (bit walk)" : "");
            if (e.lines >= 0) {
                EXPECT_EQ(static_cast<int>(u.rec.lines().size()), e.lines) << e.file;
            }
        }
    }
}

TEST(BadCorpus, StoresStayInProportionToTheLines)
{
    for (const Expected& e : kCorpus) {
        Unpacker u;
        const int result = upUnpackFileToBuffer(*u, corpus(e.file).c_str());
        if (result == 0 && u->StoreLines > 0) {
            // Rows of at most 256 bytes: nothing beyond what the lines need.
            EXPECT_LE(u->StoreHandle.size(), std::size_t{u->StoreLines} * 256) << e.file;
            EXPECT_LE(u->StoreHandle.capacity(), std::size_t{u->StoreLines} * 256 + 1024 * 256) << e.file;
        }
        upReleaseStore(*u);
    }
}

// The bombs: a whole-file decode reads each byte of the file once at most,
// however the pages' lengths lie, and a store stops at its row limit as the
// lines arrive, long before the page ends.
TEST(BadCorpus, BombsCostTheirSizeAtMost)
{
    for (const char* bomb : {"bomb-chunked-run-on.apf", "bomb-plain-run-on.apf", "bomb-dense-page.apf",
                             "bomb-empty-pages.apf"}) {
        const std::string f = corpus(bomb);
        const auto size = static_cast<std::int64_t>(std::filesystem::file_size(f));
        Unpacker u;
        upUnpackFile(*u, f.c_str());
        EXPECT_LE(u->BytesUnpacked, size) << bomb;
        EXPECT_LE(u.rec.lines().size(), static_cast<std::size_t>(size * 8 / 21)) << bomb;
    }
    Unpacker u;
    u->StoreRowLimit = 32767;
    u->StoreLimitCode = ecBmpTooTall;
    const std::string dense = corpus("bomb-dense-page.apf");
    EXPECT_EQ(upUnpackFileToBuffer(*u, dense.c_str()), ecBmpTooTall);
    EXPECT_LT(u->BytesUnpacked, static_cast<std::int32_t>(std::filesystem::file_size(dense) / 2));
    EXPECT_EQ(u->StoreHandle.capacity(), 0u);
}

} // namespace
