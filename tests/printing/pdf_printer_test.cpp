// Our own PDF printer, read back by poppler's tools: the text of header and
// footer, the page images bit for bit, where they land on the sheet, and
// what a failed or aborted job leaves.
#include "printing/fax_printer.h"
#include "printing/pdf_printer.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace {

using namespace kfx::test;
using kfx::RasterPage;
using kfx::printing::PdfPrinter;
using kfx::printing::PrintRect;

std::string run(const std::string& cmd)
{
    return runCommand(cmd).out;
}

bool havePoppler()
{
    return haveTool("pdftotext") && haveTool("pdftoppm") && haveTool("pdfinfo") && haveTool("pdfimages");
}

// A page with a frame 6 pixels wide along its edges, a line down its middle
// (which shows where a page wider than the sheet is cut), and a bar near its
// top left corner, so that both its extent and which way up it is show.
RasterPage framedPage(unsigned height, bool fine)
{
    RasterPage p(1728, height, fine);
    p.fillRect(0, 0, 1728, 6);
    p.fillRect(0, height - 6, 1728, 6);
    p.fillRect(0, 0, 6, height);
    p.fillRect(1722, 0, 6, height);
    p.fillRect(860, 0, 8, height);
    p.fillRect(40, 40, 400, 30);
    return p;
}

// The PDF printer, with every page image's rectangle, cut to its clip, kept
// in the sheet's device pixels.
class WatchedCanvas : public kfx::printing::PrintCanvas {
public:
    explicit WatchedCanvas(kfx::printing::PrintCanvas& inner) : inner_(inner) {}
    void SetFont(const kfx::printing::PrintFont& f) override { inner_.SetFont(f); }
    kfx::printing::PrintFont Font() const override { return inner_.Font(); }
    int PixelsPerInch() const override { return inner_.PixelsPerInch(); }
    int TextHeight(const std::string& t) override { return inner_.TextHeight(t); }
    void TextRect(const PrintRect& clip, int x, int y, const std::string& t) override { inner_.TextRect(clip, x, y, t); }
    void MoveTo(int x, int y) override { inner_.MoveTo(x, y); }
    void LineTo(int x, int y) override { inner_.LineTo(x, y); }
    void StretchBitmap(int left, int top, int width, int height, const kfx::platform::MonoBitmap& bm,
                       const PrintRect& clip) override
    {
        placed.push_back({left, top, left + width, top + height});
        shown.push_back({std::max(left, clip.Left), std::max(top, clip.Top), std::min(left + width, clip.Right),
                         std::min(top + height, clip.Bottom)});
        inner_.StretchBitmap(left, top, width, height, bm, clip);
    }
    std::vector<PrintRect> placed, shown;

private:
    kfx::printing::PrintCanvas& inner_;
};

class WatchedPdf : public PdfPrinter {
public:
    using PdfPrinter::PdfPrinter;
    kfx::printing::PrintCanvas& Canvas() override { return watched; }
    WatchedCanvas watched{PdfPrinter::Canvas()};
};

struct Pgm {
    int width = 0, height = 0;
    std::string pixels;
    bool dark(int x, int y) const { return static_cast<unsigned char>(pixels[std::size_t(y) * width + x]) < 128; }
};

Pgm readPgm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    Pgm p;
    std::string magic;
    int max = 0;
    in >> magic >> p.width >> p.height >> max;
    in.get();
    p.pixels.assign(std::istreambuf_iterator<char>(in), {});
    return p;
}

// The smallest rectangle holding every dark pixel (right and bottom
// exclusive).
PrintRect darkBox(const Pgm& page)
{
    PrintRect box{page.width, page.height, 0, 0};
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (page.dark(x, y)) {
                box.Left = std::min(box.Left, x);
                box.Top = std::min(box.Top, y);
                box.Right = std::max(box.Right, x + 1);
                box.Bottom = std::max(box.Bottom, y + 1);
            }
    return box;
}

std::string describe(const PrintRect& r)
{
    std::ostringstream s;
    s << "[" << r.Left << "," << r.Top << " - " << r.Right << "," << r.Bottom << "]";
    return s.str();
}

TEST(PdfPrinter, AFaxReadsBackWithItsTextAndItsPagesBitForBit)
{
    if (!havePoppler())
        GTEST_SKIP() << "poppler-utils is not installed";
    TempDir dir;
    // A name beyond ASCII: the header's text is WinAnsi, and reads back as
    // it was.
    RasterPage second(1728, 300, false);
    second.fillRect(100, 20, 900, 3);
    second.fillRect(1727, 299, 1, 1);
    const std::string fax = dir.write("fax-zürich.apf", kfx::buildApfFile({framedPage(500, true), second}));
    const std::string pdf = dir.path("out.pdf");
    {
        PdfPrinter device(pdf);
        TComponent owner;
        TDuzFaxPrinter printer(&owner, &device, nullptr);
        printer.SetCaption("Fax – Zürich");
        printer.SetFileName(fax);
        printer.PrintFax();
    }
    const std::string info = run("pdfinfo " + pdf);
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size:       595 x 842 pts (A4)"), std::string::npos) << info;
    EXPECT_NE(info.find("Title:           Fax – Zürich"), std::string::npos) << info;
    const std::string text = run("pdftotext -layout " + pdf + " -");
    for (const std::string& want : {"FILE: " + fax, std::string("PAGE: 1 of 2"), std::string("PAGE: 2 of 2")})
        EXPECT_NE(text.find(want), std::string::npos) << "want " << want << " in:\n" << text;
    // Each page image as drawn: the decoder's bitmap, pixel for pixel, black
    // as black.
    run("pdfimages " + pdf + " " + dir.path("image"));
    TDuzFaxUnpacker unpacker;
    unpacker.SetAutoScaleMode(asNone);
    unpacker.SetInFileName(fax);
    for (int page = 1; page <= 2; ++page) {
        const auto bitmap = unpacker.UnpackPageToBitmap(static_cast<std::uint16_t>(page));
        ASSERT_TRUE(bitmap);
        std::ifstream in(dir.path("image-00" + std::to_string(page - 1) + ".pbm"), std::ios::binary);
        std::string magic;
        unsigned w = 0, h = 0;
        in >> magic >> w >> h;
        in.get();
        ASSERT_EQ(magic, "P4") << "page " << page;
        ASSERT_EQ(w, bitmap->width());
        ASSERT_EQ(h, bitmap->height());
        const std::string bits((std::istreambuf_iterator<char>(in)), {});
        const std::size_t rowBytes = (w + 7) / 8;
        ASSERT_EQ(bits.size(), rowBytes * h);
        unsigned wrong = 0;
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) {
                const bool black = (static_cast<unsigned char>(bits[y * rowBytes + x / 8]) >> (7 - x % 8)) & 1;
                wrong += black != !bitmap->pixel(x, y);
            }
        EXPECT_EQ(wrong, 0u) << "page " << page << ": pixels that differ";
    }
}

// The sheet and where the page lands on it, as the layout asked: read back
// from the rendered page, the frame's dark pixels against the rectangle the
// page image was drawn in, cut to its clip.
TEST(PdfPrinter, PagesLandWhereTheLayoutPutsThem)
{
    if (!havePoppler())
        GTEST_SKIP() << "poppler-utils is not installed";
    struct Case {
        const char* name;
        unsigned perSheet;
        bool natural;
        unsigned rows; // fine rows of each of two pages
        const char* size;
    } cases[] = {
        {"fitted", 1, false, 2200, "595 x 842"},
        // Longer than the sheet: cut off at the printable area's bottom.
        {"natural size, cut", 1, true, 2800, "595 x 842"},
        {"two a sheet", 2, false, 2200, "842 x 595"},
    };
    constexpr int kRenderPpi = 100;
    for (const Case& c : cases) {
        TempDir dir;
        const std::string fax = dir.write("f.apf", kfx::buildApfFile({framedPage(c.rows, true), framedPage(c.rows, true)}));
        const std::string pdf = dir.path("out.pdf");
        WatchedPdf device(pdf);
        TComponent owner;
        TDuzFaxPrinter printer(&owner, &device, nullptr);
        printer.SetFileName(fax);
        // Without header and footer, the frames are all that is dark.
        printer.FaxHeader().SetEnabled(false);
        printer.FaxFooter().SetEnabled(false);
        printer.SetMultiPage(c.perSheet > 1);
        if (c.perSheet == 2)
            device.SetOrientation(kfx::printing::poLandscape);
        printer.SetPrintScale(c.natural ? psNone : psFitToPage);
        printer.PrintFax();
        const std::string info = run("pdfinfo " + pdf);
        EXPECT_NE(info.find(std::string("Page size:       ") + c.size + " pts"), std::string::npos) << c.name << info;
        ASSERT_FALSE(device.watched.shown.empty()) << c.name;
        // The sheet's pixels to the render's: from the printable area's
        // corner, 10 points in.
        PrintRect want{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
        for (const PrintRect& r : device.watched.shown) {
            want.Left = std::min(want.Left, r.Left);
            want.Top = std::min(want.Top, r.Top);
            want.Right = std::max(want.Right, r.Right);
            want.Bottom = std::max(want.Bottom, r.Bottom);
        }
        const int margin = kfx::printing::MulDiv(10, 1200, 72);
        auto toRender = [](int devicePixels) { return devicePixels * double(kRenderPpi) / 1200; };
        run("pdftoppm -r " + std::to_string(kRenderPpi) + " -gray -f 1 -l 1 " + pdf + " " + dir.path("page"));
        std::string pgm;
        for (const auto& e : std::filesystem::directory_iterator(dir.path("")))
            if (e.path().extension() == ".pgm")
                pgm = e.path().string();
        ASSERT_FALSE(pgm.empty()) << c.name;
        const PrintRect have = darkBox(readPgm(pgm));
        const double wantLeft = toRender(want.Left + margin), wantTop = toRender(want.Top + margin);
        const double wantRight = toRender(want.Right + margin), wantBottom = toRender(want.Bottom + margin);
        const std::string says = std::string(c.name) + ": have " + describe(have) + ", want about [" +
                                 std::to_string(wantLeft) + "," + std::to_string(wantTop) + " - " +
                                 std::to_string(wantRight) + "," + std::to_string(wantBottom) + "]";
        EXPECT_NEAR(have.Left, wantLeft, 1.0) << says;
        EXPECT_NEAR(have.Top, wantTop, 1.0) << says;
        EXPECT_NEAR(have.Right, wantRight, 1.0) << says;
        EXPECT_NEAR(have.Bottom, wantBottom, 1.0) << says;
        // Upright: the bar is near the top left corner, and not near the
        // bottom left one.
        const Pgm page = readPgm(pgm);
        const PrintRect& first = device.watched.placed.front();
        auto renderedAt = [&](double x, double y) {
            return page.dark(static_cast<int>(toRender(first.Left + margin + (first.Right - first.Left) * x / 1728)),
                             static_cast<int>(toRender(first.Top + margin + (first.Bottom - first.Top) * y / c.rows)));
        };
        EXPECT_TRUE(renderedAt(240, 55)) << says;
        if (!c.natural) { // there the bottom is cut off
            EXPECT_FALSE(renderedAt(240, c.rows - 55)) << says;
        }
    }
}

// A job that fails or is aborted leaves no file and no temporary file, and
// a file it was to replace as it was; a failure names the output.
TEST(PdfPrinter, AFailedOrAbortedJobLeavesFilesAsTheyWere)
{
    TempDir dir;
    const std::string fax = dir.write("fax.apf", kfx::buildApfFile({framedPage(2000, true), framedPage(2000, true)}));
    const std::string link = dir.path("link.apf");
    std::filesystem::create_hard_link(fax, link);
    const Bytes faxBytes = readFile(fax);
    // Pages of noise, whose images are much larger than the file may grow.
    RasterPage noise(1728, 1000, true);
    for (unsigned y = 0; y < noise.height; ++y)
        for (unsigned x = 0; x < noise.width; ++x)
            noise.setPixel(x, y, ((x * 7919u + y * 104729u) ^ (x * y)) % 5 == 0);
    const std::string noisy = dir.write("noise.apf", kfx::buildApfFile({noise, noise}));
    enum class How { Abort, NoFolder, TheFax, DiskFull };
    struct Case {
        const char* name;
        How how;
        std::string out, message;
    } cases[] = {
        {"aborted after page 1", How::Abort, dir.path("old.pdf"), ""},
        {"no such folder", How::NoFolder, dir.path("none/out.pdf"), dir.path("none/out.pdf") + ": "},
        // Another name of the fax: refused where the file is made.
        {"the fax itself", How::TheFax, link, link + ": The output file is the input file"},
        {"disk full", How::DiskFull, dir.path("old.pdf"), dir.path("old.pdf") + ": "},
    };
    for (const Case& c : cases) {
        dir.write("old.pdf", Bytes(3, 'o'));
        std::string failure;
        {
            PdfPrinter device(c.out);
            TComponent owner;
            TDuzFaxPrinter printer(&owner, &device, nullptr);
            printer.SetFileName(c.how == How::DiskFull ? noisy : fax);
            if (c.how == How::TheFax)
                device.SetProtectedFile(fax);
            printer.OnNextPage = [&](TComponent*, std::uint16_t page, std::uint16_t) {
                if (c.how == How::Abort && page == 2)
                    printer.PrintAbort();
            };
            try {
                if (c.how == How::TheFax) {
                    // The fax printer refuses it before; the printer itself
                    // as well.
                    device.BeginDoc();
                } else if (c.how == How::DiskFull) {
                    FileSizeLimit limit(50000);
                    ASSERT_TRUE(limit.set());
                    printer.PrintFax();
                } else {
                    printer.PrintFax();
                }
            } catch (const std::exception& e) {
                failure = e.what();
            }
            EXPECT_FALSE(device.Printing()) << c.name;
        }
        if (c.message.empty())
            EXPECT_EQ(failure, "") << c.name;
        else
            EXPECT_EQ(failure.rfind(c.message, 0), 0u) << c.name << ": have \"" << failure << "\", want it to start with \""
                                                      << c.message << "\"";
        EXPECT_EQ(readFile(dir.path("old.pdf")), Bytes(3, 'o')) << c.name;
        EXPECT_EQ(readFile(fax), faxBytes) << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir.path("none"))) << c.name;
        for (const auto& e : std::filesystem::directory_iterator(dir.path("")))
            EXPECT_NE(e.path().extension(), ".tmp") << c.name << ": " << e.path();
    }
}

TEST(PdfPrinter, TextInTheStandardFontsEncoding)
{
    struct Case {
        const char* name;
        std::string utf8, want;
    } cases[] = {
        {"ASCII", "FILE: a(1).apf", "FILE: a(1).apf"},
        {"Latin-1", "Zürich ÿ", "Z\xFCrich \xFF"},
        {"WinAnsi's own", "€ – “x” Œ", "\x80 \x96 \x93x\x94 \x8C"},
        {"outside WinAnsi", "東京 ő", "?? ?"},
        {"no UTF-8", "a\xFF\xC3z", "a??z"},
        {"overlong", "\xC0\xAF", "??"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kfx::printing::toWinAnsi(c.utf8), c.want) << c.name;
}

} // namespace
