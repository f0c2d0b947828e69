// PDF files of our own: one page per fax page, each page image embedded
// losslessly with the CCITT fax filter (Group 4, or the one-dimensional code
// when asked), the page size from the fax's resolution.
#include "export/fax_pages.h"
#include "export/pdf_syntax.h"
#include "export/writer_support.h"
#include "export/writers.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kDotsAcross = 204.0;  // fax pixels per inch across
constexpr double kFineLines = 196.0;   // lines per inch, fine pages
constexpr double kNormalLines = 98.0;  // lines per inch, normal pages

// D:YYYYMMDDHHmmSS of a DOS packed date and time; empty when it holds none.
std::string pdfDate(std::uint32_t dos)
{
    const unsigned date = dos >> 16, time = dos & 0xFFFF;
    const unsigned day = date & 31, month = (date >> 5) & 15, year = 1980 + (date >> 9);
    if (day == 0 || month == 0 || month > 12)
        return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "D:%04u%02u%02u%02u%02u%02u", year, month, day, (time >> 11) & 31,
                  (time >> 5) & 63, std::min(59u, (time & 31) * 2));
    return buf;
}

// A size in points, cut (not rounded) to four decimals: a renderer at the
// fax's own resolution then makes exactly as many pixels as the page has.
std::string number(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", std::floor(v * 10000.0) / 10000.0);
    std::string s = buf;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}

class PdfOut {
public:
    explicit PdfOut(PBufferedFile& file) : file_(file) {}

    int write(const std::string& text) { return write(text.data(), text.size()); }
    int write(const void* data, std::size_t n)
    {
        written_ += n;
        return bfWrite(file_, data, static_cast<unsigned>(n));
    }
    // Starts object `id` at the current position.
    int begin(unsigned id)
    {
        if (offsets_.size() <= id)
            offsets_.resize(id + 1, 0);
        offsets_[id] = written_;
        return write(std::to_string(id) + " 0 obj\n");
    }
    std::size_t position() const { return written_; }
    const std::vector<std::size_t>& offsets() const { return offsets_; }

private:
    PBufferedFile& file_;
    std::size_t written_ = 0;
    std::vector<std::size_t> offsets_;
};

} // namespace

int upUnpackFileToPdf(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName)
{
    TFaxHeaderRec header{};
    if (const int e = upGetFaxHeader(&Unpack, InFileName, header))
        return e;
    if (header.PageCount == 0)
        return ecNoPages;
    // Group 4 unless the one-dimensional code is asked for; PDF has no
    // PackBits.
    if (Unpack.Coding == kCodingPackBits)
        return ecBadArgument;
    const bool group4 = Unpack.Coding != kCodingGroup3;
    const std::string name = upOutputName(OutFileName ? OutFileName : "", InFileName, "PDF");
    PBufferedFile file;
    if (const int e = bfCreate(file, name.c_str(), kfx::outputRules(Unpack, InFileName)))
        return e;
    PdfOut out(file);
    // Objects: 1 catalog, 2 page tree, 3 information; page n has 4 + 3(n-1)
    // (page), then its contents and its image.
    const unsigned pages = header.PageCount;
    int e = out.write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    const auto writePage = [&](const kfx::exporting::CodedPage& page, unsigned n, unsigned) {
        if (e != 0)
            return e;
        const unsigned pageId = 4 + 3 * (n - 1), contentsId = pageId + 1, imageId = pageId + 2;
        const double width = page.width / kDotsAcross * 72.0;
        const double height = page.height / (page.highResolution ? kFineLines : kNormalLines) * 72.0;
        const std::string contents = "q " + number(width) + " 0 0 " + number(height) + " 0 0 cm /Im0 Do Q\n";
        const std::vector<std::uint8_t>& coded = page.bytes;
        std::ostringstream obj;
        obj << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << number(width) << " " << number(height)
            << "] /Resources << /XObject << /Im0 " << imageId << " 0 R >> >> /Contents " << contentsId
            << " 0 R >>\nendobj\n";
        if (!(e = out.begin(pageId)) && !(e = out.write(obj.str())) && !(e = out.begin(contentsId)) &&
            !(e = out.write("<< /Length " + std::to_string(contents.size()) + " >>\nstream\n" + contents +
                            "endstream\nendobj\n")) &&
            !(e = out.begin(imageId))) {
            std::ostringstream image;
            image << "<< /Type /XObject /Subtype /Image /Width " << page.width << " /Height "
                  << std::max(1u, page.height) << " /ColorSpace /DeviceGray /BitsPerComponent 1"
                  << " /Filter /CCITTFaxDecode /DecodeParms << /K " << (group4 ? "-1" : "0") << " /Columns "
                  << page.width << " /Rows " << std::max(1u, page.height)
                  << (group4 ? "" : " /EndOfBlock false") << " >> /Length " << coded.size()
                  << " >>\nstream\n";
            if (!(e = out.write(image.str())) && !(e = out.write(coded.data(), coded.size())))
                e = out.write("\nendstream\nendobj\n");
        }
        return e;
    };
    // Group 4 is coded from the runs of the decoded lines; the
    // one-dimensional code copies each line's own codes where it can.
    const int pageResult =
        group4 ? kfx::exporting::forEachCodedPage(
                     Unpack, InFileName,
                     [](const kfx::RunRows& page, std::vector<std::uint8_t>& coded) {
                         kfx::codeGroup4(page, coded);
                         return 0;
                     },
                     writePage)
               : kfx::exporting::forEachCodedPage(
                     Unpack, InFileName,
                     [](const kfx::LineCodes& page, std::vector<std::uint8_t>& coded) {
                         kfx::codeModifiedHuffman(page, false, coded);
                         return 0;
                     },
                     writePage);
    if (pageResult != 0 || e != 0) {
        bfAbort(file);
        return pageResult != 0 ? pageResult : e;
    }
    std::ostringstream tail;
    std::ostringstream kids;
    for (unsigned n = 1; n <= pages; ++n)
        kids << (n > 1 ? " " : "") << 4 + 3 * (n - 1) << " 0 R";
    const std::string station(header.StationId.Chars, std::min<std::size_t>(header.StationId.Length, 20));
    std::string info = "<< /Producer (KestrixFax)";
    if (!station.empty())
        info += " /Author " + kfx::exporting::pdfLiteral(station);
    if (const std::string date = pdfDate(header.DateTime); !date.empty())
        info += " /CreationDate (" + date + ")";
    info += " >>\nendobj\n";
    if ((e = out.begin(1)) || (e = out.write("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n")) ||
        (e = out.begin(2)) ||
        (e = out.write("<< /Type /Pages /Kids [" + kids.str() + "] /Count " + std::to_string(pages) +
                       " >>\nendobj\n")) ||
        (e = out.begin(3)) || (e = out.write(info)))
        return e;
    const std::size_t xref = out.position();
    const auto& offsets = out.offsets();
    tail << "xref\n0 " << offsets.size() << "\n0000000000 65535 f \n";
    for (std::size_t i = 1; i < offsets.size(); ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[i]);
        tail << line;
    }
    tail << "trailer\n<< /Size " << offsets.size() << " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" << xref
         << "\n%%EOF\n";
    if ((e = out.write(tail.str())))
        return e;
    return bfClose(file);
}
