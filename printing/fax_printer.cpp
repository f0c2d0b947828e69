// The fax printer: page range, sheets and cells, scaling to the paper,
// header and footer lines, progress and log entries.
#include "printing/fax_printer.h"

#include "export/writers.h"
#include "platform/file_io.h"
#include "platform/message_pump.h"
#include "printing/page_layout.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <optional>

using kfx::platform::MonoBitmap;
using kfx::printing::PrintCanvas;
using kfx::printing::PrintRect;

namespace {

// Depth first: each component, then the components it owns.
template <class T>
T* findFirst(TComponent* root)
{
    if (!root)
        return nullptr;
    for (TComponent* c : root->Components()) {
        if (auto* found = dynamic_cast<T*>(c))
            return found;
        if (auto* deeper = findFirst<T>(c))
            return deeper;
    }
    return nullptr;
}

// What a failed print's exception says, for the log.
std::string failureReason(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return ErrorMsg(ecOutOfMemory);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return {};
    }
}

} // namespace

TDuzCustomFaxPrinter::TDuzCustomFaxPrinter(TComponent* owner, kfx::printing::Printer* printer,
                                           std::unique_ptr<kfx::printing::PrintDialog> dialog)
    : TDuzBaseComponent(owner),
      FPrinter(printer ? printer : kfx::printing::platformPrinter()),
      FPrintDialog(dialog ? std::move(dialog) : kfx::printing::makePrintDialog()),
      FFaxUnpacker(std::make_unique<TDuzFaxUnpacker>()),
      FSpooler(kfx::printing::platformSpooler())
{
    // Pages are drawn from their own rows, whatever their resolution: the
    // layout gives each row its true height.
    FFaxUnpacker->SetAutoScaleMode(asNone);
    SetCaption("DIvo Fax Printer");
    FFaxHeader.SetCaption("FILE: $F");
    FFaxHeader.SetEnabled(true);
    FFaxFooter.SetCaption("PAGE: $P of $N");
    FFaxFooter.SetEnabled(true);
    SetStatusDisplay(findFirst<TDuzAbstractFaxPrinterStatus>(owner));
    SetFaxPrinterLog(findFirst<TDuzCustomFaxPrinterLog>(owner));
}

TDuzCustomFaxPrinter::~TDuzCustomFaxPrinter() = default;

void TDuzCustomFaxPrinter::Notification(TComponent* component, TOperation operation)
{
    if (operation == opInsert) {
        if (!FStatusDisplay)
            if (auto* s = dynamic_cast<TDuzAbstractFaxPrinterStatus*>(component))
                SetStatusDisplay(s);
        if (!FFaxPrinterLog)
            if (auto* l = dynamic_cast<TDuzCustomFaxPrinterLog*>(component))
                SetFaxPrinterLog(l);
        return;
    }
    if (component == FStatusDisplay)
        FStatusDisplay = nullptr;
    if (component == FFaxPrinterLog)
        FFaxPrinterLog = nullptr;
}

void TDuzCustomFaxPrinter::SetStatusDisplay(TDuzAbstractFaxPrinterStatus* Value)
{
    FStatusDisplay = Value;
    if (Value)
        Value->FaxPrinter = this;
}

void TDuzCustomFaxPrinter::SetFaxPrinterLog(TDuzCustomFaxPrinterLog* Value)
{
    FFaxPrinterLog = Value;
    if (Value)
        Value->FaxPrinter = this;
}

kfx::printing::Printer& TDuzCustomFaxPrinter::printer()
{
    if (!FPrinter)
        throw EDuzException(std::string("No printer is available"));
    return *FPrinter;
}

std::string TDuzCustomFaxPrinter::Caption() const
{
    return FPrinter ? FPrinter->Title() : std::string();
}

void TDuzCustomFaxPrinter::SetCaption(const std::string& Value)
{
    if (FPrinter)
        FPrinter->SetTitle(Value);
}

void TDuzCustomFaxPrinter::processMessages()
{
    kfx::platform::processAllMessages();
}

void TDuzCustomFaxPrinter::SetFileName(const std::string& Value)
{
    if (Value == FFileName)
        return;
    FFileName = Value;
    if (FPrintDialog) {
        FPrintDialog->AllPages = true;
        FPrintDialog->PageNumbersEnabled = true;
    }
    FFaxUnpacker->SetInFileName(Value);
    // No name: no fax, nothing to print.
    TotalPages = Value.empty() ? 0 : FFaxUnpacker->NumPages();
    if (FPrinter)
        FPrinter->ProposeOutputFile(Value.empty() ? std::string() : upOutputName("", Value, "pdf"));
    // A fax without pages has no first page to describe it.
    FaxResolution = TotalPages > 0 ? FFaxUnpacker->FaxResolution() : frNormal;
    FaxWidth = TotalPages > 0 ? FFaxUnpacker->FaxWidth() : fwNormal;
    const int first = TotalPages > 0 ? 1 : 0;
    if (FPrintDialog) {
        FPrintDialog->FromPage = FPrintDialog->MinPage = first;
        FPrintDialog->MaxPage = FPrintDialog->ToPage = TotalPages;
    }
    FirstPageToPrint = static_cast<std::uint16_t>(first);
    LastPageToPrint = TotalPages;
}

bool TDuzCustomFaxPrinter::PrintSetup()
{
    if (!FPrintDialog)
        return false;
    // The sheet as it is set up: two pages a sheet are landscape, four
    // portrait.
    const bool portrait = !FPrinter || FPrinter->Orientation() == kfx::printing::poPortrait;
    FPrintDialog->PagesPerSheet = !FMultiPage ? 1 : portrait ? 4 : 2;
    FPrintDialog->NaturalSize = FPrintScale == psNone;
    FPrintDialog->CurrentPageChosen = false;
    if (!FPrintDialog->Execute())
        return false;
    // "All pages" means all of them, whatever range was chosen before.
    if (FPrintDialog->AllPages) {
        FPrintDialog->FromPage = TotalPages > 0 ? 1 : 0;
        FPrintDialog->ToPage = TotalPages;
    }
    FirstPageToPrint = static_cast<std::uint16_t>(FPrintDialog->FromPage);
    LastPageToPrint = static_cast<std::uint16_t>(FPrintDialog->ToPage);
    const int current = FPrintDialog->CurrentPage;
    if (FPrintDialog->CurrentPageChosen && current >= 1 && current <= static_cast<int>(TotalPages))
        FirstPageToPrint = LastPageToPrint = static_cast<std::uint16_t>(current);
    const unsigned perSheet = FPrintDialog->PagesPerSheet;
    FMultiPage = perSheet > 1;
    if (FMultiPage && FPrinter)
        FPrinter->SetOrientation(perSheet == 2 ? kfx::printing::poLandscape : kfx::printing::poPortrait);
    FPrintScale = FPrintDialog->NaturalSize ? psNone : psFitToPage;
    return true;
}

// ---- Texts ----------------------------------------------------------------------------

std::string TDuzCustomFaxPrinter::ReplaceHFParams(const std::string& S, std::uint16_t PageNo)
{
    std::string s = S;
    std::size_t p = s.find('$');
    while (p != std::string::npos) {
        const std::size_t end = s.find(' ', p);
        const std::size_t length = (end == std::string::npos ? s.size() : end) - p;
        const char kind = length > 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(s[p + 1]))) : 0;
        std::string replacement;
        switch (kind) {
        case 'D': replacement = kfx::printing::shortDate(Now()); break;
        case 'T': replacement = kfx::printing::longTime(Now()); break;
        case 'P': replacement = std::to_string(PageNo); break;
        case 'N': replacement = std::to_string(TotalPages); break;
        case 'F': replacement = FFileName; break;
        default: break;
        }
        s.replace(p, length, replacement);
        // Inserted text is never scanned again.
        p = s.find('$', p + replacement.size());
    }
    return s;
}

void TDuzCustomFaxPrinter::CreateFaxHeader(PrintCanvas& Canvas, std::uint16_t PageNo, PrintRect& R)
{
    const std::string text = ReplaceHFParams(FFaxHeader.Caption(), PageNo);
    kfx::printing::PrintFont font = FFaxHeader.Font();
    if (FMultiPage)
        font.Size /= 2;
    Canvas.SetFont(font);
    const int h = Canvas.TextHeight(text);
    FFaxHeader.LineHeight = static_cast<std::uint16_t>(h);
    Canvas.TextRect({R.Left, R.Top, R.Right, R.Top + h}, R.Left, R.Top, text);
    R.Top += h + 2;
    Canvas.MoveTo(R.Left, R.Top);
    Canvas.LineTo(R.Right, R.Top);
    R.Top += 1;
}

void TDuzCustomFaxPrinter::CreateFaxFooter(PrintCanvas& Canvas, std::uint16_t PageNo, PrintRect& R)
{
    const std::string text = ReplaceHFParams(FFaxFooter.Caption(), PageNo);
    kfx::printing::PrintFont font = FFaxFooter.Font();
    if (FMultiPage)
        font.Size /= 2;
    Canvas.SetFont(font);
    const int h = Canvas.TextHeight(text);
    FFaxFooter.LineHeight = static_cast<std::uint16_t>(h);
    Canvas.TextRect({R.Left, R.Bottom - h, R.Right, R.Bottom}, R.Left, R.Bottom - h, text);
    R.Bottom -= h + 2;
    Canvas.MoveTo(R.Left, R.Bottom);
    Canvas.LineTo(R.Right, R.Bottom);
    R.Bottom -= 1;
}

// ---- Progress and log ----------------------------------------------------------------------

void TDuzCustomFaxPrinter::SetFaxPrintProgress(TFaxPrintProgress Value)
{
    if (Value != FFaxPrintProgress) {
        FFaxPrintProgress = Value;
        if (OnFaxPrintStatus)
            OnFaxPrintStatus(this, Value);
        if (FStatusDisplay && FStatusDisplay->DisplayVisible()) {
            try {
                FStatusDisplay->UpdateDisplay(false, false);
            } catch (...) {
                // A window that cannot be refreshed does not stop the print.
            }
        }
    }
    processMessages();
}

void TDuzCustomFaxPrinter::FaxPrintLog(TFaxPLCode Code, const std::string& why)
{
    logEntry(FFileName, Code, why);
}

void TDuzCustomFaxPrinter::logEntry(const std::string& fax, TFaxPLCode code, const std::string& why)
{
    if (OnFaxPrintLog)
        OnFaxPrintLog(this, code);
    if (!FFaxPrinterLog)
        return;
    if (!OnLogFailed) {
        FFaxPrinterLog->WriteEntry(fax, code, why);
        return;
    }
    // Told to the watcher; the print goes on.
    try {
        FFaxPrinterLog->WriteEntry(fax, code, why);
    } catch (const std::exception& e) {
        OnLogFailed(this, FFaxPrinterLog->LogFileName() + ": " + e.what());
    }
}

void TDuzCustomFaxPrinter::followJob(const kfx::printing::QueuedJob& job)
{
    using kfx::printing::JobOutcome;
    auto watch = std::make_shared<kfx::printing::JobWatch>(job, kfx::printing::kJobPolls);
    kfx::printing::PrintSpooler* spooler = FSpooler;
    spooler->Repeat(kfx::printing::kJobPollMs,
                    [this, alive = std::weak_ptr<int>(FAlive), spooler, watch, fax = FFileName] {
        if (alive.expired())
            return false;
        const kfx::printing::JobReport report = watch->Poll(*spooler);
        // Called from the event loop, where nothing may be thrown: a log that
        // cannot be written is told to OnLogFailed, if anyone listens.
        try {
            switch (report.outcome) {
            case JobOutcome::Waiting:
                return true;
            case JobOutcome::Completed:
                logEntry(fax, lcFinish, kfx::printing::describeJob(watch->Job()));
                break;
            case JobOutcome::Cancelled:
                logEntry(fax, lcAborted, report.why);
                break;
            case JobOutcome::Lost:
                try {
                    logEntry(fax, lcFailed, report.why);
                } catch (...) {
                }
                if (OnJobLost)
                    OnJobLost(this, fax, report.why);
                break;
            case JobOutcome::Unknown:
                break;
            }
        } catch (...) {
        }
        return false;
    });
}

void TDuzCustomFaxPrinter::PrintAbort()
{
    FFaxPrintProgress = ppIdle;
    FAbortRequested = true;
    // A decode under way stops.
    FFaxUnpacker->SetOptions(FFaxUnpacker->Options() + uoAbort);
    if (FPrinter && FPrinter->Printing()) {
        FPrinter->Abort();
        CurrentPage = 0;
        FaxPrintLog(lcAborted);
    }
    // The window goes whatever state the job is in.
    if (FStatusDisplay)
        FStatusDisplay->UpdateDisplay(false, true);
    processMessages();
}

void TDuzCustomFaxPrinter::endFailedJob(const std::string& why)
{
    // No half document goes to the printer; the log says the print failed
    // (a log that cannot take it does not hide the first failure).
    if (FPrinter && FPrinter->Printing())
        FPrinter->Abort();
    try {
        FaxPrintLog(lcFailed, why);
    } catch (...) {
    }
    FFaxPrintProgress = ppIdle;
    CurrentPage = 0;
    if (FStatusDisplay) {
        try {
            FStatusDisplay->UpdateDisplay(false, true);
        } catch (...) {
        }
    }
    if (OnFaxPrintStatus)
        OnFaxPrintStatus(this, ppIdle);
}

// ---- Layout --------------------------------------------------------------------------------

PrintRect TDuzCustomFaxPrinter::PageCell(int W, int H, unsigned q, bool portrait)
{
    PrintRect R{0, 0, W, H};
    R.Right = W / 2;
    if (portrait)
        R.Bottom = H / 2;
    if (q == 1 || q == 3) {
        R.Left = W / 2;
        R.Right = 2 * (W / 2);
    }
    if ((q == 2 || q == 3) && portrait) {
        R.Top = H / 2;
        R.Bottom = 2 * (H / 2);
    }
    R.Left += 2;
    R.Top += 2;
    R.Right -= 2;
    R.Bottom -= 2;
    return R;
}

// ---- Printing --------------------------------------------------------------------------------

void TDuzCustomFaxPrinter::printPage(std::uint16_t page)
{
    kfx::printing::Printer& p = printer();
    std::unique_ptr<MonoBitmap> bitmap;
    SetFaxPrintProgress(ppConverting);
    bitmap = FFaxUnpacker->UnpackPageToBitmap(page);
    processMessages();
    if (!p.Printing())
        return;
    SetFaxPrintProgress(ppComposing);
    PrintRect R{0, 0, p.PageWidth(), p.PageHeight()};
    if (FMultiPage)
        R = PageCell(p.PageWidth(), p.PageHeight(),
                     static_cast<unsigned>(page - FirstPageToPrint) % 4,
                     p.Orientation() == kfx::printing::poPortrait);
    PrintCanvas& canvas = p.Canvas();
    processMessages();
    if (p.Printing() && FFaxHeader.Enabled())
        CreateFaxHeader(canvas, CurrentPage, R);
    processMessages();
    if (p.Printing() && FFaxFooter.Enabled())
        CreateFaxFooter(canvas, CurrentPage, R);
    SetFaxPrintProgress(ppRendering);
    // A page without lines prints blank, with its header and footer.
    if (p.Printing() && bitmap) {
        // The page keeps its true proportions, whatever its resolution and
        // however much of its width the decoder kept.
        const kfx::printing::FaxPageGeometry g = kfx::printing::faxPageGeometry(
            FFaxUnpacker->LastPageFlags(), FFaxUnpacker->AutoScaleMode() == asDoubleHeight,
            FFaxUnpacker->AutoScaleMode() == asHalfWidth, static_cast<int>(bitmap->width()),
            static_cast<int>(bitmap->height()));
        const kfx::printing::PrintRect B =
            kfx::printing::placePage(FPrintScale == psNone, R, g, canvas.PixelsPerInch(), FMultiPage).bitmap;
        canvas.StretchBitmap(B.Left, B.Top, B.Right - B.Left, B.Bottom - B.Top, *bitmap, R);
    }
    SetFaxPrintProgress(ppSubmitting);
}

void TDuzCustomFaxPrinter::PrintFax()
{
    if (TotalPages == 0) {
        CurrentPage = 0;
        return;
    }
    kfx::printing::Printer& p = printer();
    FFaxUnpacker->SetOptions(FFaxUnpacker->Options() - uoAbort);
    FAbortRequested = false;
    FFaxPrintProgress = ppIdle;
    // A job written to a file must not replace the fax it prints.
    if (const std::string out = p.OutputFileName();
        !out.empty() && kfx::platform::sameFile(out.c_str(), FFileName.c_str()))
        throw EDuzException(ecOutputIsInput, out + ": " + ErrorMsg(ecOutputIsInput) + " (" +
                                                 FFileName + " is the fax printed)");
    // The same rule where the file is made, whatever name the fax has by then.
    p.SetProtectedFile(FFileName);
    if (FStatusDisplay)
        FStatusDisplay->UpdateDisplay(true, false);
    if (OnFaxPrintStatus)
        OnFaxPrintStatus(this, ppIdle);
    // Any failure before, during or after the job ends it: nothing half
    // printed, no partial file, the window closed, the failure logged. A
    // document for a system printer is handed over only when the printing
    // system says it took the job: the platform's print engine does not say.
    std::optional<kfx::printing::PrintHandOver> handOver;
    std::optional<kfx::printing::PrintHandOver::Taken> taken;
    try {
        FaxPrintLog(lcStart);
        if (const std::string queue = p.QueueName(); !queue.empty() && FSpooler)
            handOver.emplace(*FSpooler, queue, p.Title(), Now());
        p.BeginDoc();
        const bool portrait = p.Orientation() == kfx::printing::poPortrait;
        for (unsigned page = FirstPageToPrint; page <= LastPageToPrint; ++page) {
            CurrentPage = static_cast<std::uint16_t>(page);
            processMessages();
            if (page != FirstPageToPrint && p.Printing()) {
                const unsigned offset = page - FirstPageToPrint;
                if (!FMultiPage || offset % (portrait ? 4 : 2) == 0)
                    p.NewPage();
            }
            processMessages();
            if (!p.Printing())
                return;
            if (OnNextPage)
                OnNextPage(this, CurrentPage, TotalPages);
            printPage(static_cast<std::uint16_t>(page));
            if (!p.Printing())
                return;
        }
        processMessages();
        // Aborted meanwhile: logged as such, nothing handed over.
        if (!p.Printing())
            return;
        p.EndDoc();
        if (handOver)
            taken = handOver->Confirm();
    } catch (...) {
        // An abort stops a decode with an exception: the job ends quietly.
        if (FAbortRequested && !p.Printing())
            return;
        endFailedJob(failureReason(std::current_exception()));
        throw;
    }
    // "finished" only for a job that is: a complete file, or a system
    // printer's job the printing system reports printed. A job waiting in
    // its queue is followed, and its end logged when the system tells it.
    if (!taken || taken->report.outcome == kfx::printing::JobOutcome::Completed) {
        FaxPrintLog(lcFinish, taken ? kfx::printing::describeJob(taken->job) : std::string());
    } else if (taken->report.outcome == kfx::printing::JobOutcome::Cancelled) {
        FaxPrintLog(lcAborted, taken->report.why);
    } else {
        followJob(taken->job);
        FaxPrintLog(lcQueued, kfx::printing::describeJob(taken->job));
    }
    FFaxPrintProgress = ppIdle;
    if (FStatusDisplay)
        FStatusDisplay->UpdateDisplay(false, true);
    if (OnFaxPrintStatus)
        OnFaxPrintStatus(this, ppIdle);
    CurrentPage = 0;
}
