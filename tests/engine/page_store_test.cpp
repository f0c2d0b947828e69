/*
 * Tests that unpacking into the record's store or into a memory bitmap trims, pads, compresses and
 * scales rows, and that a failed unpack leaves the record's settings as they were. Each test draws
 * RasterPages, writes them as an APF file in a TempDir, runs an unpack call on an Unpacker, then
 * reads rows back through StoreBits and StoreWidth or through desc.Bitmap. In the store a 1 bit is
 * black; in the bitmaps unpacked here with the last argument true, black is 0. upReleaseStore
 * empties the store between unpacks on the same record.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kfx::test;
using kfx::RasterPage;

std::string writeFax(const TempDir& dir, const std::vector<RasterPage>& pages)
{
    return dir.write("f.apf", kfx::buildApfFile(pages));
}

// Store rows lie StoreWidth bytes apart from StoreBits(), so y must be below StoreLines.
Bytes storeRow(const TUnpackFax& r, unsigned y)
{
    const std::uint8_t* row = r.StoreBits() + std::size_t{y} * r.StoreWidth;
    return Bytes(row, row + r.StoreWidth);
}

TEST(PageStore, RowsAreTrimmedToTheUsedWidth)
{
    // wantWidth is bytes per stored row: the used width, up to the last byte holding black,
    // rounded up to an even count, e.g. blackX 16 is in byte 2, giving 3 used bytes and 4 stored.
    struct Case {
        const char* name;
        unsigned pageWidth;
        unsigned blackX; // one black pixel on line 3
        unsigned wantWidth;
    } cases[] = {
        {"first pixel", 1728, 0, 2},     // used width 1 byte, rounded up to 2
        {"third byte", 1728, 16, 4},     // odd used width 3: one pad byte
        {"byte 215", 1728, 1727, 216},
        {"wide page, right edge", 2048, 2047, 256},
    };
    for (const Case& c : cases) {
        RasterPage page(c.pageWidth, 5);
        page.setPixel(c.blackX, 3);
        TempDir dir;
        const std::string f = writeFax(dir, {page});
        Unpacker u;
        ASSERT_EQ(upUnpackPageToBuffer(*u, f.c_str(), 1, false), 0) << c.name;
        EXPECT_EQ(u->StoreWidth, c.wantWidth) << c.name;
        ASSERT_EQ(u->StoreLines, 5u) << c.name;
        EXPECT_EQ(u->StoreHandle.size(), std::size_t{5} * c.wantWidth) << c.name;
        Bytes want(c.wantWidth, 0);
        // Bits run most significant first: blackX 1727 lands in byte 215 with mask 0x80 >> 7 =
        // 0x01.
        want[c.blackX / 8] = static_cast<std::uint8_t>(0x80u >> (c.blackX % 8));
        EXPECT_EQ(storeRow(*u, 3), want) << c.name;
        EXPECT_EQ(storeRow(*u, 4), Bytes(c.wantWidth, 0)) << c.name;
        upReleaseStore(*u);
        EXPECT_EQ(u->StoreBits(), nullptr);
    }
}

TEST(PageStore, BitmapsAreInvertedWithWhitePadBytes)
{
    RasterPage page(1728, 4);
    page.setPixel(0, 0);
    page.setPixel(16, 2); // used width 3 bytes: one pad byte per row
    TempDir dir;
    const std::string f = writeFax(dir, {page});
    Unpacker u;
    TMemoryBitmapDesc desc;
    // Width 32 is the 4 stored bytes of the row times 8; pixel 0 black turns bit 7 of byte 0 to 0,
    // giving 0x7F.
    ASSERT_EQ(upUnpackPageToBitmap(*u, f.c_str(), 1, desc, true), 0);
    ASSERT_NE(desc.Bitmap, nullptr);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 4u);
    const auto* row0 = desc.Bitmap->row(0);
    EXPECT_EQ(row0[0], 0x7F);
    EXPECT_EQ(row0[1], 0xFF);
    EXPECT_EQ(row0[3], 0xFF); // pad byte, white
    EXPECT_EQ(desc.Bitmap->row(2)[2], 0x7F);
    // After the bitmap unpack the record is back in callback mode, without inversion.
    EXPECT_FALSE(u->Invert);
    EXPECT_EQ(u->OutputLine, Recorder::callback);
}

TEST(PageStore, GrowsByBlocksOf1024Lines)
{
    // 1024 lines fill exactly one block; one more line needs a second block.
    for (unsigned lines : {1024u, 1025u}) {
        RasterPage page(1728, lines);
        page.setPixel(0, lines - 1);
        TempDir dir;
        const std::string f = writeFax(dir, {page});
        Unpacker u;
        ASSERT_EQ(upUnpackPageToBuffer(*u, f.c_str(), 1, false), 0);
        EXPECT_EQ(u->StoreLines, lines);
        EXPECT_EQ(u->StoreBlocks, lines == 1024 ? 1u : 2u);
        EXPECT_EQ(storeRow(*u, lines - 1)[0], 0x80);
    }
}

TEST(PageStore, CompressedBlankLinesBecomeWhiteRows)
{
    RasterPage page(1728, 14);
    page.fillRect(0, 0, 24, 1);
    page.fillRect(0, 13, 24, 1);
    TempDir dir;
    const std::string f = writeFax(dir, {page});
    Unpacker u;
    ASSERT_EQ(upSetWhitespaceCompression(*u, 10, 2), 0);
    ASSERT_EQ(upUnpackPageToBuffer(*u, f.c_str(), 1, false), 0);
    // With compression (10, 2) the 12 blank lines between rows 0 and 13 come out as 2, so 1 + 2 +
    // 1 = 4 lines are stored.
    ASSERT_EQ(u->StoreLines, 4u);
    EXPECT_EQ(storeRow(*u, 1), Bytes(4, 0));
    // 24 black pixels are three 0xFF bytes, plus one pad byte to make the width even.
    EXPECT_EQ(storeRow(*u, 3), (Bytes{0xFF, 0xFF, 0xFF, 0}));

    // Inverted, the same blank rows are 0xFF.
    TMemoryBitmapDesc desc;
    ASSERT_EQ(upUnpackPageToBitmap(*u, f.c_str(), 1, desc, true), 0);
    EXPECT_EQ(desc.Bitmap->row(1)[0], 0xFF);
}

TEST(PageStore, AWholeFileStacksItsPages)
{
    TempDir dir;
    RasterPage a(1728, 30), b(2048, 20), c(1728, 10);
    a.setPixel(0, 0);
    b.setPixel(2047, 0);
    c.setPixel(0, 9);
    const std::string f = writeFax(dir, {a, b, c});
    Unpacker u;
    TMemoryBitmapDesc desc;
    ASSERT_EQ(upUnpackFileToBitmap(*u, f.c_str(), desc, true), 0);
    // Heights stack, 30 + 20 + 10 = 60, and the width is that of the widest page; b's first row is
    // bitmap row 30.
    EXPECT_EQ(desc.Height, 60u);
    EXPECT_EQ(desc.Width, 2048u);
    EXPECT_FALSE(desc.Bitmap->pixel(0, 0));  // black is 0
    EXPECT_FALSE(desc.Bitmap->pixel(2047, 30));
    EXPECT_FALSE(desc.Bitmap->pixel(0, 59));
    EXPECT_TRUE(desc.Bitmap->pixel(1, 59));
}

TEST(PageStore, Scaling)
{
    RasterPage page(1728, 1100);
    page.fillRect(0, 0, 1728, 1);
    TempDir dir;
    const std::string f = writeFax(dir, {page});
    struct Case {
        unsigned hm, hd, vm, vd;
        unsigned wantWidth, wantHeight, wantRowBytes;
    } cases[] = {
        {1, 2, 1, 3, 864, 366, 108},
        {259, 864, 1, 1, 518, 1100, 66}, // 518 pixels: rows of 528
        {2, 1, 2, 1, 3456, 2200, 432},
    };
    for (const Case& c : cases) {
        Unpacker u;
        upSetScaling(*u, c.hm, c.hd, c.vm, c.vd);
        TMemoryBitmapDesc desc;
        ASSERT_EQ(upUnpackPageToBitmap(*u, f.c_str(), 1, desc, true), 0);
        EXPECT_EQ(desc.Width, c.wantWidth);
        EXPECT_EQ(desc.Height, c.wantHeight);
        // The same record unpacks again to the buffer, so the scaling set above still holds and
        // both outputs must agree.
        ASSERT_EQ(upUnpackPageToBuffer(*u, f.c_str(), 1, false), 0);
        EXPECT_EQ(u->StoreLines, c.wantHeight);
        EXPECT_EQ(u->StoreWidth, c.wantRowBytes);
        EXPECT_EQ(u->StoreHandle.size(), std::size_t{c.wantHeight} * c.wantRowBytes);
    }
}

TEST(PageStore, ShrinkingKeepsThinBlackStrokes)
{
    // One-pixel lines, horizontal and vertical, on an otherwise white page.
    RasterPage page(1728, 64);
    page.fillRect(5, 0, 1, 64);
    page.fillRect(0, 33, 1728, 1);
    TempDir dir;
    const std::string f = writeFax(dir, {page});
    Unpacker u;
    upSetScaling(*u, 1, 4, 1, 4);
    ASSERT_EQ(upUnpackPageToBuffer(*u, f.c_str(), 1, false), 0); // 1 = black
    ASSERT_EQ(u->StoreLines, 16u);
    EXPECT_EQ(storeRow(*u, 0)[0], 0x40); // x 5 -> 1
    EXPECT_EQ(storeRow(*u, 8)[10], 0xFF); // y 33 -> 8
    TMemoryBitmapDesc desc;
    ASSERT_EQ(upUnpackPageToBitmap(*u, f.c_str(), 1, desc, true), 0); // 0 = black
    EXPECT_FALSE(desc.Bitmap->pixel(1, 0));
    EXPECT_FALSE(desc.Bitmap->pixel(100, 8));
    EXPECT_TRUE(desc.Bitmap->pixel(100, 7));
}

TEST(PageStore, EmptyPages)
{
    TempDir dir;
    const std::string f = writeFax(dir, {RasterPage(1728, 50)});
    Unpacker u;
    ASSERT_EQ(upUnpackPageToBuffer(*u, f.c_str(), 1, false), 0);
    EXPECT_EQ(u->StoreLines, 50u); // blank lines are lines
    upReleaseStore(*u);
    // With compression at (10, 10) the page's blank lines all vanish.
    ASSERT_EQ(upSetWhitespaceCompression(*u, 10, 10), 0);
    ASSERT_EQ(upUnpackPageToBuffer(*u, f.c_str(), 1, false), 0);
    EXPECT_EQ(u->StoreLines, 0u);
    EXPECT_EQ(u->StoreBits(), nullptr);
    TMemoryBitmapDesc desc;
    desc.Width = 7;
    // The empty result overwrites the 7 put in Width beforehand, and no bitmap is made.
    ASSERT_EQ(upUnpackPageToBitmap(*u, f.c_str(), 1, desc, true), 0);
    EXPECT_EQ(desc.Width, 0u);
    EXPECT_EQ(desc.Height, 0u);
    EXPECT_EQ(desc.Bitmap, nullptr);
}

TEST(PageStore, FailuresLeaveTheRecordAsBefore)
{
    TempDir dir;
    // A page without an end whose chunks run off the end of the file.
    const std::string f = dir.write(
        "bad.apf", apfFile({{pfChunked, chunked(StreamBuilder().eol().white(1728).eol().take(), 99)}}));
    Unpacker u;
    TMemoryBitmapDesc desc;
    desc.Width = 7;
    EXPECT_EQ(upUnpackPageToBitmap(*u, f.c_str(), 1, desc, true), ecDeviceRead);
    // A failed bitmap unpack leaves the caller's descriptor untouched.
    EXPECT_EQ(desc.Width, 7u);
    EXPECT_EQ(upUnpackFileToBuffer(*u, f.c_str()), ecDeviceRead);
    EXPECT_EQ(upUnpackPageToBuffer(*u, f.c_str(), 2, false), ecFaxBadFormat);
    EXPECT_EQ(upUnpackPageToBuffer(*u, f.c_str(), 0, false), ecBadArgument);
    EXPECT_EQ(u->StoreBits(), nullptr);
    EXPECT_EQ(u->Bitmap, nullptr);
    EXPECT_EQ(u->OutputLine, Recorder::callback);
    EXPECT_FALSE(u->ToBuffer);
    EXPECT_FALSE(u->Invert);
    // The buffered modes route lines away from the recorder, so even the failed decodes leave no
    // recorded calls.
    EXPECT_TRUE(u.rec.calls.empty());
}

TEST(PageStore, ScaledCallbackModeHandsOverRows)
{
    RasterPage a(1728, 40), b(1728, 20);
    a.fillRect(0, 0, 16, 40);
    TempDir dir;
    const std::string f = writeFax(dir, {a, b});
    Unpacker u;
    upSetScaling(*u, 1, 2, 1, 2);
    ASSERT_EQ(upUnpackPage(*u, f.c_str(), 1), 0);
    // Halving 40 lines gives 20 rows; the 16 black pixels shrink to 8, one 0xFF byte, with one pad
    // byte making the row even.
    ASSERT_EQ(u.rec.lines().size(), 20u);
    EXPECT_EQ(u.rec.lines()[0], (Bytes{0xFF, 0x00}));
    EXPECT_EQ(u.rec.count(lfStarting), 1);
    EXPECT_EQ(u.rec.count(lfEnding), 1);

    Unpacker whole;
    upSetScaling(*whole, 1, 2, 1, 2);
    ASSERT_EQ(upUnpackFile(*whole, f.c_str()), 0);
    // 20 + 10 = 30 halved rows over both pages; the store is released once the file is done.
    EXPECT_EQ(whole.rec.lines().size(), 30u);
    EXPECT_EQ(whole.rec.calls.back().page, 2u);
    EXPECT_EQ(whole->StoreBits(), nullptr);
}

} // namespace
