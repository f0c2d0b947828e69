#include "printing/qt/qt_printer.h"

#include "errors/exceptions.h"
#include "platform/rgb_surface.h"
#include "printing/qt/qt_print_spooler.h"
#include "viewer/qt/mono_image.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QRadioButton>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPaintEngine>
#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QPrinterInfo>
#include <QScreen>
#include <QtMath>

namespace kfx::printing {

QFont QtPrintCanvas::qfont() const
{
    QFont f(QString::fromStdString(font_.Name));
    f.setPointSize(std::max(1, font_.Size));
    f.setBold(font_.Bold);
    // Letter by letter: no ligatures, so that a name's "fi" is found again
    // by searching the printed text.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

void QtPrintCanvas::SetFont(const PrintFont& font)
{
    font_ = font;
    if (painter_.isActive())
        painter_.setFont(qfont());
}

int QtPrintCanvas::TextHeight(const std::string&)
{
    return QFontMetrics(qfont(), &printer_).height();
}

void QtPrintCanvas::TextRect(const PrintRect& clip, int x, int y, const std::string& text)
{
    if (!painter_.isActive())
        return;
    painter_.save();
    painter_.setFont(qfont());
    painter_.setClipRect(QRect(clip.Left, clip.Top, clip.Right - clip.Left, clip.Bottom - clip.Top));
    painter_.drawText(x, y + QFontMetrics(qfont(), &printer_).ascent(), QString::fromStdString(text));
    painter_.restore();
}

void QtPrintCanvas::LineTo(int x, int y)
{
    if (painter_.isActive())
        painter_.drawLine(pen_, QPoint(x, y));
    pen_ = QPoint(x, y);
}

namespace {

// The page as a print preview shows it at full size on the screen: reduced
// by the viewer's filter to the device pixels it covers there, a grey a
// pixel; null when that is no reduction.
QImage previewImage(const kfx::platform::MonoBitmap& bitmap, QSizeF printed, int printerDpi)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double screenDpi = screen ? screen->logicalDotsPerInchY() * screen->devicePixelRatio() : 96.0;
    const int width = std::max(1, qCeil(printed.width() * screenDpi / printerDpi));
    const int height = std::max(1, qCeil(printed.height() * screenDpi / printerDpi));
    if (width >= static_cast<int>(bitmap.width()) && height >= static_cast<int>(bitmap.height()))
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    kfx::platform::RgbSurface surface{reinterpret_cast<kfx::platform::Rgb*>(image.bits()), width, height,
                                      static_cast<int>(image.bytesPerLine() / 4)};
    kfx::platform::drawMonoShaded(surface, {0, 0, width, height}, bitmap, 0, 0,
                                  {static_cast<unsigned>(width), bitmap.width()},
                                  {static_cast<unsigned>(height), bitmap.height()}, kfx::platform::kBlack,
                                  kfx::platform::kWhite);
    return image.convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

void QtPrintCanvas::StretchBitmap(int left, int top, int width, int height, const kfx::platform::MonoBitmap& bitmap,
                                  const PrintRect& clip)
{
    if (!painter_.isActive())
        return;
    painter_.save();
    painter_.setClipRect(QRect(clip.Left, clip.Top, clip.Right - clip.Left, clip.Bottom - clip.Top));
    const QRect target(left, top, width, height);
    // A print preview records the page to show it scaled down on a screen,
    // where the page image scaled without smoothing loses thin lines and
    // turns halftones into patterns: it gets the greys the viewer shows,
    // drawn smoothly. A printer or a PDF file gets the page image whole.
    const QImage grey = painter_.paintEngine()->type() == QPaintEngine::Picture
                            ? previewImage(bitmap, target.size(), printer_.resolution())
                            : QImage();
    if (grey.isNull()) {
        painter_.drawImage(target, kfx::qt::toQImage(bitmap));
    } else {
        painter_.setRenderHint(QPainter::SmoothPixmapTransform);
        painter_.drawImage(target, grey);
    }
    painter_.restore();
}

QtPrinter::QtPrinter(const QString& pdfFile)
    : owned_(std::make_unique<QPrinter>(QPrinter::HighResolution)), printer_(*owned_)
{
    if (!pdfFile.isEmpty()) {
        printer_.setOutputFormat(QPrinter::PdfFormat);
        printer_.setOutputFileName(pdfFile);
    }
}

QtPrinter::QtPrinter(QPrinter& external) : printer_(external) {}

void QtPrinter::ProposeOutputFile(const std::string& pdfFile)
{
    proposedFile_ = pdfFile.empty() ? QString() : QFileInfo(QString::fromLocal8Bit(pdfFile)).absoluteFilePath();
}

QtPrinter::~QtPrinter()
{
    if (painter_.isActive())
        painter_.end();
}

void QtPrinter::SetTitle(const std::string& title)
{
    printer_.setDocName(QString::fromStdString(title));
}

std::string QtPrinter::Title() const
{
    return printer_.docName().toStdString();
}

std::string QtPrinter::OutputFileName() const
{
    if (printer_.outputFormat() != QPrinter::PdfFormat)
        return {};
    return printer_.outputFileName().toLocal8Bit().toStdString();
}

std::string QtPrinter::QueueName() const
{
    // A preview's printer draws on the screen, and a PDF goes to a file.
    if (!owned_ || printer_.outputFormat() != QPrinter::NativeFormat || !printer_.outputFileName().isEmpty())
        return {};
    return printer_.printerName().toStdString();
}

PdfPaper pdfPaperOf(const QPrinter& printer)
{
    const QPageLayout layout = printer.pageLayout();
    const QSize upright = layout.pageSize().sizePoints();
    const QMarginsF margins =
        layout.mode() == QPageLayout::FullPageMode ? QMarginsF() : layout.margins(QPageLayout::Point);
    PdfPaper paper;
    paper.width = upright.width();
    paper.height = upright.height();
    paper.left = margins.left();
    paper.top = margins.top();
    paper.right = margins.right();
    paper.bottom = margins.bottom();
    paper.resolution = printer.resolution();
    return paper;
}

void QtPrinter::BeginDoc()
{
    pdf_.reset();
    // A PDF file is ours to write: Qt's engine would store each page image
    // as a deflated bitmap, at many times the cost.
    if (printer_.outputFormat() == QPrinter::PdfFormat && !printer_.outputFileName().isEmpty()) {
        auto pdf = std::make_unique<PdfPrinter>(OutputFileName(), pdfPaperOf(printer_));
        pdf->SetOrientation(Orientation());
        pdf->SetTitle(Title());
        pdf->SetProtectedFile(protect_);
        pdf->BeginDoc();
        pdf_ = std::move(pdf);
        return;
    }
    printing_ = painter_.begin(&printer_);
    if (!printing_)
        throw std::runtime_error("The printer could not start the document");
}

void QtPrinter::EndDoc()
{
    if (pdf_) {
        // Gone whether or not the file is completed.
        const std::unique_ptr<PdfPrinter> pdf = std::move(pdf_);
        pdf->EndDoc();
        return;
    }
    if (painter_.isActive())
        painter_.end();
    printing_ = false;
}

void QtPrinter::NewPage()
{
    if (pdf_)
        pdf_->NewPage();
    else
        printer_.newPage();
}

void QtPrinter::Abort()
{
    if (pdf_) {
        // A discarded job leaves no partial file behind, and a file it was
        // to replace as it was.
        pdf_->Abort();
        pdf_.reset();
        return;
    }
    printer_.abort();
    if (painter_.isActive())
        painter_.end();
    printing_ = false;
}

TPrinterOrientation QtPrinter::Orientation() const
{
    return printer_.pageLayout().orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
}

void QtPrinter::SetOrientation(TPrinterOrientation orientation)
{
    printer_.setPageOrientation(orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

int QtPrinter::PageWidth() const
{
    if (pdf_)
        return pdf_->PageWidth();
    return printer_.pageLayout().paintRectPixels(printer_.resolution()).width();
}

int QtPrinter::PageHeight() const
{
    if (pdf_)
        return pdf_->PageHeight();
    return printer_.pageLayout().paintRectPixels(printer_.resolution()).height();
}

bool QtPrintDialog::Execute()
{
    QPrinter& p = printer_.qprinter();
    p.setFromTo(FromPage, ToPage);
    // Print to File proposes a name beside the fax, anew for each print. The
    // printer's own file name would also choose Print to File in the
    // dialog, so it is set only where that is already the choice (or the
    // only one); elsewhere the dialog's file field gets the proposal.
    const QString proposal = printer_.proposedFile();
    const bool toFile = p.outputFormat() == QPrinter::PdfFormat || QPrinterInfo::availablePrinterNames().isEmpty();
    if (!proposal.isEmpty() && toFile)
        p.setOutputFileName(proposal);
    QPrintDialog dialog(&p, QApplication::activeWindow());
    if (!proposal.isEmpty() && !toFile)
        if (auto* field = dialog.findChild<QLineEdit*>("filename"))
            field->setText(proposal);
    if (SetupOnly)
        if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
            if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
                ok->setText(QApplication::translate("QDialogButtonBox", "OK"));
    dialog.setMinMax(MinPage, MaxPage);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, PageNumbersEnabled);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, CurrentPage > 0);
    dialog.setPrintRange(AllPages ? QAbstractPrintDialog::AllPages : QAbstractPrintDialog::PageRange);
    // The fax's own choices, on a tab of their own: pages a sheet, and
    // fitted to the paper or at the page's physical size.
    auto* faxTab = new QWidget;
    faxTab->setWindowTitle(QApplication::translate("QtPrintDialog", "Fax Pages"));
    auto* form = new QFormLayout(faxTab);
    auto* perSheet = new QComboBox(faxTab);
    perSheet->setObjectName("pagesPerSheet");
    perSheet->addItem(QApplication::translate("QtPrintDialog", "1"), 1);
    perSheet->addItem(QApplication::translate("QtPrintDialog", "2, side by side on a landscape sheet"), 2);
    perSheet->addItem(QApplication::translate("QtPrintDialog", "4, on a portrait sheet"), 4);
    perSheet->setCurrentIndex(std::max(0, perSheet->findData(PagesPerSheet)));
    form->addRow(QApplication::translate("QtPrintDialog", "Pages a sheet:"), perSheet);
    auto* fit = new QRadioButton(QApplication::translate("QtPrintDialog", "Fit to the paper"), faxTab);
    auto* natural = new QRadioButton(QApplication::translate("QtPrintDialog", "Natural size"), faxTab);
    natural->setObjectName("naturalSize");
    natural->setToolTip(QApplication::translate(
        "QtPrintDialog", "Each page at its physical size; shrunk only where a page a sheet's cell is smaller"));
    (NaturalSize ? natural : fit)->setChecked(true);
    form->addRow(QApplication::translate("QtPrintDialog", "Size:"), fit);
    form->addRow(QString(), natural);
    dialog.setOptionTabs({faxTab});
    if (dialog.exec() != QDialog::Accepted)
        return false;
    PagesPerSheet = perSheet->currentData().toUInt();
    NaturalSize = natural->isChecked();
    CurrentPageChosen = dialog.printRange() == QAbstractPrintDialog::CurrentPage;
    // With all pages chosen the range stays as it was set.
    // The current page is one print's choice: the next offers all pages again.
    AllPages = dialog.printRange() != QAbstractPrintDialog::PageRange;
    if (!AllPages && p.fromPage() > 0) {
        FromPage = p.fromPage();
        ToPage = p.toPage();
    }
    return true;
}

namespace {
QtPrinter* gQtPrinter = nullptr;
std::unique_ptr<QtPrintSpooler> gSpooler;
std::unique_ptr<PrintDialog> makeQtDialog()
{
    return gQtPrinter ? std::make_unique<QtPrintDialog>(*gQtPrinter) : nullptr;
}
} // namespace

void installQtPrinting(QtPrinter* printer)
{
    gQtPrinter = printer;
    setPlatformPrinter(printer);
    setPrintDialogFactory(printer ? makeQtDialog : nullptr);
    if (!printer)
        gSpooler.reset();
    else if (!gSpooler)
        gSpooler = std::make_unique<QtPrintSpooler>();
    setPlatformSpooler(gSpooler.get());
}

} // namespace kfx::printing
