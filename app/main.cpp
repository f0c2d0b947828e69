// kestrixfax-viewer: the fax viewer application.
#include "app/Percent.h"
#include "app/ViewMain.h"
#include "app/WComp.h"
#include "app/prompter.h"
#include "app/view_logic.h"
#include "viewer/qt/qt_message_pump.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    kfx::app::AppGlobals globals;
    globals.DefaultDirectory.clear();
    globals.StartupDirectory = kfx::app::bufferText(QDir::currentPath().toStdString());
    std::string commandLine;
    for (int i = 1; i < argc; ++i)
        commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
    globals.StartupCommandLine = kfx::app::bufferText(commandLine);
    QApplication::setApplicationName("kestrixfax-viewer");
    QApplication::setApplicationDisplayName("KestrixFax Viewer");

    kfx::viewer::QtMessagePump pump;
    kfx::platform::setMessagePump(&pump);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&pump] { pump.requestQuit(); });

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
    kfx::platform::setMessagePump(nullptr);
    return 0;
}
