// The PDF printer: each page's drawing becomes a content stream in the
// device's pixels, each page image a Group 4 image written as it is drawn,
// so that a long fax never holds more than one page image at a time.
#include "printing/pdf_printer.h"

#include "engine/run_coding.h"
#include "errors/exceptions.h"
#include "export/pdf_syntax.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace kfx::printing {

namespace {

// Objects of fixed numbers; pages and images follow.
constexpr unsigned kCatalog = 1, kPages = 2, kInfo = 3, kHelvetica = 4, kHelveticaBold = 5, kFirstFree = 6;

// A number as PDF writes it: up to four decimals, no trailing zeros.
std::string num(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    std::string s = buf;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s == "-0" ? "0" : s;
}

std::string num(int v)
{
    return std::to_string(v);
}

// The code points of UTF-8 text; a byte that starts no valid sequence is
// given as -1.
std::vector<long> codePoints(const std::string& utf8)
{
    std::vector<long> out;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned c = p[i];
        const unsigned extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 4;
        long cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = extra < 4;
        for (unsigned k = 1; ok && k <= extra; ++k) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms and surrogates are no characters.
        static constexpr long kLeast[] = {0, 0x80, 0x800, 0x10000, 0};
        if (ok && (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) {
            out.push_back(-1);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

// The title as a PDF text string: plain when it is printable ASCII, else
// UTF-16 with its byte order mark.
std::string textString(const std::string& utf8)
{
    const std::vector<long> cps = codePoints(utf8);
    if (std::all_of(cps.begin(), cps.end(), [](long c) { return c >= 32 && c < 127; }))
        return kfx::exporting::pdfLiteral(utf8);
    std::string hex = "<FEFF";
    auto unit = [&hex](unsigned u) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04X", u);
        hex += buf;
    };
    for (long c : cps) {
        if (c < 0)
            c = 0xFFFD;
        if (c >= 0x10000) {
            unit(static_cast<unsigned>(0xD800 + ((c - 0x10000) >> 10)));
            unit(static_cast<unsigned>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            unit(static_cast<unsigned>(c));
        }
    }
    return hex + ">";
}

} // namespace

StandardFontMetrics helveticaMetrics(bool bold)
{
    // The fonts' bounding boxes (their AFM FontBBox): every glyph, accents
    // included, lies inside the line.
    return bold ? StandardFontMetrics{962, 228} : StandardFontMetrics{931, 225};
}

std::string toWinAnsi(const std::string& utf8)
{
    // WinAnsi's codes 128 to 159, by the character each stands for (0 where
    // the code has none).
    static constexpr long kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    for (long c : codePoints(utf8)) {
        if ((c >= 32 && c < 127) || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
            continue;
        }
        const long* found = c > 0 ? std::find(std::begin(kHigh), std::end(kHigh), c) : std::end(kHigh);
        out += found != std::end(kHigh) ? static_cast<char>(0x80 + (found - kHigh)) : '?';
    }
    return out;
}

// ---- Canvas ----------------------------------------------------------------------------

int PdfCanvas::PixelsPerInch() const
{
    return printer_.paper_.resolution;
}

double PdfCanvas::pixelSize() const
{
    return std::max(1, font_.Size) * printer_.paper_.resolution / 72.0;
}

int PdfCanvas::TextHeight(const std::string&)
{
    const StandardFontMetrics m = helveticaMetrics(font_.Bold);
    return static_cast<int>(std::lround(pixelSize() * m.ascent / 1000.0) + std::lround(pixelSize() * m.descent / 1000.0));
}

void PdfCanvas::TextRect(const PrintRect& clip, int x, int y, const std::string& text)
{
    if (!printer_.Printing())
        return;
    const int baseline = y + static_cast<int>(std::lround(pixelSize() * helveticaMetrics(font_.Bold).ascent / 1000.0));
    // The device's y axis points down: the text matrix turns the letters
    // upright again.
    printer_.draw("q " + num(clip.Left) + " " + num(clip.Top) + " " + num(clip.Right - clip.Left) + " " +
                  num(clip.Bottom - clip.Top) + " re W n BT /" + (font_.Bold ? "F2 " : "F1 ") + num(pixelSize()) +
                  " Tf 1 0 0 -1 " + num(x) + " " + num(baseline) + " Tm " + kfx::exporting::pdfLiteral(toWinAnsi(text)) +
                  " Tj ET Q\n");
}

void PdfCanvas::LineTo(int x, int y)
{
    if (printer_.Printing())
        printer_.draw(num(pen_.x) + " " + num(pen_.y) + " m " + num(x) + " " + num(y) + " l S\n");
    pen_ = {x, y};
}

void PdfCanvas::StretchBitmap(int left, int top, int width, int height, const kfx::platform::MonoBitmap& bitmap,
                              const PrintRect& clip)
{
    if (!printer_.Printing() || bitmap.width() == 0 || bitmap.height() == 0 || width <= 0 || height <= 0)
        return;
    const std::string name = printer_.addImage(bitmap);
    // The image's first row at the top: the unit square is turned over.
    printer_.draw("q " + num(clip.Left) + " " + num(clip.Top) + " " + num(clip.Right - clip.Left) + " " +
                  num(clip.Bottom - clip.Top) + " re W n " + num(width) + " 0 0 " + num(-height) + " " + num(left) +
                  " " + num(top + height) + " cm /" + name + " Do Q\n");
}

// ---- Printer ---------------------------------------------------------------------------

PdfPrinter::PdfPrinter(std::string fileName, PdfPaper paper) : fileName_(std::move(fileName)), paper_(paper) {}

PdfPrinter::~PdfPrinter()
{
    if (file_)
        bfAbort(file_);
}

void PdfPrinter::SetOrientation(TPrinterOrientation orientation)
{
    orientation_ = orientation;
}

PdfPrinter::Sheet PdfPrinter::sheet() const
{
    // As the platform's PDF output measures it: the sheet and each margin
    // rounded to whole pixels, the margins as given for the sheet turned.
    Sheet s{};
    const bool landscape = orientation_ == poLandscape;
    s.width = landscape ? paper_.height : paper_.width;
    s.height = landscape ? paper_.width : paper_.height;
    const double scale = paper_.resolution / 72.0;
    auto px = [scale](double points) { return static_cast<int>(std::lround(points * scale)); };
    s.fullWidth = px(s.width);
    s.fullHeight = px(s.height);
    s.left = px(paper_.left);
    s.top = px(paper_.top);
    s.right = px(paper_.right);
    s.bottom = px(paper_.bottom);
    return s;
}

int PdfPrinter::PageWidth() const
{
    const Sheet s = sheet();
    return s.fullWidth - s.left - s.right;
}

int PdfPrinter::PageHeight() const
{
    const Sheet s = sheet();
    return s.fullHeight - s.top - s.bottom;
}

[[noreturn]] void PdfPrinter::fail(int code)
{
    if (file_)
        bfAbort(file_);
    throw std::runtime_error(fileName_ + ": " + ErrorMsg(code));
}

void PdfPrinter::write(const void* data, std::size_t size)
{
    while (size > 0) {
        // bfWrite takes an unsigned count.
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
        if (const int e = bfWrite(file_, data, chunk))
            fail(e);
        written_ += chunk;
        data = static_cast<const std::uint8_t*>(data) + chunk;
        size -= chunk;
    }
}

unsigned PdfPrinter::newObject()
{
    offsets_.push_back(0);
    return static_cast<unsigned>(offsets_.size() - 1);
}

void PdfPrinter::beginObject(unsigned id)
{
    offsets_[id] = written_;
    write(std::to_string(id) + " 0 obj\n");
}

void PdfPrinter::BeginDoc()
{
    if (file_)
        bfAbort(file_);
    kfx::platform::OutputRules rules;
    rules.protect = protect_.empty() ? nullptr : protect_.c_str();
    if (const int e = bfCreate(file_, fileName_.c_str(), rules))
        throw std::runtime_error(fileName_ + ": " + ErrorMsg(e));
    written_ = 0;
    offsets_.assign(kFirstFree, 0);
    pages_.clear();
    sheet_ = sheet();
    write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    // The standard fonts need no more than their names.
    beginObject(kHelvetica);
    write("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>\nendobj\n");
    beginObject(kHelveticaBold);
    write("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>\nendobj\n");
    startPage();
}

void PdfPrinter::startPage()
{
    content_.clear();
    pageImages_.clear();
    // From the device's pixels, y down from the printable area's top left
    // corner, to the page's points, y up from its bottom left corner.
    const double s = 72.0 / paper_.resolution;
    draw(num(s) + " 0 0 " + num(-s) + " " + num(sheet_.left * s) + " " + num(sheet_.height - sheet_.top * s) +
         " cm 1 w\n");
}

void PdfPrinter::finishPage()
{
    const unsigned contents = newObject();
    beginObject(contents);
    write("<< /Length " + std::to_string(content_.size()) + " >>\nstream\n");
    write(content_);
    write("endstream\nendobj\n");
    const unsigned page = newObject();
    beginObject(page);
    write("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(sheet_.width) + " " + num(sheet_.height) +
          "] /Resources << /Font << /F1 4 0 R /F2 5 0 R >>" +
          (pageImages_.empty() ? std::string() : " /XObject <<" + pageImages_ + " >>") + " >> /Contents " +
          std::to_string(contents) + " 0 R >>\nendobj\n");
    pages_.push_back(page);
    content_.clear();
    pageImages_.clear();
}

std::string PdfPrinter::addImage(const kfx::platform::MonoBitmap& bitmap)
{
    // The coder takes a 1 bit as black and the bitmap's rows have 0 for
    // black: coded as they are, the colours are swapped, and BlackIs1 swaps
    // them back. No copy of the page inverted is needed.
    const std::vector<std::uint8_t> coded = kfx::codeGroup4(
        {bitmap.bits().data(), bitmap.width(), bitmap.height(), static_cast<unsigned>(bitmap.stride())});
    const unsigned id = newObject();
    const std::string name = "Im" + std::to_string(id);
    const std::string w = std::to_string(bitmap.width()), h = std::to_string(bitmap.height());
    beginObject(id);
    write("<< /Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
          " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns " + w +
          " /Rows " + h + " /BlackIs1 true >> /Length " + std::to_string(coded.size()) + " >>\nstream\n");
    write(coded.data(), coded.size());
    write("\nendstream\nendobj\n");
    pageImages_ += " /" + name + " " + std::to_string(id) + " 0 R";
    return name;
}

void PdfPrinter::NewPage()
{
    if (!file_)
        return;
    finishPage();
    startPage();
}

void PdfPrinter::EndDoc()
{
    if (!file_)
        return;
    finishPage();
    beginObject(kPages);
    std::string kids;
    for (unsigned page : pages_) {
        if (!kids.empty())
            kids += ' ';
        kids += std::to_string(page);
        kids += " 0 R";
    }
    write("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages_.size()) + " >>\nendobj\n");
    beginObject(kCatalog);
    write("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    beginObject(kInfo);
    std::string info = "<<";
    if (!title_.empty())
        info += " /Title " + textString(title_);
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    char date[40] = "";
    if (gmtime_r(&now, &utc))
        std::strftime(date, sizeof date, " /CreationDate (D:%Y%m%d%H%M%SZ)", &utc);
    write(info + " /Producer (KestrixFax)" + date + " >>\nendobj\n");
    const std::uint64_t xref = written_;
    std::string tail = "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
    for (std::size_t i = 1; i < offsets_.size(); ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(offsets_[i]));
        tail += line;
    }
    tail += "trailer\n<< /Size " + std::to_string(offsets_.size()) + " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    write(tail);
    if (const int e = bfClose(file_))
        fail(e);
}

void PdfPrinter::Abort()
{
    if (file_)
        bfAbort(file_);
    content_.clear();
    pageImages_.clear();
}

} // namespace kfx::printing
