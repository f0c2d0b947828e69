// A printer that writes a PDF file of its own: page images as Group 4
// images, header and footer as text in the standard Helvetica font (not
// embedded), lines as paths. No platform print engine is involved, so a
// print to a file costs little more than a conversion.
#pragma once

#include "engine/buffered_file.h"
#include "printing/print_device.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kfx::printing {

// The sheet a PDF page is: its size upright and its margins, in points,
// and the device's pixels per inch the layout draws in. The default is
// what the platform's PDF output uses unless told otherwise: A4 (rounded
// to whole points), 10-point margins, 1200 pixels per inch.
struct PdfPaper {
    double width = 595, height = 842;
    double left = 10, top = 10, right = 10, bottom = 10;
    int resolution = 1200;
    bool operator==(const PdfPaper&) const = default;
};

// Helvetica's standard metrics, in thousandths of the font size: the
// font's box above and below the baseline.
struct StandardFontMetrics {
    int ascent, descent;
};
StandardFontMetrics helveticaMetrics(bool bold);

// UTF-8 text in the WinAnsi encoding of the standard fonts; a character it
// lacks (or a byte that is no UTF-8) becomes '?'.
std::string toWinAnsi(const std::string& utf8);

class PdfPrinter;

class PdfCanvas : public PrintCanvas {
public:
    explicit PdfCanvas(PdfPrinter& printer) : printer_(printer) {}
    void SetFont(const PrintFont& font) override { font_ = font; }
    PrintFont Font() const override { return font_; }
    int PixelsPerInch() const override;
    int TextHeight(const std::string& text) override;
    void TextRect(const PrintRect& clip, int x, int y, const std::string& text) override;
    void MoveTo(int x, int y) override { pen_ = {x, y}; }
    void LineTo(int x, int y) override;
    void StretchBitmap(int left, int top, int width, int height, const kfx::platform::MonoBitmap& bitmap,
                       const PrintRect& clip) override;

private:
    // The font size in device pixels.
    double pixelSize() const;
    PdfPrinter& printer_;
    PrintFont font_;
    PrintPoint pen_;
};

class PdfPrinter : public Printer {
public:
    explicit PdfPrinter(std::string fileName, PdfPaper paper = {});
    ~PdfPrinter() override;

    void SetTitle(const std::string& title) override { title_ = title; }
    std::string Title() const override { return title_; }
    // Starts the file (under a temporary name beside it); a file that
    // cannot be made raises an error naming it.
    void BeginDoc() override;
    // Completes the file, which then takes its name.
    void EndDoc() override;
    void NewPage() override;
    // Drops the file: an existing one under its name stays as it was.
    void Abort() override;
    bool Printing() const override { return static_cast<bool>(file_); }
    TPrinterOrientation Orientation() const override { return orientation_; }
    void SetOrientation(TPrinterOrientation orientation) override;
    int PageWidth() const override;
    int PageHeight() const override;
    PrintCanvas& Canvas() override { return canvas_; }
    std::string OutputFileName() const override { return fileName_; }
    void SetProtectedFile(const std::string& path) override { protect_ = path; }

    const PdfPaper& Paper() const { return paper_; }
    void SetPaper(const PdfPaper& paper) { paper_ = paper; }

private:
    friend class PdfCanvas;
    struct Sheet {
        double width, height; // points
        int fullWidth, fullHeight, left, top, right, bottom; // device pixels
    };
    Sheet sheet() const;
    // Page content, in the device's pixels from the printable area's top
    // left corner.
    void draw(const std::string& operators) { content_ += operators; }
    // Writes a page image at once; its name on the page.
    std::string addImage(const kfx::platform::MonoBitmap& bitmap);
    void startPage();
    void finishPage();
    unsigned newObject();
    void beginObject(unsigned id);
    void write(const std::string& text) { write(text.data(), text.size()); }
    void write(const void* data, std::size_t size);
    // Raises the failure of a write, naming the file (the job is dropped).
    [[noreturn]] void fail(int code);

    std::string fileName_;
    PdfPaper paper_;
    TPrinterOrientation orientation_ = poPortrait;
    std::string title_;
    std::string protect_;
    PdfCanvas canvas_{*this};

    PBufferedFile file_;
    std::uint64_t written_ = 0;
    std::vector<std::uint64_t> offsets_; // of each object, by number
    std::vector<unsigned> pages_;
    std::string content_;
    std::string pageImages_; // the page's image resources
    Sheet sheet_{};
};

} // namespace kfx::printing
