// Qt's printer and print dialog behind the printing interfaces: any system
// printer, or a PDF file.
#pragma once

#include "printing/pdf_printer.h"
#include "printing/print_device.h"

#include <QFont>
#include <QPainter>
#include <QPrinter>

#include <memory>

namespace kfx::printing {

class QtPrintCanvas : public PrintCanvas {
public:
    QtPrintCanvas(QPainter& painter, QPrinter& printer) : painter_(painter), printer_(printer) {}
    void SetFont(const PrintFont& font) override;
    PrintFont Font() const override { return font_; }
    int PixelsPerInch() const override { return printer_.resolution(); }
    int TextHeight(const std::string& text) override;
    void TextRect(const PrintRect& clip, int x, int y, const std::string& text) override;
    void MoveTo(int x, int y) override { pen_ = QPoint(x, y); }
    void LineTo(int x, int y) override;
    void StretchBitmap(int left, int top, int width, int height, const kfx::platform::MonoBitmap& bitmap,
                       const PrintRect& clip) override;

private:
    QFont qfont() const;
    QPainter& painter_;
    QPrinter& printer_;
    PrintFont font_;
    QPoint pen_;
};

class QtPrinter : public Printer {
public:
    // With an output file name the document is written as a PDF file there,
    // by our own PDF printer on the paper set up here.
    explicit QtPrinter(const QString& pdfFile = QString());
    // Draws on a printer someone else owns (a print preview's).
    explicit QtPrinter(QPrinter& external);
    ~QtPrinter() override;

    void SetTitle(const std::string& title) override;
    std::string Title() const override;
    void BeginDoc() override;
    void EndDoc() override;
    void NewPage() override;
    void Abort() override;
    bool Printing() const override { return pdf_ ? pdf_->Printing() : printing_; }
    TPrinterOrientation Orientation() const override;
    void SetOrientation(TPrinterOrientation orientation) override;
    int PageWidth() const override;
    int PageHeight() const override;
    PrintCanvas& Canvas() override { return pdf_ ? pdf_->Canvas() : static_cast<PrintCanvas&>(canvas_); }
    std::string OutputFileName() const override;
    void SetProtectedFile(const std::string& path) override { protect_ = path; }
    // The system printer chosen, when the document goes to one.
    std::string QueueName() const override;

    QPrinter& qprinter() { return printer_; }
    // Where Print to File writes unless the user says otherwise (made
    // absolute: the dialog takes a relative name as one in the home folder).
    void ProposeOutputFile(const std::string& pdfFile) override;
    const QString& proposedFile() const { return proposedFile_; }

private:
    std::unique_ptr<QPrinter> owned_;
    QPrinter& printer_;
    QString proposedFile_;
    std::string protect_;
    // The job under way when it goes to a PDF file.
    std::unique_ptr<PdfPrinter> pdf_;
    QPainter painter_;
    QtPrintCanvas canvas_{painter_, printer_};
    bool printing_ = false;
};

// The platform print dialog, on the process printer: printer, copies, page
// range, Print to File (proposed beside the fax, asked before replacing a
// file).
class QtPrintDialog : public PrintDialog {
public:
    explicit QtPrintDialog(QtPrinter& printer) : printer_(printer) {}
    bool Execute() override;

private:
    QtPrinter& printer_;
};

// Makes `printer` the process printer, with its dialogs and the printing
// system that jobs for system printers are confirmed with and followed
// through; null removes them. The printer must outlive its use (it lives
// beside the application object).
void installQtPrinting(QtPrinter* printer);

// The paper, margins and resolution of a printer's page layout, for our own
// PDF printer.
PdfPaper pdfPaperOf(const QPrinter& printer);

} // namespace kfx::printing
