// kestrixfax-viewer: the fax viewer application.
#include "app/zoom_dialog.h"
#include "app/main_window.h"
#include "app/whitespace_dialog.h"
#include "app/prompter.h"
#include "app/view_logic.h"
#include "platform/temp_files.h"
#include "printing/qt/qt_printer.h"
#include "viewer/qt/qt_message_pump.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// kestrixfax-viewer --print-to OUT.pdf FILE.apf: prints FILE as the main
// window would, into a PDF file, without showing a window.
int printToPdf(const char* out, const char* fax)
{
    try {
        kfx::printing::QtPrinter pdf(QString::fromLocal8Bit(out));
        TComponent owner;
        TDuzFaxPrinterLog log(&owner);
        TDuzFaxPrinter printer(&owner, &pdf, nullptr);
        configureFaxPrinter(printer);
        printer.SetFileName(fax);
        printer.PrintFax();
        return 0;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "kestrixfax-viewer: %s\n", ErrorMsg(ecOutOfMemory).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrixfax-viewer: %s\n", e.what());
    }
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // An interrupted print to a file or conversion leaves no temporary file.
    kfx::platform::removeTempFilesOnSignals();
    // Answered without a window.
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::fputs("Usage: kestrixfax-viewer [FILE.apf]\n"
                   "       kestrixfax-viewer --print-to OUT.pdf FILE.apf\n"
                   "View, page through, zoom, turn, convert and print APF fax files.\n"
                   "\n"
                   "  --print-to OUT.pdf FILE.apf  print FILE into a PDF file, without a window\n"
                   "  --help                       show this help and exit\n"
                   "  --version                    show the version and exit\n",
                   stdout);
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("kestrixfax-viewer (KestrixFax) %s\n", KFX_VERSION);
        return 0;
    }
    const bool printTo = argc >= 2 && std::string(argv[1]) == "--print-to";
    if (printTo && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (printTo) {
        if (argc != 4) {
            std::fprintf(stderr, "Usage: kestrixfax-viewer --print-to OUT.pdf FILE.apf\n");
            return 1;
        }
        return printToPdf(argv[2], argv[3]);
    }
    kfx::app::AppGlobals globals;
    globals.DefaultDirectory.clear();
    globals.StartupDirectory = kfx::app::bufferText(QDir::currentPath().toStdString());
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    globals.StartupCommandLine = kfx::app::bufferText(commandLine);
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
