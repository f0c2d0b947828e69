// What printing needs of the platform: a printer with a drawing surface,
// and the print dialog. Qt provides them (printing/qt/); tests record.
#pragma once

#include "platform/mono_bitmap.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kfx::printing {

struct PrintRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const PrintRect&) const = default;
};

struct PrintPoint {
    int x = 0, y = 0;
};

struct PrintFont {
    std::string Name = "System";
    int Size = 10; // points
    bool Bold = false;
    bool operator==(const PrintFont&) const = default;
};

enum TPrinterOrientation { poPortrait, poLandscape };

class PrintCanvas {
public:
    virtual ~PrintCanvas() = default;
    virtual void SetFont(const PrintFont& font) = 0;
    virtual PrintFont Font() const = 0;
    // Vertical dots per inch of the device.
    virtual int PixelsPerInch() const = 0;
    virtual int TextHeight(const std::string& text) = 0;
    // Draws text starting at (x, y), clipped to `clip`.
    virtual void TextRect(const PrintRect& clip, int x, int y, const std::string& text) = 0;
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
    // Draws the whole of a page bitmap (0 = black) scaled into the
    // rectangle at (left, top) of the given size; only its part inside
    // `clip` shows.
    virtual void StretchBitmap(int left, int top, int width, int height, const kfx::platform::MonoBitmap& bitmap,
                               const PrintRect& clip) = 0;
};

class Printer {
public:
    virtual ~Printer() = default;
    virtual void SetTitle(const std::string& title) = 0;
    virtual std::string Title() const = 0;
    virtual void BeginDoc() = 0;
    virtual void EndDoc() = 0;
    virtual void NewPage() = 0;
    // Discards the job.
    virtual void Abort() = 0;
    // A job is open and not aborted.
    virtual bool Printing() const = 0;
    virtual TPrinterOrientation Orientation() const = 0;
    virtual void SetOrientation(TPrinterOrientation orientation) = 0;
    // The printable area in device pixels.
    virtual int PageWidth() const = 0;
    virtual int PageHeight() const = 0;
    virtual PrintCanvas& Canvas() = 0;
    // The file the next job is written to, when it goes to a file.
    virtual std::string OutputFileName() const { return {}; }
    // A file the next job, when it goes to a file, must not replace (the
    // fax printed), whatever name it goes by.
    virtual void SetProtectedFile(const std::string&) {}
    // The system printer's queue the next job goes to; empty when it goes
    // to a file or a preview.
    virtual std::string QueueName() const { return {}; }
    // The name to offer when the user prints to a file; empty for none.
    virtual void ProposeOutputFile(const std::string&) {}
};

class PrintDialog {
public:
    virtual ~PrintDialog() = default;
    // Shows the dialog; true when the user confirms.
    virtual bool Execute() = 0;
    int FromPage = 0, ToPage = 0, MinPage = 0, MaxPage = 0;
    bool PageNumbersEnabled = false;
    bool AllPages = true;
    // Print setup: the confirming button keeps the choices and prints
    // nothing, so it does not say Print.
    bool SetupOnly = false;
    // The page shown, offered as the current page (0: no such choice);
    // CurrentPageChosen tells whether it was chosen.
    int CurrentPage = 0;
    bool CurrentPageChosen = false;
    // Pages a sheet (1, 2 or 4) and each page at its physical size instead
    // of fitted: shown and read back where the dialog offers them.
    unsigned PagesPerSheet = 1;
    bool NaturalSize = false;
};

// The process's printer and print dialogs, as the platform layer installs
// them; none in plain programs.
Printer* platformPrinter();
void setPlatformPrinter(Printer* printer);
using PrintDialogFactory = std::unique_ptr<PrintDialog> (*)();
std::unique_ptr<PrintDialog> makePrintDialog();
void setPrintDialogFactory(PrintDialogFactory factory);

// a × b / c over a 64-bit intermediate, rounded to the nearest integer.
int MulDiv(int a, int b, int c);

} // namespace kfx::printing
