/*
 * Keeps the platform's installed printer and dialog factory in two globals, null until set, and
 * divides products with rounding.
 */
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

int MulDiv(int a, int b, int c)
{
    // A zero divisor gives -1.
    if (c == 0)
        return -1;
    const std::int64_t p = static_cast<std::int64_t>(a) * b;
    const std::int64_t d = c;
    // Rounds half away from zero: 7×3/2 gives (21+1)/2 = 11, and with one sign negated, -11.
    const std::int64_t q = (std::llabs(p) + std::llabs(d) / 2) / std::llabs(d);
    return static_cast<int>((p < 0) != (d < 0) ? -q : q);
}

} // namespace kfx::printing
