// kestrixfax-viewer: the fax viewer application.
#include "app/zoom_dialog.h"
#include "app/main_window.h"
#include "app/whitespace_dialog.h"
#include "app/prompter.h"
#include "app/view_logic.h"
#include "platform/temp_files.h"
#include "export/fax_damage.h"
#include "export/fax_unpacker.h"
#include "printing/pdf_printer.h"
#include "printing/print_job.h"
#include "printing/qt/qt_printer.h"
#include "viewer/qt/qt_message_pump.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// kestrixfax-viewer --print-to OUT.pdf FILE.apf: prints FILE as the main
// window would, into a PDF file, without showing a window.
int printToPdf(const kfx::app::ViewerArgs& args)
{
    const char* out = args.printTo.c_str();
    const char* fax = args.file.c_str();
    try {
        // Our own PDF writer, on the paper the print dialog's PDF output
        // has unless told otherwise.
        kfx::printing::PdfPrinter pdf(args.printTo);
        TComponent owner;
        TDuzFaxPrinterLog log(&owner);
        log.SetLogFileName(kfx::app::printLogPath());
        TDuzFaxPrinter printer(&owner, &pdf, nullptr);
        // A log that cannot be written is said once and does not stop the print.
        bool told = false;
        printer.OnLogFailed = [&told](TComponent*, const std::string& why) {
            if (!std::exchange(told, true))
                std::fprintf(stderr, "kestrixfax-viewer: warning: the print log could not be written: %s\n",
                             why.c_str());
        };
        // The window's job, with the command line's choices.
        kfx::printing::PrintJob job = kfx::printing::viewerPrintJob(args.file);
        kfx::printing::setPagesPerSheet(job, args.perSheet);
        job.naturalSize = args.naturalSize;
        job.firstPage = static_cast<std::uint16_t>(args.firstPage);
        job.lastPage = static_cast<std::uint16_t>(args.lastPage);
        kfx::printing::applyPrintJob(printer, job);
        // A fax without pages would print nothing and leave no file: that
        // is a failure, not a success.
        TDuzFaxUnpacker probe;
        probe.SetInFileName(args.file);
        if (probe.NumPages() == 0)
            throw std::runtime_error(ErrorMsg(ecNoPages));
        // Damaged pages are named before anything is printed; the pages
        // before them can be asked for.
        const unsigned first = std::max(1u, args.firstPage);
        const unsigned last = args.lastPage != 0 ? args.lastPage : static_cast<unsigned>(probe.NumPages());
        const kfx::exporting::FaxDamage found = kfx::exporting::findDamage(args.file, first, last);
        if (found.any()) {
            std::string why;
            for (const auto& page : found.pages)
                why += (why.empty() ? "" : "; ") + page.problem;
            why += ": nothing was printed";
            if (found.wholeUpTo >= first)
                why += " (--pages " + std::to_string(first) + "-" + std::to_string(found.wholeUpTo) +
                       " prints the whole pages before the damage)";
            throw std::runtime_error(why);
        }
        printer.PrintFax();
        return 0;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "kestrixfax-viewer: %s: %s\n", fax, ErrorMsg(ecOutOfMemory).c_str());
    } catch (const std::exception& e) {
        // A failure of the output names that file already; any other is the fax's.
        const std::string why = e.what();
        if (why.rfind(std::string(out) + ": ", 0) == 0)
            std::fprintf(stderr, "kestrixfax-viewer: %s\n", why.c_str());
        else
            std::fprintf(stderr, "kestrixfax-viewer: %s: %s\n", fax, why.c_str());
    }
    return 1;
}

} // namespace

namespace {

std::vector<std::string> argsOf(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

// The arguments without the options QApplication takes for itself, so that
// ours are judged before a display is needed. Options before "--" only.
std::vector<std::string> withoutQtOptions(const std::vector<std::string>& args)
{
    static const char* const kWithValue[] = {"-platform", "-platformpluginpath", "-platformtheme", "-plugin",
                                             "-qwindowgeometry", "-qwindowtitle", "-qwindowicon", "-geometry",
                                             "-title", "-name", "-display", "-style", "-stylesheet", "-session",
                                             "-qmljsdebugger"};
    static const char* const kFlags[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync", "-visual"};
    std::vector<std::string> out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            out.insert(out.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        }
        bool qt = false;
        for (const char* name : kWithValue) {
            const std::size_t n = std::char_traits<char>::length(name);
            if (a == name) {
                qt = true;
                ++i; // its value
            } else if (a.size() > n && a.compare(0, n, name) == 0 && a[n] == '=') {
                qt = true;
            }
        }
        for (const char* name : kFlags)
            qt = qt || a == name;
        if (!qt)
            out.push_back(a);
    }
    return out;
}

constexpr const char* kHelp =
    "Usage: kestrixfax-viewer [FILE.apf]\n"
    "  or:  kestrixfax-viewer --print-to OUT.pdf [PRINT OPTION]... FILE.apf\n"
    "View, page through, zoom, turn, convert and print APF fax files.\n"
    "\n"
    "A relative FILE is looked for in the current folder, then in the default\n"
    "directory (File > Default Directory). One fax at a time: a second file name\n"
    "is an error.\n"
    "\n"
    "  --print-to OUT.pdf FILE.apf  print FILE into a PDF file, without a window,\n"
    "                               as File > Print does (header, footer, log)\n"
    "  --pages FROM-TO              print those pages only (or --pages N)\n"
    "  --per-sheet 1|2|4            pages a sheet: 2 side by side on a landscape\n"
    "                               sheet, 4 on a portrait one\n"
    "  --natural-size               each page at its physical size instead of\n"
    "                               fitted to the paper\n"
    "  -h, --help                   show this help and exit\n"
    "  -V, --version                show the version and exit\n"
    "  --                           what follows is a file name, even if it\n"
    "                               starts with '-'\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  printing with --print-to failed (the message names the file and why)\n"
    "  2  usage error: an unknown option, a second file name, a bad value\n";

} // namespace

int main(int argc, char** argv)
{
    using kfx::app::ViewerArgs;
    // An interrupted print to a file or conversion leaves no temporary file.
    kfx::platform::removeTempFilesOnSignals();
    // Answered without a window, so without a display: help, the version
    // and usage errors. Qt's own options (-platform and the like) are left
    // for QApplication.
    const ViewerArgs early = kfx::app::parseViewerArgs(withoutQtOptions(argsOf(argc, argv)));
    if (early.mode == ViewerArgs::Mode::Help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (early.mode == ViewerArgs::Mode::Version) {
        std::printf("kestrixfax-viewer (KestrixFax) %s\n", KFX_VERSION);
        return 0;
    }
    if (early.mode == ViewerArgs::Mode::Usage) {
        std::fprintf(stderr, "kestrixfax-viewer: %s\nTry 'kestrixfax-viewer --help' for more information.\n",
                     early.error.c_str());
        return 2;
    }
    // Printing to a file needs no display, nor Qt at all.
    if (early.mode == ViewerArgs::Mode::PrintTo)
        return printToPdf(early);
    QApplication app(argc, argv);
    const ViewerArgs args = kfx::app::parseViewerArgs(argsOf(argc, argv));
    if (args.mode == ViewerArgs::Mode::Usage) {
        std::fprintf(stderr, "kestrixfax-viewer: %s\nTry 'kestrixfax-viewer --help' for more information.\n",
                     args.error.c_str());
        return 2;
    }
    kfx::app::AppGlobals globals;
    globals.DefaultDirectory.clear();
    globals.StartupDirectory = QDir::currentPath().toStdString();
    globals.StartupCommandLine = args.file;
    QApplication::setApplicationName("kestrixfax-viewer");
    QApplication::setApplicationDisplayName("KestrixFax Viewer");

    kfx::viewer::QtMessagePump pump;
    kfx::platform::setMessagePump(&pump);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&pump] { pump.requestQuit(); });

    kfx::printing::QtPrinter printer;
    kfx::printing::installQtPrinting(&printer);
    kfx::app::WidgetPrompter prompter;
    try {
        TViewForm form(globals, prompter);
        // The two dialogs' own instances; the commands make fresh ones.
        TPercentForm percentForm(&form, prompter);
        TWhitespaceCompForm whitespaceForm(&form, prompter);
        form.show();
        app.exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), QString::fromUtf8(e.what()));
    }
    kfx::printing::installQtPrinting(nullptr);
    kfx::platform::setMessagePump(nullptr);
    return 0;
}
