// PDF files of our own: one page per fax page, each page image embedded
// losslessly with the CCITT fax filter (Group 4, or the one-dimensional code
// when asked), the page size from the fax's resolution.
#include "export/fax_pages.h"
#include "export/pdf_syntax.h"
#include "export/writer_support.h"
#include "export/writers.h"

#include <cmath>
#include <cstdio>
#include <map>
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


// The characters of a UTF-8 text; a byte that starts no character stands
// for U+FFFD.
std::vector<char32_t> codePoints(const std::string& text)
{
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const unsigned length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
        bool whole = length != 0 && i + length <= text.size();
        for (unsigned k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            whole = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (!whole || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(c);
        i += length;
    }
    return out;
}

// The fonts of a text layer: every character the words use gets a code in
// one of them. Each is a Type 3 font whose glyphs draw nothing, all half an
// em wide, with a map from its codes to Unicode; codes 33 to 255 are used,
// so that none is taken for a space.
class TextLayerFonts {
public:
    static constexpr unsigned kFirstCode = 33;
    static constexpr unsigned kCodesPerFont = 256 - kFirstCode;
    static constexpr int kGlyphWidth = 500; // of 1000 to the em

    struct Code {
        unsigned font, code;
    };

    Code add(char32_t c)
    {
        const auto [it, added] = codes_.try_emplace(c, Code{});
        if (added) {
            const auto n = static_cast<unsigned>(chars_.size());
            it->second = {n / kCodesPerFont, kFirstCode + n % kCodesPerFont};
            chars_.push_back(c);
        }
        return it->second;
    }
    unsigned fonts() const { return static_cast<unsigned>((chars_.size() + kCodesPerFont - 1) / kCodesPerFont); }
    // The characters of font `font`, in code order from kFirstCode.
    std::vector<char32_t> charsOf(unsigned font) const
    {
        const std::size_t from = std::size_t{font} * kCodesPerFont;
        const std::size_t to = std::min(chars_.size(), from + kCodesPerFont);
        return {chars_.begin() + static_cast<std::ptrdiff_t>(from), chars_.begin() + static_cast<std::ptrdiff_t>(to)};
    }

private:
    std::map<char32_t, Code> codes_;
    std::vector<char32_t> chars_;
};

std::string hex2(unsigned v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
    return buf;
}

// A character as UTF-16BE in hex, as a ToUnicode map writes it.
std::string utf16Hex(char32_t c)
{
    char buf[16];
    if (c < 0x10000) {
        std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(c));
    } else {
        const unsigned v = static_cast<unsigned>(c) - 0x10000;
        std::snprintf(buf, sizeof buf, "%04X%04X", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
    }
    return buf;
}

// The content stream that lays `words` over the page, invisibly (text
// render mode 3): each word's glyphs stretched to its box's width, its
// baseline at the box's foot, its size the box's height.
std::string textLayerContents(const std::vector<kfx::exporting::TextLayerWord>& words, TextLayerFonts& fonts)
{
    std::string s = "BT 3 Tr\n";
    for (const kfx::exporting::TextLayerWord& w : words) {
        const std::vector<char32_t> chars = codePoints(w.text);
        if (chars.empty() || w.width <= 0 || w.height <= 0)
            continue;
        const double size = w.height;
        const double natural = static_cast<double>(chars.size()) * size * TextLayerFonts::kGlyphWidth / 1000.0;
        const double stretch = 100.0 * w.width / natural;
        // The text matrix: the word's turn, and its start.
        static constexpr const char* kTurns[] = {"1 0 0 1", "0 1 -1 0", "-1 0 0 -1", "0 -1 1 0"};
        const int turn = ((w.angle % 360 + 360) % 360) / 90;
        s += number(stretch) + " Tz " + kTurns[turn] + " " + number(w.left) + " " + number(w.bottom) + " Tm";
        unsigned font = ~0u;
        std::string run;
        for (const char32_t c : chars) {
            const TextLayerFonts::Code code = fonts.add(c);
            if (code.font != font) {
                if (!run.empty())
                    s += " <" + run + "> Tj";
                run.clear();
                font = code.font;
                s += " /T" + std::to_string(font) + " " + number(size) + " Tf";
            }
            run += hex2(code.code);
        }
        s += " <" + run + "> Tj\n";
    }
    s += "ET\n";
    return s;
}

// The ToUnicode map of a font holding `chars` from TextLayerFonts::kFirstCode.
std::string toUnicodeMap(const std::vector<char32_t>& chars)
{
    std::string s = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                    "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                    "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
    for (std::size_t from = 0; from < chars.size(); from += 100) {
        const std::size_t to = std::min(chars.size(), from + 100);
        s += std::to_string(to - from) + " beginbfchar\n";
        for (std::size_t i = from; i < to; ++i) {
            s.append("<").append(hex2(static_cast<unsigned>(TextLayerFonts::kFirstCode + i)));
            s.append("> <").append(utf16Hex(chars[i])).append(">\n");
        }
        s += "endbfchar\n";
    }
    s += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return s;
}

} // namespace

int upUnpackFileToPdf(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName)
{
    return kfx::exporting::writePdf(Unpack, InFileName, OutFileName, nullptr);
}

int kfx::exporting::writePdf(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName,
                             const std::vector<PdfPageExtras>* extras)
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
    // (page), then its contents and its image. With a text layer, page n's
    // text follows the pages at textBase + n - 1, then the glyph and the
    // font descriptor they all share, then each font and its map to Unicode.
    const unsigned pages = header.PageCount;
    if (extras != nullptr && extras->size() != pages)
        return ecBadArgument;
    // Turned pages keep their images as stored: viewers turn them by the
    // page's /Rotate.
    const PageTurnsAside turns(Unpack);
    const unsigned textBase = 4 + 3 * pages, glyphId = textBase + pages, descriptorId = glyphId + 1,
                   fontBase = descriptorId + 1;
    // The text layers are made first: the pages name the fonts they make.
    TextLayerFonts fonts;
    std::vector<std::string> texts;
    bool anyText = false;
    if (extras != nullptr) {
        for (const PdfPageExtras& page : *extras) {
            texts.push_back(page.words.empty() ? std::string() : textLayerContents(page.words, fonts));
            anyText = anyText || !page.words.empty();
        }
    }
    std::string fontResources;
    for (unsigned f = 0; f < fonts.fonts(); ++f)
        fontResources += " /T" + std::to_string(f) + " " + std::to_string(fontBase + 2 * f) + " 0 R";
    int e = out.write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    const auto writePage = [&](const kfx::exporting::CodedPage& page, unsigned n, unsigned) {
        if (e != 0)
            return e;
        const unsigned pageId = 4 + 3 * (n - 1), contentsId = pageId + 1, imageId = pageId + 2;
        const double width = page.width / kDotsAcross * 72.0;
        const double height = page.height / (page.highResolution ? kFineLines : kNormalLines) * 72.0;
        const std::string contents = "q " + number(width) + " 0 0 " + number(height) + " 0 0 cm /Im0 Do Q\n";
        const std::vector<std::uint8_t>& coded = page.bytes;
        const bool text = extras != nullptr && !texts[n - 1].empty();
        const unsigned rotate = 90 * turns.turn(n);
        std::ostringstream obj;
        obj << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << number(width) << " " << number(height)
            << "] /Resources << /XObject << /Im0 " << imageId << " 0 R >>";
        if (text)
            obj << " /Font <<" << fontResources << " >>";
        obj << " >> /Contents ";
        if (text)
            obj << "[" << contentsId << " 0 R " << textBase + n - 1 << " 0 R]";
        else
            obj << contentsId << " 0 R";
        if (rotate != 0)
            obj << " /Rotate " << rotate;
        obj << " >>\nendobj\n";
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
    // The text layers, their glyph and their fonts.
    for (unsigned n = 1; n <= pages && anyText && e == 0; ++n) {
        if (texts[n - 1].empty())
            continue;
        if (!(e = out.begin(textBase + n - 1)))
            e = out.write("<< /Length " + std::to_string(texts[n - 1].size()) + " >>\nstream\n" + texts[n - 1] +
                          "endstream\nendobj\n");
    }
    if (anyText && e == 0) {
        const std::string glyph = "500 0 d0\n";
        // The glyphs' height is the whole em, above the baseline: a reader
        // that boxes words by their font's ascent and descent boxes them as
        // the picture has them. (A descent of 0 reads as none given.)
        if (!(e = out.begin(glyphId)) && !(e = out.write("<< /Length " + std::to_string(glyph.size()) +
                                                           " >>\nstream\n" + glyph + "endstream\nendobj\n")) &&
            !(e = out.begin(descriptorId)))
            e = out.write("<< /Type /FontDescriptor /FontName /KestrixFaxText /Flags 32 /FontBBox [0 0 500 1000]"
                          " /ItalicAngle 0 /Ascent 1000 /Descent -1 /CapHeight 1000 /StemV 0 >>\nendobj\n");
    }
    for (unsigned f = 0; anyText && e == 0 && f < fonts.fonts(); ++f) {
        const std::vector<char32_t> chars = fonts.charsOf(f);
        std::string names, widths;
        for (std::size_t i = 0; i < chars.size(); ++i) {
            names += " /g";
            widths.append(" ").append(std::to_string(TextLayerFonts::kGlyphWidth));
        }
        const unsigned last = TextLayerFonts::kFirstCode + static_cast<unsigned>(chars.size()) - 1;
        std::ostringstream font;
        font << "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 " << TextLayerFonts::kGlyphWidth
             << " 1000] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /g " << glyphId
             << " 0 R >> /Encoding << /Type /Encoding /Differences [" << TextLayerFonts::kFirstCode << names
             << "] >> /FirstChar " << TextLayerFonts::kFirstCode << " /LastChar " << last << " /Widths ["
             << widths.substr(1) << "] /Resources << >> /FontDescriptor " << descriptorId << " 0 R /ToUnicode "
             << fontBase + 2 * f + 1
             << " 0 R >>\nendobj\n";
        const std::string map = toUnicodeMap(chars);
        if (!(e = out.begin(fontBase + 2 * f)) && !(e = out.write(font.str())) && !(e = out.begin(fontBase + 2 * f + 1)))
            e = out.write("<< /Length " + std::to_string(map.size()) + " >>\nstream\n" + map + "endstream\nendobj\n");
    }
    if (e != 0) {
        bfAbort(file);
        return e;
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
