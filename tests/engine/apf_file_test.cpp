/*
 * Tests the APF readers one level below the converter: the six-byte signature check, the
 * file-header reader's result codes, and the page-header lookup along a fax's chain of pages. Each
 * case writes its bytes into a temporary folder with withSignature or apfFile, then compares the
 * call's result with the code expected for that file. Failed page-header lookups must leave the
 * caller's record as it was, while a rejected file header is still copied out.
 */
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace kfx::test;

// Signature bytes, then zeros up to size. A size below the signature's length cuts it short, so
// ("APF10", 5) gives just those five bytes.
Bytes withSignature(const std::string& sig, std::size_t size)
{
    Bytes b(sig.begin(), sig.end());
    b.resize(size, 0);
    return b;
}

TEST(AwIsAnAPFFile, LooksAtTheSixSignatureBytesOnly)
{
    TempDir dir;
    struct Case {
        const char* name;
        Bytes content;
        bool want;
    } cases[] = {
        {"exact six bytes", withSignature(std::string("APF10\x1A", 6), 6), true},
        {"full header", withSignature(std::string("APF10\x1A", 6), 64), true},
        {"wrong last byte", withSignature(std::string("APF10\x1B", 6), 64), false},
        {"lower case", withSignature(std::string("apf10\x1A", 6), 64), false},
        {"five bytes", withSignature("APF10", 5), false},
        {"empty", {}, false},
    };
    // Every case rewrites the same file "f", so no earlier case's bytes linger.
    for (const Case& c : cases)
        EXPECT_EQ(awIsAnAPFFile(dir.write("f", c.content).c_str()), c.want) << c.name;
    EXPECT_FALSE(awIsAnAPFFile(dir.path("missing").c_str()));
    // dir.path("") names the temporary folder itself, so a directory must be rejected like any
    // other non-fax.
    EXPECT_FALSE(awIsAnAPFFile(dir.path("").c_str())); // the directory itself
    EXPECT_FALSE(awIsAnAPFFile(nullptr));
}

TEST(UpGetFaxHeader, ResultsByFile)
{
    TempDir dir;
    // Only bytes 32 to 37 keep what apfFile wrote. Offset 32 holds the page count, as
    // KeepsTheBytesOfAWrongSignature shows, so a header passes on its signature and these fields
    // alone.
    Bytes good = apfFile({});
    // Date, station identifier and reserved bytes may hold anything.
    for (std::size_t i = 6; i < 32; ++i)
        good[i] = 0xA5;
    for (std::size_t i = 38; i < 64; ++i)
        good[i] = 0x5A;
    struct Case {
        const char* name;
        Bytes content;
        int want;
    } cases[] = {
        {"good", good, 0},
        {"signature only", withSignature(std::string("APF10\x1A", 6), 6), ecDeviceRead},
        {"wrong signature", withSignature(std::string("APF10\x1B", 6), 64), ecFaxBadFormat},
        {"lower case", withSignature(std::string("apf10\x1A", 6), 64), ecFaxBadFormat},
    };
    for (const Case& c : cases) {
        TFaxHeaderRec h{};
        EXPECT_EQ(upGetFaxHeader(nullptr, dir.write("f", c.content).c_str(), h), c.want)
            << c.name;
    }
    TFaxHeaderRec h{};
    // A missing file gives -2 and a missing folder gives -3. An empty name and a null name both
    // give -2, the same as a missing file.
    EXPECT_EQ(upGetFaxHeader(nullptr, dir.path("missing").c_str(), h), -2);
    EXPECT_EQ(upGetFaxHeader(nullptr, dir.path("none/x").c_str(), h), -3);
    EXPECT_EQ(upGetFaxHeader(nullptr, "", h), -2);
    EXPECT_EQ(upGetFaxHeader(nullptr, nullptr, h), -2);
}

TEST(UpGetFaxHeader, KeepsTheBytesOfAWrongSignature)
{
    TempDir dir;
    // "APF11" differs from the good signature only at index 4. The header read so far is still
    // copied out, page count included.
    Bytes b = withSignature(std::string("APF11\x1A", 6), 64);
    b[32] = 7;
    TFaxHeaderRec h{};
    ASSERT_EQ(upGetFaxHeader(nullptr, dir.write("f", b).c_str(), h), ecFaxBadFormat);
    EXPECT_EQ(h.Signature[4], '1');
    EXPECT_EQ(h.PageCount, 7);
}

TEST(UpGetPageHeader, WalksThePageChain)
{
    TempDir dir;
    const std::string f = dir.write(
        "f", apfFile({{pfChunked, Bytes(10, 1)}, {pfHighResolution | pfWide, Bytes(3, 2)}}));
    TPageHeaderRec h{};
    // Page 2 is asked for before page 1, so neither lookup depends on an earlier call having
    // walked the chain.
    ASSERT_EQ(upGetPageHeader(nullptr, f.c_str(), 2, h), 0);
    EXPECT_EQ(h.DataLength, 3);
    EXPECT_EQ(h.PageFlags, pfHighResolution | pfWide);
    ASSERT_EQ(upGetPageHeader(nullptr, f.c_str(), 1, h), 0);
    EXPECT_EQ(h.DataLength, 10);
    EXPECT_EQ(h.PageFlags, pfChunked);
}

TEST(UpGetPageHeader, Failures)
{
    TempDir dir;
    const std::string none = dir.write("none", apfFile({}));
    const std::string two = dir.write("two", apfFile({{0, Bytes(4)}, {0, Bytes(4)}}));
    // The first page claims more data than the file holds.
    const std::string lying = dir.write("lying", apfFile({{0, Bytes(4), 5000}, {0, Bytes(4)}}));
    // A page count that promises pages the file does not have.
    const std::string shortFile = dir.write("short", apfFile({{0, Bytes(4)}}, 3));
    struct Case {
        const char* name;
        std::string file;
        unsigned page;
        int want;
    } cases[] = {
        {"no pages", none, 1, ecFaxBadFormat},
        {"page count + 1", two, 3, ecFaxBadFormat},
        {"page 0", two, 0, ecBadArgument},
        {"chain past the end", lying, 2, ecDeviceRead},
        {"missing page header", shortFile, 2, ecDeviceRead},
    };
    for (const Case& c : cases) {
        TPageHeaderRec h{};
        // A sentinel: any write into h on failure would change it.
        h.DataLength = 12345;
        EXPECT_EQ(upGetPageHeader(nullptr, c.file.c_str(), c.page, h), c.want) << c.name;
        EXPECT_EQ(h.DataLength, 12345) << c.name << ": header written on failure";
    }
}

} // namespace
