// The print log, the date and time texts, and the status window's texts.
#include "printing/fax_printer.h"

#include "platform/file_io.h"


namespace kfx::printing {

namespace {

std::string formatTime(std::time_t t, const char* format)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[128];
    const std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

const char* const kResolutionNames[] = {"standard", "high"};
const char* const kWidthNames[] = {"1728", "2048"};
const char* const kProgressNames[] = {"Idle", "Composing", "Rendering", "Submitting", "Converting"};

} // namespace

std::string shortDate(std::time_t t)
{
    return formatTime(t, "%x");
}

std::string longTime(std::time_t t)
{
    return formatTime(t, "%X");
}

std::string logDateTime(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    const bool midnight = tm.tm_hour == 0 && tm.tm_min == 0 && tm.tm_sec == 0;
    return midnight ? shortDate(t) : shortDate(t) + " " + longTime(t);
}

StatusTexts statusTexts(const TDuzCustomFaxPrinter& printer)
{
    const std::string& name = printer.FileName();
    const std::size_t slash = name.find_last_of('/');
    StatusTexts t;
    // The name as it is: it is how the user finds the file.
    t.FileName = slash == std::string::npos ? name : name.substr(slash + 1);
    t.TotalPages = std::to_string(printer.TotalPages);
    t.Resolution = kResolutionNames[printer.FaxResolution == frHigh ? 1 : 0];
    t.Width = kWidthNames[printer.FaxWidth == fwWide ? 1 : 0];
    t.FirstPage = std::to_string(printer.FirstPageToPrint);
    t.LastPage = std::to_string(printer.LastPageToPrint);
    t.StatusLine = std::string(kProgressNames[printer.FaxPrintProgress()]) + " " +
                   std::to_string(printer.CurrentPage) + " of " +
                   std::to_string(printer.LastPageToPrint);
    return t;
}

} // namespace kfx::printing

void TDuzCustomFaxPrinterLog::UpdateLog(TFaxPLCode Code, const std::string& Why)
{
    WriteEntry(FaxPrinter ? FaxPrinter->FileName() : std::string(), Code, Why);
}

void TDuzCustomFaxPrinterLog::WriteEntry(const std::string& FaxName, TFaxPLCode Code, const std::string& Why)
{
    if (FLogFileName.empty())
        return;
    static const char* const kVerbs[] = {" started at ", " finished at ", " aborted at ", " failed at ", " queued at "};
    std::string entry = "Printing " + FaxName + kVerbs[Code] + kfx::printing::logDateTime(Now());
    // A failure says why, and a job in a queue which one it is, so that the
    // log alone tells what went wrong.
    if (!Why.empty())
        entry += ": " + Why;
    entry += "\n";
    if (Code != lcStart)
        entry += "\n";
    if (const int e = kfx::platform::appendToFile(FLogFileName.c_str(), entry.data(), entry.size()))
        throw EInOutError(DivoLoadStr(e), e);
}
