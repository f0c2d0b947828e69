// A printer that records what is drawn, and fakes of the dialog and the
// status display.
#pragma once

#include "printing/fax_printer.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kfx::test {

// One entry per drawing call, tagged with the sheet it was drawn on; RecordingCanvas fills "text",
// "line" and "bitmap" entries.
struct Drawn {
    int sheet;
    std::string what; // "bitmap", "text", "line"
    kfx::printing::PrintRect rect;
    std::string text;
};

// Appends each draw to the vector `log` points at, tagged with `*sheet`; both pointers must be set
// before anything is drawn, as RecordingPrinter's constructor does.
class RecordingCanvas : public kfx::printing::PrintCanvas {
public:
    std::vector<Drawn>* log = nullptr;
    int* sheet = nullptr;
    // Pixels per inch reported to the printing code; with RecordingPrinter's default 4800 x 6600
    // page this makes an 8 x 11 inch sheet.
    int dpi = 600;
    kfx::printing::PrintFont font;
    kfx::printing::PrintPoint cursor;

    void SetFont(const kfx::printing::PrintFont& f) override { font = f; }
    kfx::printing::PrintFont Font() const override { return font; }
    int PixelsPerInch() const override { return dpi; }
    // Four pixels a point: a 10-point header is 40 pixels high.
    int TextHeight(const std::string&) override { return font.Size * 4; }
    // The clip rectangle is stored as the text's rect; the two int arguments are not recorded.
    void TextRect(const kfx::printing::PrintRect& clip, int, int, const std::string& text) override
    {
        log->push_back({*sheet, "text", clip, text});
    }
    void MoveTo(int x, int y) override { cursor = {x, y}; }
    // Logged from the last MoveTo or LineTo point to this one, which then becomes the next start,
    // so a polyline of three points logs two segments.
    void LineTo(int x, int y) override
    {
        log->push_back({*sheet, "line", {cursor.x, cursor.y, x, y}, {}});
        cursor = {x, y};
    }
    // The rect is stored as edges, so left 5, top 5, width 10, height 20 logs {5, 5, 15, 25}; the
    // text holds the source bitmap's own size, and the clip goes to `clips` in the same order.
    void StretchBitmap(int left, int top, int width, int height, const kfx::platform::MonoBitmap& bm,
                       const kfx::printing::PrintRect& clip) override
    {
        log->push_back({*sheet, "bitmap", {left, top, left + width, top + height},
                        std::to_string(bm.width()) + "x" + std::to_string(bm.height())});
        clips.push_back(clip);
    }
    std::vector<kfx::printing::PrintRect> clips;
};

class RecordingPrinter : public kfx::printing::Printer {
public:
    std::vector<Drawn> drawn;
    std::vector<std::string> calls;
    int sheet = 0;
    int width = 4800, height = 6600;
    kfx::printing::TPrinterOrientation orientation = kfx::printing::poPortrait;
    RecordingCanvas canvas;
    std::string title;
    bool printing = false;

    // The canvas's pointers refer into this printer, so its draws land in `drawn` under the
    // current `sheet`.
    RecordingPrinter()
    {
        canvas.log = &drawn;
        canvas.sheet = &sheet;
    }
    void SetTitle(const std::string& t) override { title = t; }
    std::string Title() const override { return title; }
    // failBegin throws after BeginDoc is logged and before Printing turns true; failEnd throws
    // after Printing is cleared and before handOver runs.
    bool failBegin = false, failEnd = false; // a printer that cannot start, a disk that fills
    void BeginDoc() override
    {
        calls.push_back("BeginDoc");
        if (failBegin)
            throw std::runtime_error("The printer could not start the document");
        printing = true;
    }
    // A system printer's queue the document goes to, and what the platform
    // does with it at the end (hands it to the printing system, or fails to).
    std::string queue;
    std::function<void()> handOver;
    std::string QueueName() const override { return queue; }
    void EndDoc() override
    {
        calls.push_back("EndDoc");
        printing = false;
        if (failEnd)
            throw std::runtime_error("out.pdf: Disk full");
        if (handOver)
            handOver();
    }
    // Entries drawn before the first NewPage carry sheet 0; each NewPage moves later entries to
    // the next number.
    void NewPage() override
    {
        calls.push_back("NewPage");
        ++sheet;
    }
    // Logged and clears Printing without running handOver.
    void Abort() override
    {
        calls.push_back("Abort");
        printing = false;
    }
    bool Printing() const override { return printing; }
    kfx::printing::TPrinterOrientation Orientation() const override { return orientation; }
    void SetOrientation(kfx::printing::TPrinterOrientation o) override { orientation = o; }
    int PageWidth() const override { return width; }
    int PageHeight() const override { return height; }
    kfx::printing::PrintCanvas& Canvas() override { return canvas; }

    // The bitmap entries of the log, in the order they were drawn.
    std::vector<Drawn> bitmaps() const
    {
        std::vector<Drawn> out;
        for (const Drawn& d : drawn)
            if (d.what == "bitmap")
                out.push_back(d);
        return out;
    }
};

// Accepted, it writes AllPages and, only when chooseAll is false, the range; refused, it leaves
// all three as they were and returns false.
struct FakeDialog : kfx::printing::PrintDialog {
    bool answer = true;
    bool chooseAll = false; // "All pages", else the range below
    int chooseFrom = 0, chooseTo = 0;
    bool Execute() override
    {
        if (answer) {
            AllPages = chooseAll;
            if (!chooseAll) {
                FromPage = chooseFrom;
                ToPage = chooseTo;
            }
        }
        return answer;
    }
};

struct FakeStatus : TDuzAbstractFaxPrinterStatus {
    using TDuzAbstractFaxPrinterStatus::TDuzAbstractFaxPrinterStatus;
    std::vector<std::string> calls;
    bool visible = false;
    std::vector<std::string> lines; // the status line at each refresh
    // Labels each call "first", "last", "firstlast" or "refresh"; a Last call hides the display
    // and returns before reading the status, so `lines` gains one entry for every other call, the
    // First one included.
    void UpdateDisplay(bool First, bool Last) override
    {
        calls.push_back(std::string(First ? "first" : "") + (Last ? "last" : "") + (!First && !Last ? "refresh" : ""));
        if (First)
            visible = true;
        if (Last) {
            visible = false;
            return;
        }
        lines.push_back(kfx::printing::statusTexts(*FaxPrinter).StatusLine);
    }
    bool DisplayVisible() const override { return visible; }
};

} // namespace kfx::test
