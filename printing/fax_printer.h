// The fax printer, its header and footer settings, the print log, and the
// base of the status display. fax_printer.cpp holds the printer and its
// layout, print_log.cpp the print log and the status texts.
#pragma once

#include "errors/exceptions.h"
#include "export/fax_unpacker.h"
#include "printing/print_device.h"
#include "printing/print_queue.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>

enum TFaxPrintScale { psNone = 0, psFitToPage = 1 };
enum TFaxPrintProgress { ppIdle = 0, ppComposing = 1, ppRendering = 2, ppSubmitting = 3, ppConverting = 4 };
// lcQueued: a system printer's queue took the document; whether it prints
// is logged later, when the printing system tells.
enum TFaxPLCode { lcStart = 0, lcFinish = 1, lcAborted = 2, lcFailed = 3, lcQueued = 4 };

using TFaxPrnNextPageEvent = std::function<void(TComponent* Sender, std::uint16_t CP, std::uint16_t TP)>;
using TFaxPLEvent = std::function<void(TComponent* Sender, TFaxPLCode FaxPLCode)>;
using TFaxPrintStatusEvent = std::function<void(TComponent* Sender, TFaxPrintProgress StatusCode)>;

class TDuzCustomFaxPrinter;

// The header or footer line.
class TDuzCustomFaxPrinterMargin {
public:
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Value) { FCaption = Value; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    const kfx::printing::PrintFont& Font() const { return FFont; }
    void SetFont(const kfx::printing::PrintFont& Value) { FFont = Value; }
    // The text height of the caption last drawn.
    std::uint16_t LineHeight = 0;

private:
    std::string FCaption;
    bool FEnabled = false;
    kfx::printing::PrintFont FFont;
};

class TDuzFaxPrinterMargin : public TDuzCustomFaxPrinterMargin {};

// The print log: one line when a print starts, one and an empty line when it
// ends (for a system printer: when its queue took the job, then a line and
// an empty line when the printing system says the job ended).
class TDuzCustomFaxPrinterLog : public TDuzBaseComponent {
public:
    explicit TDuzCustomFaxPrinterLog(TComponent* owner = nullptr) : TDuzBaseComponent(owner)
    {
        NotifyInserted();
    }

    const std::string& LogFileName() const { return FLogFileName; }
    void SetLogFileName(const std::string& Value) { FLogFileName = Value; }
    // Appends the entry of Code for the printer's fax, with `Why` (a
    // failure's reason, the job a queue took) when given; file errors raise
    // EInOutError.
    virtual void UpdateLog(TFaxPLCode Code, const std::string& Why);
    // The same for `FaxName`: a job's end comes when the printer may hold
    // another fax.
    virtual void WriteEntry(const std::string& FaxName, TFaxPLCode Code, const std::string& Why);

    TDuzCustomFaxPrinter* FaxPrinter = nullptr;
    // The clock of the entries; replaceable for tests.
    std::function<std::time_t()> Now = [] { return std::time(nullptr); };

private:
    std::string FLogFileName = "FAXPRINT.LOG";
};

class TDuzFaxPrinterLog : public TDuzCustomFaxPrinterLog {
public:
    using TDuzCustomFaxPrinterLog::TDuzCustomFaxPrinterLog;
};

// The status display: shown when a print starts, refreshed while it runs,
// hidden at its end.
class TDuzAbstractFaxPrinterStatus : public TDuzBaseComponent {
public:
    explicit TDuzAbstractFaxPrinterStatus(TComponent* owner = nullptr) : TDuzBaseComponent(owner)
    {
        NotifyInserted();
    }
    virtual void UpdateDisplay(bool First, bool Last) = 0;
    // Whether its window is on the screen.
    virtual bool DisplayVisible() const = 0;
    TDuzCustomFaxPrinter* FaxPrinter = nullptr;
};

class TDuzCustomFaxPrinter : public TDuzBaseComponent {
public:
    explicit TDuzCustomFaxPrinter(TComponent* owner = nullptr,
                                  kfx::printing::Printer* printer = nullptr,
                                  std::unique_ptr<kfx::printing::PrintDialog> dialog = nullptr);
    ~TDuzCustomFaxPrinter() override;

    // ---- Published properties ----
    // The document title of print jobs (the printer's own title).
    std::string Caption() const;
    void SetCaption(const std::string& Value);
    TDuzFaxPrinterMargin& FaxHeader() { return FFaxHeader; }
    TDuzFaxPrinterMargin& FaxFooter() { return FFaxFooter; }
    TDuzCustomFaxPrinterLog* FaxPrinterLog() const { return FFaxPrinterLog; }
    void SetFaxPrinterLog(TDuzCustomFaxPrinterLog* Value);
    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& Value);
    bool MultiPage() const { return FMultiPage; }
    void SetMultiPage(bool Value) { FMultiPage = Value; }
    TFaxPrintScale PrintScale() const { return FPrintScale; }
    void SetPrintScale(TFaxPrintScale Value) { FPrintScale = Value; }
    TDuzAbstractFaxPrinterStatus* StatusDisplay() const { return FStatusDisplay; }
    void SetStatusDisplay(TDuzAbstractFaxPrinterStatus* Value);

    TFaxPrnNextPageEvent OnNextPage;
    TFaxPLEvent OnFaxPrintLog;
    TFaxPrintStatusEvent OnFaxPrintStatus;
    // With a handler, a log entry that cannot be written is told to it
    // (the log's name and why) and the print goes on; without one the
    // failure is raised.
    std::function<void(TComponent* Sender, const std::string& Message)> OnLogFailed;
    // A job a system printer's queue took and the printing system lost
    // later (aborted, cancelled by others, the printer stopped with it):
    // the fax and why. Already in the log as failed.
    std::function<void(TComponent* Sender, const std::string& FileName, const std::string& Why)> OnJobLost;

    // The printing system asked whether it took a job for a system printer
    // and what became of it; the platform's unless set. None: not asked.
    kfx::printing::PrintSpooler* Spooler() const { return FSpooler; }
    void SetSpooler(kfx::printing::PrintSpooler* Value) { FSpooler = Value; }

    // ---- Public properties ----
    std::uint16_t TotalPages = 0;
    std::uint16_t CurrentPage = 0;
    std::uint16_t FirstPageToPrint = 0;
    std::uint16_t LastPageToPrint = 0;
    TFaxResolution FaxResolution = frNormal;
    TFaxWidth FaxWidth = fwNormal;
    TFaxPrintProgress FaxPrintProgress() const { return FFaxPrintProgress; }

    // ---- Operations ----
    void PrintFax();
    bool PrintSetup();
    void PrintAbort();
    std::string ReplaceHFParams(const std::string& S, std::uint16_t PageNo);
    virtual void CreateFaxHeader(kfx::printing::PrintCanvas& Canvas, std::uint16_t PageNo,
                                 kfx::printing::PrintRect& R);
    virtual void CreateFaxFooter(kfx::printing::PrintCanvas& Canvas, std::uint16_t PageNo,
                                 kfx::printing::PrintRect& R);
    void SetFaxPrintProgress(TFaxPrintProgress Value);
    void FaxPrintLog(TFaxPLCode Code, const std::string& why = {});

    // The cell of page P on a sheet of W x H when several pages share it.
    static kfx::printing::PrintRect PageCell(int W, int H, unsigned q, bool portrait);

    // The clock of the date and time placeholders; replaceable for tests.
    std::function<std::time_t()> Now = [] { return std::time(nullptr); };

    kfx::printing::PrintDialog* Dialog() const { return FPrintDialog.get(); }
    // The device printed on; none when the platform has no printer.
    kfx::printing::Printer* Device() const { return FPrinter; }
    TDuzFaxUnpacker& Unpacker() { return *FFaxUnpacker; }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    kfx::printing::Printer& printer();
    void processMessages();
    void findCompanions(TComponent* root);
    void printPage(std::uint16_t page);
    // Ends a job that failed: discarded, logged, its window closed.
    void endFailedJob(const std::string& why);
    void logEntry(const std::string& fax, TFaxPLCode code, const std::string& why);
    // Asks the printing system now and then what became of a queued job,
    // and logs and tells its end.
    void followJob(const kfx::printing::QueuedJob& job);

    kfx::printing::Printer* FPrinter;
    std::unique_ptr<kfx::printing::PrintDialog> FPrintDialog;
    std::unique_ptr<TDuzFaxUnpacker> FFaxUnpacker;
    TDuzFaxPrinterMargin FFaxHeader;
    TDuzFaxPrinterMargin FFaxFooter;
    TDuzCustomFaxPrinterLog* FFaxPrinterLog = nullptr;
    TDuzAbstractFaxPrinterStatus* FStatusDisplay = nullptr;
    std::string FFileName;
    bool FMultiPage = false;
    TFaxPrintScale FPrintScale = psFitToPage;
    TFaxPrintProgress FFaxPrintProgress = ppIdle;
    bool FAbortRequested = false;
    kfx::printing::PrintSpooler* FSpooler;
    // Followed jobs check it: no report reaches a printer that is gone.
    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};

class TDuzFaxPrinter : public TDuzCustomFaxPrinter {
public:
    using TDuzCustomFaxPrinter::TDuzCustomFaxPrinter;
};

namespace kfx::printing {

// The texts of the status window.
struct StatusTexts {
    std::string FileName, TotalPages, Resolution, Width, FirstPage, LastPage, StatusLine;
};
StatusTexts statusTexts(const TDuzCustomFaxPrinter& printer);

// The user's short date and long time texts.
std::string shortDate(std::time_t t);
std::string longTime(std::time_t t);
// The log's time stamp: date, a space and time, the time left out at
// exactly midnight.
std::string logDateTime(std::time_t t);

} // namespace kfx::printing
