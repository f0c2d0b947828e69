#include "printing/print_device.h"

#include <cstdlib>

namespace kfx::printing {

namespace {
Printer* gPrinter = nullptr;
PrintDialogFactory gDialogFactory = nullptr;
} // namespace

Printer* platformPrinter()
{
    return gPrinter;
}

void setPlatformPrinter(Printer* printer)
{
    gPrinter = printer;
}

std::unique_ptr<PrintDialog> makePrintDialog()
{
    return gDialogFactory ? gDialogFactory() : nullptr;
}

void setPrintDialogFactory(PrintDialogFactory factory)
{
    gDialogFactory = factory;
}

std::string pdfNameFor(const std::string& document)
{
    const std::size_t slash = document.find_last_of('/');
    const std::size_t dot = document.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? document.substr(0, dot) : document) + ".pdf";
}

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const std::int64_t p = static_cast<std::int64_t>(a) * b;
    const std::int64_t d = c;
    const std::int64_t q = (std::llabs(p) + std::llabs(d) / 2) / std::llabs(d);
    return static_cast<int>((p < 0) != (d < 0) ? -q : q);
}

} // namespace kfx::printing
