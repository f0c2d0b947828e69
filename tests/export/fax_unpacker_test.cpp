#include "export/fax_unpacker.h"
#include "export_support.h"

#include <gtest/gtest.h>

namespace {

using namespace kfx::test;
using kfx::RasterPage;

std::string normalFax(const TempDir& dir, unsigned lines = 100)
{
    RasterPage p(1728, lines, false);
    p.fillRect(0, 0, 1728, lines); // black everywhere: nothing is trimmed
    return dir.write("A.apf", kfx::buildApfFile({p}));
}

TEST(FaxUnpacker, DefaultsAndProperties)
{
    TDuzFaxUnpacker u;
    EXPECT_EQ(u.Options(), TUnpackerOptionsSet{uoYield});
    EXPECT_EQ(u.AutoScaleMode(), asDoubleHeight);
    EXPECT_EQ(u.HorizMult(), 1u);
    u.SetHorizMult(3);
    u.SetHorizMult(0);
    EXPECT_EQ(u.HorizMult(), 3u);

    u.SetInFileName("/fax/A.APF");
    EXPECT_EQ(u.OutFileName(), "/fax/A");
    u.SetOutFileName("/out/B.GIF");
    u.SetInFileName("/fax/A.APF"); // unchanged: nothing happens
    EXPECT_EQ(u.OutFileName(), "/out/B.GIF");
    // A name that differs only in case is another file.
    u.SetInFileName("/fax/a.apf");
    EXPECT_EQ(u.InFileName(), "/fax/a.apf");
    EXPECT_EQ(u.OutFileName(), "/fax/a");
    u.SetInFileName("/fax.d/noext");
    EXPECT_EQ(u.OutFileName(), "/fax.d/noext");
}

TEST(FaxUnpacker, ConvertsUnderTheDefaultOutputName)
{
    TempDir dir;
    TDuzFaxUnpacker u;
    u.SetInFileName(normalFax(dir));
    u.UnpackFileToPcx();
    u.UnpackFileToTiff();
    u.UnpackFileToBmp();
    u.UnpackFileToDcx();
    for (const char* name : {"A.PCX", "A.TIF", "A.BMP", "A.DCX"})
        EXPECT_TRUE(std::filesystem::exists(dir.path(name))) << name;
    // An output name with an extension is used as it is.
    u.SetOutFileName(dir.path("B.GIF"));
    u.UnpackPageToPcx(1);
    EXPECT_TRUE(std::filesystem::exists(dir.path("B.GIF")));
}

TEST(FaxUnpacker, ProportionsAndScaling)
{
    TempDir dir;
    TDuzFaxUnpacker u;
    u.SetInFileName(normalFax(dir));
    struct Case {
        const char* name;
        TAutoScaleMode mode;
        bool scaling;
        unsigned hdiv;
        unsigned wantWidth, wantHeight;
    } cases[] = {
        {"double height", asDoubleHeight, false, 1, 1728, 200},
        {"half width", asHalfWidth, false, 1, 864, 100},
        {"as decoded", asNone, false, 1, 1728, 100},
        {"factors without scaling", asNone, false, 2, 1728, 100},
        {"scaling, half as wide", asNone, true, 2, 864, 100},
    };
    for (const Case& c : cases) {
        u.SetAutoScaleMode(c.mode);
        u.SetScaling(c.scaling);
        u.SetHorizDiv(c.hdiv);
        const auto bm = u.UnpackPageToBitmap(1);
        ASSERT_NE(bm, nullptr) << c.name;
        EXPECT_EQ(bm->width(), c.wantWidth) << c.name;
        EXPECT_EQ(bm->height(), c.wantHeight) << c.name;
        EXPECT_FALSE(bm->pixel(0, 0)) << c.name << ": inverted, black is 0";
    }
    EXPECT_EQ(u.FaxResolution(), frNormal);
    EXPECT_EQ(u.FaxWidth(), fwNormal);
    EXPECT_EQ(u.NumPages(), 1);
}

TEST(FaxUnpacker, FailuresBecomeExceptions)
{
    TempDir dir;
    TDuzFaxUnpacker u;
    u.SetInFileName(dir.write("not.apf", Bytes(100, 'x')));
    EXPECT_THROW(u.NumPages(), EFaxBadFormat);
    EXPECT_FALSE(TDuzFaxUnpacker::IsAnAPFFile(u.InFileName()));

    u.SetInFileName(normalFax(dir));
    u.SetWhitespaceCompression(true);
    u.SetWhitespaceFrom(10);
    u.SetWhitespaceTo(20);
    EXPECT_THROW(u.UnpackFile(), EBadArgument);
    u.SetWhitespaceCompression(false);

    u.SetInFileName(dir.path("missing.apf"));
    try {
        u.UnpackFileToBmp();
        ADD_FAILURE() << "no exception";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, 2);
        EXPECT_EQ(e.Message, "File not found");
    }

    // While loading its stored settings the component raises nothing.
    u.SetLoading(true);
    EXPECT_NO_THROW(u.UnpackFile());
    EXPECT_EQ(u.NumPages(), 0);
}

TEST(FaxUnpacker, BmpTallerThanTheLimitLeavesNoFile)
{
    TempDir dir;
    TDuzFaxUnpacker u;
    u.SetInFileName(normalFax(dir, 16400)); // doubled: 32800 rows
    try {
        u.UnpackFileToBmp();
        ADD_FAILURE() << "no exception";
    } catch (const EDuzException& e) {
        EXPECT_EQ(e.ErrorCode, ecBmpTooTall);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path("A.BMP")));
}

TEST(FaxUnpacker, EventsAndAbort)
{
    TempDir dir;
    TDuzFaxUnpacker u;
    u.SetInFileName(normalFax(dir, 40));
    u.SetAutoScaleMode(asNone);
    int starting = 0, lines = 0, ending = 0;
    u.OnOutputLine = [&](TComponent* sender, bool s, bool e, const std::uint8_t*, int len, int page) {
        EXPECT_EQ(sender, &u);
        EXPECT_EQ(page, s ? 0 : 1);
        starting += s;
        ending += e;
        if (!s && !e) {
            EXPECT_EQ(len, 216);
            ++lines;
        }
    };
    int statusCalls = 0;
    u.OnStatus = [&](TComponent*, const std::string& name, int, int done, int total) {
        EXPECT_EQ(name, u.InFileName());
        EXPECT_LE(done, total);
        ++statusCalls;
    };
    u.UnpackFile();
    EXPECT_EQ(starting, 1);
    EXPECT_EQ(lines, 40);
    EXPECT_EQ(ending, 1);
    EXPECT_GT(statusCalls, 0);

    // A handler that raises stops the decode; the exception comes back as
    // the class of its code.
    u.OnOutputLine = [&](TComponent*, bool s, bool, const std::uint8_t*, int, int) {
        if (!s)
            throw EFaxBadFormat(-8001);
    };
    EXPECT_THROW(u.UnpackFile(), EFaxBadFormat);
    u.OnOutputLine = [&](TComponent*, bool s, bool, const std::uint8_t*, int, int) {
        if (!s)
            throw std::runtime_error("handler failed");
    };
    try {
        u.UnpackFile();
        ADD_FAILURE() << "no exception";
    } catch (const EDuzException& e) {
        EXPECT_EQ(e.ErrorCode, -9999);
    }

    // uoAbort from a handler stops the running decode; the next operation
    // starts without it.
    lines = 0;
    u.OnOutputLine = [&](TComponent*, bool s, bool e, const std::uint8_t*, int, int) {
        if (!s && !e && ++lines == 3)
            u.SetOptions(u.Options() + uoAbort);
    };
    u.UnpackFile();
    EXPECT_LT(lines, 40);
    lines = 0;
    u.OnOutputLine = [&](TComponent*, bool s, bool e, const std::uint8_t*, int, int) {
        lines += !s && !e;
    };
    u.UnpackFile();
    EXPECT_EQ(lines, 40);
}

} // namespace
