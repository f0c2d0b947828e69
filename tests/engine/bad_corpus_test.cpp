// The damaged and hostile faxes of tests/fixtures/bad/: each gives its
// result, with both decoders, and never hangs or crashes.
#include "test_support.h"

#include <gtest/gtest.h>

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

} // namespace
