/*
 * Copies a PrintJob onto the fax printer and reads one back, the margin helpers moving a line's
 * caption, enabled flag and font each way. The page range is set last and checked against
 * TotalPages as it stands after SetFileName.
 */
#include "printing/print_job.h"

namespace kfx::printing {

namespace {

void applyMargin(TDuzFaxPrinterMargin& margin, const MarginLine& line)
{
    margin.SetCaption(line.caption);
    margin.SetEnabled(line.enabled);
    margin.SetFont(line.font);
}

MarginLine marginOf(TDuzFaxPrinterMargin& margin)
{
    return {margin.Caption(), margin.Enabled(), margin.Font()};
}

} // namespace

PrintJob viewerPrintJob(const std::string& fax)
{
    PrintJob job;
    job.fax = fax;
    return job;
}

// Only 2 and 4 choose an orientation; other counts leave the printer's own.
void setPagesPerSheet(PrintJob& job, unsigned perSheet)
{
    job.multiPage = perSheet > 1;
    job.orientation = perSheet == 2 ? std::optional(poLandscape)
                      : perSheet == 4 ? std::optional(poPortrait)
                                      : std::nullopt;
}

void applyPrintJob(TDuzCustomFaxPrinter& printer, const PrintJob& job)
{
    applyMargin(printer.FaxHeader(), job.header);
    applyMargin(printer.FaxFooter(), job.footer);
    printer.SetMultiPage(job.multiPage);
    printer.SetPrintScale(job.naturalSize ? psNone : psFitToPage);
    // Without a device the orientation is not applied.
    if (job.orientation && printer.Device())
        printer.Device()->SetOrientation(*job.orientation);
    printer.SetFileName(job.fax);
    // The title is the text after the last '/': "/in/a.fax" gives "a.fax"; a name with no slash is
    // used whole.
    const std::size_t slash = job.fax.find_last_of('/');
    printer.SetCaption(job.fax.empty() ? kNoFaxTitle
                       : slash == std::string::npos ? job.fax
                                                     : job.fax.substr(slash + 1));
    // 0 and 0 means every page; a fax of no pages gets the range 0 to 0.
    if (job.firstPage == 0 && job.lastPage == 0) {
        printer.FirstPageToPrint = printer.TotalPages > 0 ? 1 : 0;
        printer.LastPageToPrint = printer.TotalPages;
        return;
    }
    // Example: pages 1 to 5 on a 3-page fax throws "pages 1-5 requested, the fax has 3 pages".
    if (job.firstPage < 1 || job.lastPage < job.firstPage || job.lastPage > printer.TotalPages) {
        const unsigned total = printer.TotalPages;
        throw EDuzException("pages " + std::to_string(job.firstPage) + "-" + std::to_string(job.lastPage) +
                            " requested, the fax has " + std::to_string(total) + (total == 1 ? " page" : " pages"));
    }
    printer.FirstPageToPrint = job.firstPage;
    printer.LastPageToPrint = job.lastPage;
}

PrintJob printJobOf(TDuzCustomFaxPrinter& printer)
{
    PrintJob job;
    job.fax = printer.FileName();
    job.firstPage = printer.FirstPageToPrint;
    job.lastPage = printer.LastPageToPrint;
    job.multiPage = printer.MultiPage();
    // Orientation is not read back, so the returned job leaves it unset.
    job.naturalSize = printer.PrintScale() == psNone;
    job.header = marginOf(printer.FaxHeader());
    job.footer = marginOf(printer.FaxFooter());
    return job;
}

} // namespace kfx::printing
