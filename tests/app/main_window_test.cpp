// The viewer application's main window, driven through its actions and
// dialogs on the offscreen platform.
#include "app/zoom_dialog.h"
#include "app/main_window.h"
#include "app/whitespace_dialog.h"
#include "app/properties_dialog.h"
#include "app/shortcuts_dialog.h"
#include "test_support.h"
#include "printing/qt/qt_printer.h"
#include "viewer/viewer.h"
#include "../printing/fake_spooler.h"
#include "../printing/recording_printer.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QStatusBar>
#include <QComboBox>
#include <QRadioButton>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWheelEvent>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace kfx::test;
using kfx::RasterPage;

// Records the application's messages and answers its file dialogs.
struct FakePrompter : kfx::app::Prompter {
    QStringList messages; // "caption: text"
    QStringList errors;
    QStringList exceptions;
    QStringList openCalls; // directories the Open dialog started in
    QString openAnswer;
    QStringList saveSuggestions;
    QString saveAnswer;
    int beeps = 0;

    void message(QWidget*, const QString& text, const QString& caption) override
    {
        messages << caption + ": " + text;
    }
    void error(QWidget*, const QString& text) override
    {
        errors << text;
    }
    void exception(QWidget*, const QString& text) override { exceptions << text; }
    QStringList questions; // "action: text"
    bool confirmAnswer = false;
    bool confirm(QWidget*, const QString& text, const QString& action) override
    {
        questions << action + ": " + text;
        return confirmAnswer;
    }
    std::function<void()> whileOpen; // what the Open dialog does to the window meanwhile
    QString openFile(QWidget*, const QString&, const QString& directory, const QString&) override
    {
        openCalls << directory;
        if (whileOpen)
            whileOpen();
        return openAnswer;
    }
    QString saveFile(QWidget*, const QString&, const QString& name, const QString&, const QString&) override
    {
        saveSuggestions << name;
        return saveAnswer;
    }
    QStringList folderCalls; // folders the folder dialog started in
    QString folderAnswer;
    QString chooseDirectory(QWidget*, const QString&, const QString& directory) override
    {
        folderCalls << directory;
        return folderAnswer;
    }
    void beep() override { ++beeps; }
};

// The print dialog the window's printer gets while a test installs it: it
// runs gPrintDialogScript, which answers for the user.
std::function<bool(kfx::printing::PrintDialog&)> gPrintDialogScript;
struct ScriptedPrintDialog : kfx::printing::PrintDialog {
    bool Execute() override { return gPrintDialogScript ? gPrintDialogScript(*this) : false; }
};
std::unique_ptr<kfx::printing::PrintDialog> makeScriptedDialog()
{
    return std::make_unique<ScriptedPrintDialog>();
}

// Runs `script` on the modal dialog that opens next.
template <class Dialog>
void onDialog(const std::function<void(Dialog*)>& script)
{
    QTimer::singleShot(0, [script] {
        auto* d = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
        QVERIFY(d != nullptr);
        script(d);
        if (d->isVisible())
            d->reject();
    });
}

// What the window shows of the fax it holds: kept whole through a
// failure, or not.
struct Shown {
    QString title, status, pageBox;
    QList<bool> items;
    unsigned page, pages;
    bool operator==(const Shown&) const = default;
};

static Shown shownBy(TViewForm& f)
{
    QList<bool> items;
    for (QAction* a : {f.PrintItem, f.BMPfile1, f.PdfFile1, f.ZoomInItem, f.NextPage, f.CloseItem})
        items << a->isEnabled();
    return {f.windowTitle(), f.statusText(), f.PageBox->text(), items, f.FaxViewer->ActivePage(),
            f.FaxViewer->NumPages()};
}

static void drop(TViewForm& f, const std::string& path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QWidget* vp = f.FaxViewer->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &enter);
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &event);
}

// The page shown as drawn, in its frame on the desk: whether anything but
// the page's white shows in its top 40 rows.
static bool drawsOnWhite(TViewForm& f)
{
    const TViewer* v = f.FaxViewer->Viewer();
    const kfx::viewer::DeskRect box = v->Desk.page(v->CurPage);
    const QImage image = f.FaxViewer->viewport()->grab().toImage();
    const QRect page = QRect(static_cast<int>(box.left - v->HorizPos), static_cast<int>(box.top - v->VertPos),
                             static_cast<int>(box.width), static_cast<int>(box.height))
                           .intersected(image.rect());
    for (int y = page.top(); y <= std::min(page.bottom(), page.top() + 39); ++y)
        for (int x = page.left(); x <= page.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
    return false;
}

class ViewFormTest : public QObject {
    Q_OBJECT

    TempDir dir;
    std::string threePages, onePage, notFax;
    QString startDir;

    std::string fax(const std::string& name, unsigned pages)
    {
        std::vector<RasterPage> list;
        for (unsigned i = 0; i < pages; ++i) {
            RasterPage p(1728, 400);
            p.fillRect(0, 0, 1728, 3);
            list.push_back(p);
        }
        return dir.write(name, kfx::buildApfFile(list));
    }

    // A form as a fresh start in `cwd` makes it.
    struct Start {
        kfx::app::AppGlobals globals;
        FakePrompter prompter;
        std::unique_ptr<TViewForm> form;
        Start(const std::string& cwd, const std::string& commandLine = "")
        {
            QDir::setCurrent(QString::fromStdString(cwd));
            globals.StartupDirectory = cwd;
            globals.StartupCommandLine = commandLine;
            form = std::make_unique<TViewForm>(globals, prompter);
        }
        void show()
        {
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
            QApplication::processEvents(); // the first-show step
        }
    };

    // A started form with a default directory and a fax open.
    std::unique_ptr<Start> opened(const std::string& file)
    {
        const std::string cwd = dir.path("configured");
        std::filesystem::create_directories(cwd);
        kfx::app::writeSettings(dir.path(""));
        auto s = std::make_unique<Start>(cwd, file);
        s->show();
        return s;
    }

private slots:
    void initTestCase()
    {
        // The window's settings go to a folder of the test's own.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.path("config")));
        qputenv("HOME", QByteArray::fromStdString(dir.path("home")));
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString(dir.path("state")));
        startDir = QDir::currentPath();
        threePages = fax("three.apf", 3);
        onePage = fax("one.apf", 1);
        notFax = dir.write("notfax.apf", Bytes(200, 'x'));
    }
    // Each test starts with no page last read kept.
    void init() { std::filesystem::remove(kfx::app::stateFolder() + "/last-pages"); }
    void cleanup() { QDir::setCurrent(startDir); }

    void firstStartAsksNothing()
    {
        const std::string cwd = dir.path("fresh");
        std::filesystem::create_directories(cwd);
        const std::string settings = kfx::app::settingsFolder() + "/KestrixView.cfg";
        std::filesystem::remove(settings); // a first start: no settings
        // No prompt, no dialog: an empty window.
        Start s(cwd);
        s.show();
        QVERIFY(s.prompter.messages.isEmpty());
        QVERIFY(s.prompter.openCalls.isEmpty());
        QVERIFY(s.prompter.folderCalls.isEmpty());
        QCOMPARE(s.form->windowTitle(), QString("View A Fax"));
        QVERIFY(!s.form->ZoomInItem->isEnabled());
        // A fax named on the command line, relative to the current folder.
        std::filesystem::copy_file(onePage, cwd + "/here.apf");
        Start named(cwd, "here.apf");
        named.show();
        QVERIFY(named.prompter.messages.isEmpty());
        QCOMPARE(named.form->statusText(), QString("  Viewing page 1 of 1 in here.apf"));
        QCOMPARE(named.form->windowTitle(), QString("here.apf - View A Fax"));
        // The Open dialog starts where the last fax came from.
        named.form->OpenItem->trigger();
        QCOMPARE(named.prompter.openCalls, QStringList{QString::fromStdString(cwd)});

        // File > Default Directory: the folder dialog, from the current
        // folder. Cancel keeps nothing; OK keeps the folder chosen, in the
        // configuration folder only.
        s.form->DefaultDirectory1->trigger();
        QCOMPARE(s.prompter.folderCalls, QStringList{QString::fromStdString(cwd)});
        QVERIFY(!std::filesystem::exists(settings));
        const QString chosen = QDir::cleanPath(QString::fromStdString(dir.path("")));
        s.prompter.folderAnswer = chosen;
        s.form->DefaultDirectory1->trigger();
        QCOMPARE(std::filesystem::file_size(settings), 180u);
        QCOMPARE(QString::fromStdString(s.globals.DefaultDirectory), chosen);
        // A name the 180-byte record cannot hold is refused, not cut.
        s.prompter.folderAnswer = QString("/") + QString(200, 'd');
        s.form->DefaultDirectory1->trigger();
        QCOMPARE(s.prompter.errors.size(), 1);
        QVERIFY(s.prompter.errors[0].contains("longer than 179 characters"));
        QCOMPARE(QString::fromStdString(s.globals.DefaultDirectory), chosen);
        QVERIFY(s.prompter.openCalls.isEmpty());
        // Nothing in the working directory or the home folder; the working
        // directory never changes.
        QCOMPARE(QDir::currentPath(), QString::fromStdString(cwd));
        QVERIFY(!std::filesystem::exists(cwd + "/KestrixView.cfg"));
        QVERIFY(!std::filesystem::exists(dir.path("home")));

        // A start with a default directory and no file: the Open dialog, there.
        Start again(cwd);
        again.show();
        QVERIFY(again.prompter.messages.isEmpty());
        QCOMPARE(again.prompter.openCalls, QStringList{chosen});
    }

    void firstStartOpensAnAbsoluteCommandLine()
    {
        const std::string cwd = dir.path("fresh2");
        std::filesystem::create_directories(cwd);
        Start s(cwd, threePages);
        s.show();
        QCOMPARE(s.form->statusText(), QString::fromStdString("  Viewing page 1 of 3 in " + threePages));
    }

    void commandLineNamesRelativeToTheDefaultDirectory()
    {
        auto s = opened("one.apf"); // the default directory is dir
        QCOMPARE(s->form->statusText(), QString::fromStdString("  Viewing page 1 of 1 in " + onePage));
        auto missing = opened("\"one.apf\"");
        QVERIFY(missing->prompter.messages.isEmpty());
        QCOMPARE(missing->prompter.errors, QStringList{QString::fromStdString("Error opening fax file " + dir.path("") +
                                                                              "\"one.apf\": File not found")});
    }

    void openingAFax()
    {
        auto s = opened(threePages);
        TViewForm& f = *s->form;
        // Opened at the width of its paper, the zoom shown beside the page text.
        QCOMPARE(f.fitMode(), TViewForm::FitMode::Width);
        QVERIFY(f.FitWidthItem->isChecked());
        QVERIFY(!f.N50PercentItem->isChecked());
        QVERIFY(f.NoRotateItem->isChecked());
        QCOMPARE(static_cast<int>(f.FaxViewer->Viewer()->HMult * 100 / f.FaxViewer->Viewer()->HDiv), f.CurrentPercent);
        QCOMPARE(f.ZoomText->text(), QString("%1%").arg(f.CurrentPercent));
        QCOMPARE(f.statusText(), QString::fromStdString("  Viewing page 1 of 3 in " + threePages));

        f.PrevPage->trigger(); // on page 1: nothing
        QCOMPARE(f.FaxViewer->ActivePage(), 1u);
        f.NextPage->trigger();
        QCOMPARE(f.statusText(), QString::fromStdString("  Viewing page 2 of 3 in " + threePages));
        f.NextPage->trigger();
        f.NextPage->trigger(); // on the last page: nothing
        QCOMPARE(f.FaxViewer->ActivePage(), 3u);

        // A file that is not a fax: the shown fax stays, and the message
        // names the file and says why.
        s->prompter.openAnswer = QString::fromStdString(notFax);
        f.OpenItem->trigger();
        QCOMPARE(f.statusText(), QString::fromStdString("  Viewing page 3 of 3 in " + threePages));
        QCOMPARE(s->prompter.errors,
                 QStringList{QString::fromStdString("Error opening fax file " + notFax + ": not an APF fax file (no APF signature)")});
        QVERIFY(f.ZoomInItem->isEnabled());
        QCOMPARE(f.FaxViewer->NumPages(), 3u);
        f.CloseItem->trigger();

        f.Open1->trigger(); // the dialog cancelled this time
        s->prompter.openAnswer.clear();
        f.Open1->trigger();
        QCOMPARE(f.statusText(), QString("  No file loaded"));
    }

    void zoomSteps()
    {
        auto s = opened(onePage);
        TViewForm& f = *s->form;
        f.N50PercentItem->trigger(); // a zoom picked: the fit ends
        QCOMPARE(f.fitMode(), TViewForm::FitMode::None);
        QVERIFY(!f.FitWidthItem->isChecked());
        // Zoom In and Out step through the zoom box's presets.
        f.ZoomInItem->trigger();
        QCOMPARE(f.CurrentPercent, 67);
        QCOMPARE(f.ZoomText->text(), QString("67%"));
        QCOMPARE(f.ZoomBox->currentText(), QString("67%"));
        QVERIFY(f.OtherSizeItem->isChecked());
        f.ZoomInItem->trigger();
        QCOMPARE(f.CurrentPercent, 75);
        QVERIFY(f.N75PercentItem->isChecked());
        f.N50PercentItem->trigger();
        f.ZoomOutItem->trigger();
        QCOMPARE(f.CurrentPercent, 33);
        f.ZoomOutItem->trigger();
        QCOMPARE(f.CurrentPercent, 25);
        f.ZoomOutItem->trigger();
        QCOMPARE(s->prompter.beeps, 1);
        QCOMPARE(f.CurrentPercent, 25);
        f.N400PercentItem->trigger();
        f.ZoomInItem->trigger();
        QCOMPARE(s->prompter.beeps, 2);
        // Ctrl+0: the actual size.
        QTest::keyClick(&f, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(f.CurrentPercent, 100);
        QVERIFY(f.N100PercentItem->isChecked());
        QVERIFY(!f.FaxViewer->Scaling());
        f.ZoomInItem->trigger();
        QCOMPARE(f.CurrentPercent, 125);
        QVERIFY(f.OtherSizeItem->isChecked());
        QCOMPARE(f.FaxViewer->Viewer()->ScaledWidth, 1728 * 125 / 100);
        // From a fit between presets, the next preset on either side.
        f.resize(700, 500);
        QTest::qWait(20);
        f.FitWidthItem->trigger();
        const int fitted = f.CurrentPercent;
        QVERIFY(fitted > 25 && fitted < 50);
        f.ZoomOutItem->trigger();
        QCOMPARE(f.CurrentPercent, fitted >= 34 ? 33 : 25);
        f.FitWidthItem->trigger();
        f.ZoomInItem->trigger();
        QCOMPARE(f.CurrentPercent, fitted >= 33 ? 50 : 33);
    }

    // The toolbar's zoom box: it shows the zoom (a fit's too), takes a
    // preset or a fit from its list, and a typed percentage from 25 to 400.
    void zoomBox()
    {
        auto s = opened(onePage);
        TViewForm& f = *s->form;
        QComboBox* box = f.ZoomBox;
        QVERIFY(box->isEnabled());
        QCOMPARE(f.fitMode(), TViewForm::FitMode::Width);
        QCOMPARE(box->currentText(), QString("%1%").arg(f.CurrentPercent));
        // Chosen from the list.
        const int at200 = box->findText("200%");
        QVERIFY(at200 >= 0);
        box->setCurrentIndex(at200);
        emit box->activated(at200);
        QCOMPARE(f.CurrentPercent, 200);
        QCOMPARE(f.fitMode(), TViewForm::FitMode::None);
        QVERIFY(f.N200PercentItem->isChecked());
        const int fitPage = box->findText("Fit Page");
        box->setCurrentIndex(fitPage);
        emit box->activated(fitPage);
        QCOMPARE(f.fitMode(), TViewForm::FitMode::Page);
        QVERIFY(f.FitPageItem->isChecked());
        QCOMPARE(box->currentText(), QString("%1%").arg(f.CurrentPercent));
        // Typed, with Enter.
        auto type = [&](const QString& text) {
            box->setFocus();
            box->lineEdit()->selectAll();
            QTest::keyClicks(box, text);
            QTest::keyClick(box, Qt::Key_Return);
        };
        type("150");
        QCOMPARE(f.CurrentPercent, 150);
        QCOMPARE(f.fitMode(), TViewForm::FitMode::None);
        QCOMPARE(box->currentText(), QString("150%"));
        QCOMPARE(f.ZoomText->text(), QString("150%"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.FaxViewer));
        type("fit width");
        QCOMPARE(f.fitMode(), TViewForm::FitMode::Width);
        const int fitted = f.CurrentPercent;
        QCOMPARE(box->currentText(), QString("%1%").arg(fitted));
        type("300%"); // a preset's text: taken once
        QCOMPARE(f.CurrentPercent, 300);
        QVERIFY(s->prompter.errors.isEmpty());
        // Outside the range, or no zoom: refused with the range, and the box
        // shows the zoom again.
        for (const char* refused : {"401", "24%", "big"}) {
            type(refused);
            QCOMPARE(f.CurrentPercent, 300);
            QCOMPARE(box->currentText(), QString("300%"));
        }
        QCOMPARE(s->prompter.errors.size(), 3);
        for (const QString& e : s->prompter.errors)
            QVERIFY2(e.contains("from 25% to 400%"), qPrintable(e));
        // A text typed and left without Enter is not the zoom.
        QApplication::setActiveWindow(&f);
        QVERIFY(QTest::qWaitForWindowActive(&f));
        box->setFocus();
        box->lineEdit()->selectAll();
        QTest::keyClicks(box, "7");
        QCOMPARE(box->currentText(), QString("7"));
        f.FaxViewer->setFocus();
        QCOMPARE(box->currentText(), QString("300%"));
        f.CloseItem->trigger();
        QVERIFY(!box->isEnabled());
        QCOMPARE(box->currentText(), QString());
    }

    // Ctrl+Right and Ctrl+Left turn the page a quarter turn from where it
    // is, the View menu's check mark following.
    void rotationKeys()
    {
        auto s = opened(onePage);
        TViewForm& f = *s->form;
        const struct {
            Qt::Key key;
            TViewerRotation want;
            QAction* checked;
        } steps[] = {
            {Qt::Key_Right, vr90, f.Rotate90Item}, {Qt::Key_Right, vr180, f.Rotate180Item},
            {Qt::Key_Left, vr90, f.Rotate90Item},  {Qt::Key_Left, vr0, f.NoRotateItem},
            {Qt::Key_Left, vr270, f.Rotate270Item}, {Qt::Key_Right, vr0, f.NoRotateItem},
        };
        for (const auto& step : steps) {
            QTest::keyClick(&f, step.key, Qt::ControlModifier);
            QCOMPARE(f.FaxViewer->Rotation(), step.want);
            QCOMPARE(f.FaxViewer->Viewer()->CurRotation, static_cast<int>(step.want));
            for (QAction* a : {f.NoRotateItem, f.Rotate90Item, f.Rotate180Item, f.Rotate270Item})
                QCOMPARE(a->isChecked(), a == step.checked);
        }
        // A quarter turn under Fit Width fits the turned page's width.
        f.RotateRightItem->trigger();
        QCOMPARE(f.FaxViewer->PageWidth(), 400);
        QCOMPARE(f.fitMode(), TViewForm::FitMode::Width);
    }

    // F11 and View > Full Screen: the page alone; the keys still work
    // without the menus; F11 again or Escape bring the bars back.
    void fullScreen()
    {
        auto s = opened(threePages);
        TViewForm& f = *s->form;
        QWidget* bars[] = {f.menuBar(), f.PagesBar, f.statusBar()};
        for (QWidget* w : bars)
            QVERIFY(w->isVisible());
        QTest::keyClick(&f, Qt::Key_F11);
        QVERIFY(f.isFullScreen());
        QVERIFY(f.FullScreenItem->isChecked());
        for (QWidget* w : bars)
            QVERIFY(!w->isVisible());
        QTest::keyClick(&f, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(f.CurrentPercent, 100);
        QTest::keyClick(&f, Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(f.FaxViewer->Rotation(), vr90);
        QTest::keyClick(&f, Qt::Key_F11);
        QVERIFY(!f.isFullScreen());
        QVERIFY(!f.FullScreenItem->isChecked());
        for (QWidget* w : bars)
            QVERIFY(w->isVisible());
        // Escape leaves full screen, keeping the selection; then lets it go.
        f.FullScreenItem->trigger();
        QVERIFY(f.isFullScreen());
        f.SelectAllItem->trigger();
        QTest::keyClick(&f, Qt::Key_Escape);
        QVERIFY(!f.isFullScreen());
        for (QWidget* w : bars)
            QVERIFY(w->isVisible());
        QVERIFY(f.FaxViewer->Viewer()->Marked);
        QTest::keyClick(&f, Qt::Key_Escape);
        QVERIFY(!f.FaxViewer->Viewer()->Marked);
        // Closed in full screen, the next start is a window again.
        QTest::keyClick(&f, Qt::Key_F11);
        f.close();
        auto again = opened(threePages);
        QVERIFY(!again->form->isFullScreen());
        QVERIFY(again->form->menuBar()->isVisible());
    }

    // File > Properties: the station, the date, and each page's
    // resolution and damage as a decode finds them.
    void properties()
    {
        // Page 1 has a line of a wrong width, a bad code and no end-of-page
        // sequence; page 2 is whole and of normal resolution.
        const Bytes damaged = StreamBuilder().eol().line(1728).eol().line(1000).eol().bits("000000001").eol().take();
        const Bytes whole = kfx::encodePageData(RasterPage(1728, 10, false), kfx::PageLayout::Plain);
        Bytes file = apfFile({{pfHighResolution, damaged}, {0, whole}});
        const std::string station = "+49 30 1234 <b>";
        file[10] = static_cast<std::uint8_t>(station.size()); // the header's station identifier
        std::copy(station.begin(), station.end(), file.begin() + 11);
        const std::string fax = dir.write("damaged-props.apf", file);
        auto s = opened(fax);
        TViewForm& f = *s->form;
        QVERIFY(f.PropertiesItem->isEnabled());
        bool shown = false;
        onDialog<PropertiesDialog>([&](PropertiesDialog* d) {
            shown = true;
            QCOMPARE(d->field("File"), QString("damaged-props.apf"));
            QCOMPARE(d->field("Size"), QString("%1 bytes").arg(file.size()));
            QCOMPARE(d->field("Station"), QString::fromStdString(station)); // as it is, not as markup
            QCOMPARE(d->field("Pages"), QString("2"));
            QTableWidget* t = d->PagesTable;
            QCOMPARE(t->rowCount(), 2);
            QCOMPARE(t->item(0, 1)->text(), QString::fromUtf8("fine, 204 \u00D7 196 dpi"));
            QCOMPARE(t->item(0, 3)->text(), QString("1"));
            const QString damage = t->item(0, 4)->text();
            QVERIFY2(damage.startsWith("1 line dropped, ") && damage.contains(" bad code") &&
                         damage.endsWith(", no end-of-page sequence"),
                     qPrintable(damage));
            QCOMPARE(t->item(1, 1)->text(), QString::fromUtf8("normal, 204 \u00D7 98 dpi"));
            QCOMPARE(t->item(1, 3)->text(), QString("10"));
            QCOMPARE(t->item(1, 4)->text(), QString("none"));
        });
        f.PropertiesItem->trigger();
        QVERIFY(shown);
        QVERIFY(s->prompter.exceptions.isEmpty());
        // A fax whose file went away says so, naming it.
        const std::string gone = dir.path("gone-props.apf");
        std::filesystem::copy_file(threePages, gone);
        f.OpenFaxFile(gone);
        std::filesystem::remove(gone);
        f.PropertiesItem->trigger();
        QCOMPARE(s->prompter.exceptions,
                 QStringList{QString::fromStdString("The properties of " + gone + " cannot be read: File not found")});
    }

    // Help > Keyboard Shortcuts lists every item's keys, made from the
    // items themselves, and the page's own; Help > About names the program
    // and its version.
    void shortcutsAndAbout()
    {
        auto s = opened(onePage);
        TViewForm& f = *s->form;
        QMap<QString, QString> listed; // keys -> what
        onDialog<ShortcutsDialog>([&](ShortcutsDialog* d) {
            for (int r = 0; r < d->KeysTable->rowCount(); ++r)
                listed[d->KeysTable->item(r, 0)->text()] = d->KeysTable->item(r, 1)->text();
        });
        QTest::keyClick(&f, Qt::Key_F1);
        QVERIFY(!listed.isEmpty());
        int withKeys = 0;
        for (QAction* a : f.actions()) {
            for (const QKeySequence& key : a->shortcuts()) {
                ++withKeys;
                const QString text = key.toString(QKeySequence::NativeText);
                bool found = false;
                for (auto it = listed.begin(); it != listed.end(); ++it)
                    found = found || it.key().split(", ").contains(text);
                QVERIFY2(found, qPrintable(a->objectName() + " " + text));
            }
        }
        QVERIFY(withKeys > 15);
        QCOMPARE(listed.value("F11"), QString("Full Screen"));
        QCOMPARE(listed.value("Ctrl+0"), QString("100% (Actual Size)"));
        QCOMPARE(listed.value("Ctrl+O"), QString("Open"));
        QVERIFY(listed.contains("Space"));
        f.AboutItem->trigger();
        QCOMPARE(s->prompter.messages.size(), 1);
        QVERIFY2(QRegularExpression("^About KestrixFax Viewer: KestrixFax Viewer \\d+\\.\\d+")
                     .match(s->prompter.messages[0])
                     .hasMatch(),
                 qPrintable(s->prompter.messages[0]));
    }

    // A fax opened again goes to the page last read, however it is opened
    // and after a new start; a fax written anew since starts at page 1.
    void reopeningGoesToTheLastPageRead()
    {
        const std::string reading = dir.path("reading.apf");
        std::filesystem::copy_file(threePages, reading, std::filesystem::copy_options::overwrite_existing);
        {
            auto s = opened(reading);
            TViewForm& f = *s->form;
            QCOMPARE(f.FaxViewer->ActivePage(), 1u);
            f.NextPage->trigger();
            f.NextPage->trigger();
            f.CloseItem->trigger();
            f.OpenFaxFile(reading);
            QCOMPARE(f.FaxViewer->ActivePage(), 3u);
            QCOMPARE(f.statusText(), QString::fromStdString("  Viewing page 3 of 3 in " + reading));
            QCOMPARE(f.PageBox->text(), QString("3"));
            // Left for another fax, by Open or by a drop, and back.
            f.PrevPage->trigger();
            f.OpenFaxFile(onePage);
            drop(f, reading);
            QCOMPARE(f.FaxViewer->ActivePage(), 2u);
            drop(f, onePage);
            f.OpenFaxFile(reading);
            QCOMPARE(f.FaxViewer->ActivePage(), 2u);
            // A failed open keeps following the fax shown.
            f.NextPage->trigger();
            f.OpenFaxFile(notFax);
            QCOMPARE(s->prompter.errors.size(), 1);
            f.close();
        }
        auto again = opened(reading);
        QCOMPARE(again->form->FaxViewer->ActivePage(), 3u);
        again->form->close();
        kfx::writeApfFile(reading.c_str(), {RasterPage(1728, 40), RasterPage(1728, 40), RasterPage(1728, 40)});
        auto changed = opened(reading);
        QCOMPARE(changed->form->FaxViewer->ActivePage(), 1u);
        QVERIFY(std::filesystem::exists(kfx::app::stateFolder() + "/last-pages"));
    }

    // Copy at Full Resolution: the marked area at the page's own pixels,
    // with their resolution, as an image and as a PNG; Copy stays at the
    // view's scale.
    void copyAtFullResolution()
    {
        RasterPage page(1728, 1200);
        page.fillRect(400, 300, 200, 100);
        page.fillRect(1720, 1199, 8, 1); // the page whole: the decoder trims white after the last black
        auto s = opened(dir.write("box.apf", kfx::buildApfFile({page})));
        TViewForm& f = *s->form;
        f.resize(700, 600);
        QTest::qWait(20);
        f.N50PercentItem->trigger();
        f.FaxViewer->ScrollTo(0, 0);
        QVERIFY(f.FaxViewer->viewport()->width() > 320);
        // 300 x 200 view pixels marked with the mouse.
        QWidget* vp = f.FaxViewer->viewport();
        auto mouse = [&](QEvent::Type type, QPointF at) {
            QMouseEvent e(type, at, vp->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &e);
        };
        mouse(QEvent::MouseButtonPress, {10, 10});
        mouse(QEvent::MouseMove, {310, 210});
        mouse(QEvent::MouseButtonRelease, {310, 210});
        QCOMPARE(f.FaxViewer->Viewer()->MarkRect, (TViewerRect{10, 10, 310, 210}));
        QVERIFY(f.FaxViewer->Viewer()->Marked);
        QClipboard* clipboard = QGuiApplication::clipboard();
        f.CopyItem->trigger();
        QCOMPARE(clipboard->image().size(), QSize(301, 201));
        QTest::keyClick(&f, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        const QImage full = clipboard->image();
        QCOMPARE(full.size(), QSize(602, 402));
        QCOMPARE(full.dotsPerMeterX(), 8031); // 204 dpi
        QCOMPARE(full.dotsPerMeterY(), 7717); // 196 dpi
        // The box, from (400, 300) on the page, at (380, 280) of the copy.
        auto black = [](const QImage& i, int x, int y) { return qGray(i.pixel(x, y)) < 128; };
        QVERIFY(black(full, 381, 281));
        QVERIFY(black(full, 579, 379));
        QVERIFY(!black(full, 379, 281));
        QVERIFY(!black(full, 381, 380));
        const QImage png = QImage::fromData(clipboard->mimeData()->data("image/png"), "PNG");
        QCOMPARE(png.size(), full.size());
        QCOMPARE(png.dotsPerMeterX(), 8031);
        QCOMPARE(png.dotsPerMeterY(), 7717);
        QCOMPARE(png.convertToFormat(QImage::Format_Mono).convertToFormat(QImage::Format_RGB32),
                 full.convertToFormat(QImage::Format_RGB32));
        QCOMPARE(f.statusText(), QString::fromUtf8("  Copied 602 \u00D7 402 pixels at 204 \u00D7 196 dpi"));
        // Turned a quarter: the page as shown, the two resolutions swapped.
        f.RotateRightItem->trigger();
        f.SelectAllItem->trigger();
        f.CopyFullItem->trigger();
        const QImage turned = clipboard->image();
        QCOMPARE(turned.size(), QSize(1200, 1728));
        QCOMPARE(turned.dotsPerMeterX(), 7717);
        QCOMPARE(turned.dotsPerMeterY(), 8031);
        QVERIFY(black(turned, 850, 500)); // (x, y) upright is (1199 - y, x) turned
        QVERIFY(!black(turned, 850, 650));
        QVERIFY(!black(turned, 700, 500));
        // Nothing marked: nothing copied, a beep and a word why.
        QTest::keyClick(&f, Qt::Key_Escape);
        clipboard->clear();
        f.CopyFullItem->trigger();
        QVERIFY(clipboard->image().isNull());
        QCOMPARE(s->prompter.beeps, 1);
        QCOMPARE(f.statusText(), QString("  Nothing is marked to copy: drag over the page first"));
    }

    // A right click on the page: its menu of copying, turning, zooming and
    // properties, the window's own items.
    void pageMenu()
    {
        auto s = opened(onePage);
        TViewForm& f = *s->form;
        QWidget* vp = f.FaxViewer->viewport();
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(40, 40), vp->mapToGlobal(QPoint(40, 40)));
        QApplication::sendEvent(vp, &click);
        QTRY_VERIFY(f.PageMenu->isVisible());
        QStringList items;
        for (QAction* a : f.PageMenu->actions())
            items << (a->isSeparator() ? "-" : a->objectName());
        QCOMPARE(items, (QStringList{"CopyItem", "CopyFullItem", "-", "RotateLeftItem", "RotateRightItem", "-",
                                     "ZoomInItem", "ZoomOutItem", "FitWidthItem", "FitPageItem", "-",
                                     "PropertiesItem"}));
        f.PageMenu->hide();
        // The menu key, on the viewer that has the focus.
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), f.FaxViewer->mapToGlobal(QPoint(0, 0)));
        QApplication::sendEvent(f.FaxViewer, &key);
        QTRY_VERIFY(f.PageMenu->isVisible());
        f.PageMenu->hide();
        f.RotateRightItem->trigger();
        QCOMPARE(f.FaxViewer->Rotation(), vr90);
        // A right press is no left one: a mark stays for the menu's Copy.
        f.SelectAllItem->trigger();
        QTest::mousePress(vp, Qt::RightButton, Qt::NoModifier, QPoint(40, 40));
        QTest::mouseRelease(vp, Qt::RightButton, Qt::NoModifier, QPoint(40, 40));
        QVERIFY(f.FaxViewer->Viewer()->Marked);
    }

    void customScaling()
    {
        auto s = opened(onePage);
        TViewForm& f = *s->form;
        onDialog<TPercentForm>([](TPercentForm* d) {
            QCOMPARE(d->windowTitle(), QString("Custom Scaling"));
            QCOMPARE(d->PercentEdit->text(), QString("100"));
            d->PercentEdit->setText("110");
            d->OkBtn->click();
        });
        f.OtherSizeItem->trigger();
        QCOMPARE(f.CurrentPercent, 110);
        QVERIFY(f.OtherSizeItem->isChecked());
        f.ZoomInItem->trigger();
        QCOMPARE(f.CurrentPercent, 125);
        onDialog<TPercentForm>([](TPercentForm* d) {
            d->PercentEdit->setText("110");
            d->OkBtn->click();
        });
        f.OtherSizeItem->trigger();
        f.ZoomOutItem->trigger();
        QCOMPARE(f.CurrentPercent, 100);

        // Refused entries keep the dialog open with their message.
        onDialog<TPercentForm>([&](TPercentForm* d) {
            for (const char* text : {"401", "24", "abc", ""}) {
                d->PercentEdit->setText(text);
                d->OkBtn->click();
                QVERIFY(d->isVisible());
            }
            d->PercentEdit->setText("100");
            d->OkBtn->click();
        });
        f.OtherSizeItem->trigger();
        QCOMPARE(s->prompter.errors,
                 (QStringList{"You must enter a percentage between 25 and 400.",
                              "You must enter a percentage between 25 and 400.",
                              "You must enter a number here.", "You must enter a number here."}));
        QCOMPARE(f.CurrentPercent, 100);
        QVERIFY(f.N100PercentItem->isChecked());
        QVERIFY(!f.OtherSizeItem->isChecked());
    }

    void rotationItemsMoveTheCheckMark()
    {
        auto s = opened(onePage);
        TViewForm& f = *s->form;
        f.Rotate90Item->trigger();
        QVERIFY(f.Rotate90Item->isChecked());
        QVERIFY(!f.NoRotateItem->isChecked());
        QCOMPARE(f.FaxViewer->Rotation(), vr90);
        f.Rotate270Item->trigger();
        QVERIFY(f.Rotate270Item->isChecked());
        QVERIFY(!f.Rotate90Item->isChecked());
        QCOMPARE(f.FaxViewer->Viewer()->CurRotation, 3);
    }

    void whitespaceDialog()
    {
        auto s = opened(onePage);
        TViewForm& f = *s->form;
        // Off: both edits empty and enabled; OK keeps compression off.
        onDialog<TWhitespaceCompForm>([](TWhitespaceCompForm* d) {
            QVERIFY(!d->CompEnabledBox->isChecked());
            QVERIFY(d->FromEdit->text().isEmpty() && d->FromEdit->isEnabled());
            d->OkBtn->click();
        });
        f.WhitespaceCompOption->trigger();
        QVERIFY(!f.FaxViewer->WhitespaceCompression());

        // Refusals: the message and the focus on the edit at fault.
        QStringList focus;
        onDialog<TWhitespaceCompForm>([&](TWhitespaceCompForm* d) {
            auto ok = [&] {
                d->OkBtn->click();
                QWidget* w = d->focusWidget();
                focus << (w == d->FromEdit ? "from" : w == d->ToEdit ? "to" : "?");
            };
            d->CompEnabledBox->click();
            ok(); // both empty
            d->FromEdit->setText("10");
            ok(); // "to" empty
            d->FromEdit->setText("-3");
            d->ToEdit->setText("2");
            ok(); // negative
            d->FromEdit->setText("5");
            d->ToEdit->setText("10");
            ok(); // "to" above "from"
            d->ToEdit->setText("2");
            d->OkBtn->click();
        });
        f.WhitespaceCompOption->trigger();
        QCOMPARE(s->prompter.errors.size(), 4);
        QCOMPARE(s->prompter.errors[0], QString("You must enter a number here."));
        QCOMPARE(s->prompter.errors[1], QString("You must enter a number here."));
        QCOMPARE(s->prompter.errors[2], QString("You must enter a number of 0 or more here."));
        QCOMPARE(focus, (QStringList{"from", "to", "from", "to"}));
        QVERIFY(f.FaxViewer->WhitespaceCompression());
        QCOMPARE(f.FaxViewer->WhitespaceFrom(), 5u);
        QCOMPARE(f.FaxViewer->WhitespaceTo(), 2u);
        QCOMPARE(f.FaxViewer->Viewer()->Unpacker->WhitespaceTo, 2u);
        // At once on the page shown: 3 black lines, then 397 blank ones as 2.
        QCOMPARE(f.FaxViewer->PageHeight(), 5);

        // Reopened: the numbers last entered.
        onDialog<TWhitespaceCompForm>([](TWhitespaceCompForm* d) {
            QVERIFY(d->CompEnabledBox->isChecked());
            QCOMPARE(d->FromEdit->text(), QString("5"));
            QCOMPARE(d->ToEdit->text(), QString("2"));
            d->CompEnabledBox->click();
            QVERIFY(!d->FromEdit->isEnabled());
            d->OkBtn->click();
        });
        f.WhitespaceCompOption->trigger();
        QVERIFY(!f.FaxViewer->WhitespaceCompression());
        QCOMPARE(f.FaxViewer->PageHeight(), 400);
    }

    // Compression changes the page's height and with it the fit's zoom: the
    // page next shown is laid out at the zoom it ends up with, whole.
    void whitespaceCompressedPageShownWhole()
    {
        std::vector<RasterPage> pages;
        for (int i = 0; i < 3; ++i) {
            RasterPage p(1728, 2200);
            for (unsigned y = 40; y + 12 < p.height; y += 90)
                p.fillRect(0, y, 1728, 12); // lines of "text" from edge to edge
            pages.push_back(p);
        }
        auto s = opened(dir.write("text.apf", kfx::buildApfFile(pages)));
        TViewForm& f = *s->form;
        const TViewer* v = f.FaxViewer->Viewer();
        f.NextPage->trigger();
        onDialog<TWhitespaceCompForm>([](TWhitespaceCompForm* d) {
            d->CompEnabledBox->click();
            d->FromEdit->setText("20");
            d->ToEdit->setText("2");
            d->OkBtn->click();
        });
        const auto laidOutWhole = [&] {
            QApplication::processEvents();
            QCOMPARE(v->ScaledWidth, static_cast<std::int32_t>(f.FaxViewer->PageWidth() * v->HMult / v->HDiv));
            QCOMPARE(v->ScaledHeight, static_cast<std::int32_t>(f.FaxViewer->PageHeight() * v->VMult / v->VDiv));
        };
        const int before = f.CurrentPercent;
        f.WhitespaceCompOption->trigger();
        QVERIFY(f.CurrentPercent != before); // no scroll bar now: a wider fit
        laidOutWhole();
        QTest::keyClick(f.FaxViewer, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(f.FaxViewer->ActivePage(), 1u);
        QVERIFY(f.FaxViewer->PageHeight() < 2200);
        laidOutWhole();
        const int percent = f.CurrentPercent;
        // As paging away and back lays it out.
        f.NextPage->trigger();
        f.PrevPage->trigger();
        laidOutWhole();
        QCOMPARE(f.CurrentPercent, percent);
    }

    void aFailedDropLeavesNoFile()
    {
        auto s = opened(onePage);
        TViewForm& f = *s->form;
        // The viewer could not load the dropped file and holds none.
        f.FaxViewer->SetFileName("");
        f.FaxViewerDropFile("");
        QCOMPARE(f.statusText(), QString("  No file loaded"));
        QVERIFY(!f.ZoomInItem->isEnabled());

        // A good drop: the window follows the viewer.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(threePages))});
        QWidget* vp = f.FaxViewer->viewport();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &drop);
        QCOMPARE(f.statusText(), QString::fromStdString("  Viewing page 1 of 3 in " + threePages));
        QCOMPARE(f.fitMode(), TViewForm::FitMode::Width);
        QVERIFY(f.FitWidthItem->isChecked());
        QVERIFY(f.NoRotateItem->isChecked());
        QCOMPARE(static_cast<int>(f.FaxViewer->Viewer()->HMult * 100 / f.FaxViewer->Viewer()->HDiv), f.CurrentPercent);
    }

    void convertCommands()
    {
        const std::string a = dir.write("A.APF", kfx::buildApfFile({RasterPage(1728, 20)}));
        const std::string b = dir.write("B.X", kfx::buildApfFile({RasterPage(1728, 20)}));
        auto s = opened(a);
        TViewForm& f = *s->form;
        for (QAction* item : {f.BMPfile1, f.TiffFile1, f.PCXFile1, f.DCXFile1, f.PdfFile1})
            item->trigger(); // cancelled: nothing written
        QCOMPARE(s->prompter.saveSuggestions,
                 (QStringList{QString::fromStdString(dir.path("A.BMP")), QString::fromStdString(dir.path("A.TIF")),
                              QString::fromStdString(dir.path("A.PCX")), QString::fromStdString(dir.path("A.DCX")),
                              QString::fromStdString(dir.path("A.PDF"))}));
        s->prompter.saveAnswer = QString::fromStdString(dir.path("out/../chosen.tif"));
        std::filesystem::create_directories(dir.path("out"));
        f.TiffFile1->trigger();
        QVERIFY(std::filesystem::exists(dir.path("chosen.tif")));
        QVERIFY(s->prompter.exceptions.isEmpty());

        // The open fax as the output: refused, with the file named, and kept.
        const Bytes before = readFile(a);
        s->prompter.saveAnswer = QString::fromStdString(a);
        f.PdfFile1->trigger();
        QCOMPARE(s->prompter.exceptions.size(), 1);
        QCOMPARE(s->prompter.exceptions.last(),
                 QString::fromStdString(a + ": The output file is the input file: choose another output name"));
        QVERIFY(readFile(a) == before);
        s->prompter.exceptions.clear();

        // A one-letter extension is replaced, not cut.
        s->prompter.saveAnswer.clear();
        f.OpenFaxFile(b);
        f.BMPfile1->trigger();
        QCOMPARE(s->prompter.saveSuggestions.last(), QString::fromStdString(dir.path("B.BMP")));

        // No file: nothing happens.
        f.CloseItem->trigger();
        const int asked = s->prompter.saveSuggestions.size();
        f.PCXFile1->trigger();
        QCOMPARE(s->prompter.saveSuggestions.size(), asked);
    }

    void printCommands()
    {
        RecordingPrinter device;
        kfx::printing::setPlatformPrinter(&device);
        auto s = opened(threePages);
        TViewForm& f = *s->form;
        QCOMPARE(f.FaxPrinter->Caption(), std::string("three.apf")); // the job's name
        QCOMPARE(f.FaxPrinter->StatusDisplay(), static_cast<TDuzAbstractFaxPrinterStatus*>(f.PrinterStatus));
        f.PrintItem->trigger();
        QCOMPARE(device.bitmaps().size(), 3u);
        f.Print1->trigger();
        QCOMPARE(device.bitmaps().size(), 6u);
        QVERIFY(!f.PrinterStatus->DisplayVisible());
        QCOMPARE(f.PrinterStatus->Display()->fpsFileName->text(), QString("three.apf"));
        QVERIFY(s->prompter.exceptions.isEmpty());
        // A failure names the fax.
        const std::string gone = dir.path("gone.apf");
        std::filesystem::copy_file(onePage, gone, std::filesystem::copy_options::overwrite_existing);
        f.OpenFaxFile(gone);
        std::filesystem::remove(gone);
        f.PrintItem->trigger();
        QCOMPARE(s->prompter.exceptions,
                 QStringList{QString::fromStdString("Error printing fax file " + gone + ": File not found")});
        kfx::printing::setPlatformPrinter(nullptr);
    }

    // Print setup knows the fax from the moment it is opened: the range
    // chosen there before the first print is the one printed, and File >
    // Print shows the dialog with it.
    void printSetupBeforeTheFirstPrint()
    {
        RecordingPrinter device;
        kfx::printing::setPlatformPrinter(&device);
        kfx::printing::setPrintDialogFactory(makeScriptedDialog);
        auto s = opened(threePages);
        TViewForm& f = *s->form;
        // Print setup's dialog sets up only: its button does not say Print.
        gPrintDialogScript = [](kfx::printing::PrintDialog& d) {
            if (d.MaxPage != 3 || !d.SetupOnly)
                return false;
            d.AllPages = false;
            d.FromPage = 2;
            d.ToPage = 3;
            return true;
        };
        f.PrintSetupItem->trigger();
        QStringList shown;
        gPrintDialogScript = [&](kfx::printing::PrintDialog& d) {
            shown << QString("%1-%2 of %3%4").arg(d.FromPage).arg(d.ToPage).arg(d.MaxPage).arg(d.SetupOnly ? " setup" : "");
            return true; // OK as it stands
        };
        f.PrintItem->trigger();
        QCOMPARE(shown, QStringList{"2-3 of 3"});
        QCOMPARE(device.bitmaps().size(), 2u);
        // Cancelled: nothing printed.
        gPrintDialogScript = [](kfx::printing::PrintDialog&) { return false; };
        f.Print1->trigger();
        QCOMPARE(device.bitmaps().size(), 2u);
        QVERIFY(s->prompter.exceptions.isEmpty());
        gPrintDialogScript = nullptr;
        kfx::printing::setPrintDialogFactory(nullptr);
        kfx::printing::setPlatformPrinter(nullptr);
    }

    // The platform's dialog, as Print setup shows it: its button keeps the
    // choices, and is not called Print; File > Print's is.
    void printSetupButtonIsNoPrintButton()
    {
        kfx::printing::QtPrinter pdf(QString::fromStdString(dir.path("setup.pdf")));
        kfx::printing::installQtPrinting(&pdf);
        auto s = opened(threePages);
        TViewForm& f = *s->form;
        QStringList labels;
        auto readLabel = [&](QPrintDialog* d) {
            auto* buttons = d->findChild<QDialogButtonBox*>();
            QVERIFY(buttons != nullptr);
            labels << buttons->button(QDialogButtonBox::Ok)->text().remove('&');
        };
        onDialog<QPrintDialog>(readLabel);
        f.PrintSetupItem->trigger();
        onDialog<QPrintDialog>(readLabel);
        f.PrintItem->trigger();
        QCOMPARE(labels, (QStringList{"OK", "Print"}));
        QVERIFY(!std::filesystem::exists(dir.path("setup.pdf")));
        kfx::printing::installQtPrinting(nullptr);
    }

    // The print dialog's own choices reach the printer: the page shown as
    // the current page, pages a sheet, natural size; Print to File offers
    // the folder the last print to a file went to.
    void printDialogChoicesReachThePrinter()
    {
        RecordingPrinter device;
        kfx::printing::setPlatformPrinter(&device);
        kfx::printing::setPrintDialogFactory(makeScriptedDialog);
        auto s = opened(threePages);
        TViewForm& f = *s->form;
        f.NextPage->trigger();
        QStringList offered;
        gPrintDialogScript = [&](kfx::printing::PrintDialog& d) {
            offered << QString("current %1, %2 a sheet%3").arg(d.CurrentPage).arg(d.PagesPerSheet).arg(d.NaturalSize ? ", natural" : "");
            d.CurrentPageChosen = true;
            d.PagesPerSheet = 2;
            d.NaturalSize = true;
            return true;
        };
        f.PrintItem->trigger();
        QCOMPARE(offered, QStringList{"current 2, 1 a sheet"});
        QCOMPARE(device.bitmaps().size(), 1u);
        QCOMPARE(f.FaxPrinter->FirstPageToPrint, 2);
        QVERIFY(f.FaxPrinter->MultiPage());
        QCOMPARE(f.FaxPrinter->PrintScale(), psNone);
        QCOMPARE(device.Orientation(), kfx::printing::poLandscape);
        // The next print offers the choices as they were left, all pages.
        gPrintDialogScript = [&](kfx::printing::PrintDialog& d) {
            offered << QString("current %1, %2 a sheet%3").arg(d.CurrentPage).arg(d.PagesPerSheet).arg(d.NaturalSize ? ", natural" : "");
            d.PagesPerSheet = 1;
            d.NaturalSize = false;
            return true;
        };
        f.PrintItem->trigger();
        QCOMPARE(offered.last(), QString("current 2, 2 a sheet, natural"));
        QCOMPARE(device.bitmaps().size(), 4u);
        QVERIFY(!f.FaxPrinter->MultiPage());
        QCOMPARE(f.FaxPrinter->PrintScale(), psFitToPage);
        gPrintDialogScript = nullptr;
        kfx::printing::setPrintDialogFactory(nullptr);
        kfx::printing::setPlatformPrinter(nullptr);

        // The platform's dialog shows them on a tab of its own; a print to
        // a file keeps its folder for the next.
        const std::string folder = dir.path("prints");
        std::filesystem::create_directories(folder);
        kfx::printing::QtPrinter pdf(QString::fromStdString(folder + "/first.pdf"));
        kfx::printing::installQtPrinting(&pdf);
        auto t = opened(threePages);
        TViewForm& g = *t->form;
        onDialog<QPrintDialog>([&](QPrintDialog* d) {
            auto* perSheet = d->findChild<QComboBox*>("pagesPerSheet");
            auto* natural = d->findChild<QRadioButton*>("naturalSize");
            QVERIFY(perSheet != nullptr && natural != nullptr);
            perSheet->setCurrentIndex(perSheet->findData(4));
            natural->setChecked(true);
            auto* file = d->findChild<QLineEdit*>("filename");
            QVERIFY(file != nullptr);
            file->setText(QString::fromStdString(folder + "/first.pdf"));
            d->accept();
        });
        g.PrintItem->trigger();
        QVERIFY(g.FaxPrinter->MultiPage());
        QCOMPARE(g.FaxPrinter->PrintScale(), psNone);
        QCOMPARE(pdf.Orientation(), kfx::printing::poPortrait);
        QVERIFY(t->prompter.exceptions.isEmpty());
        QVERIFY(std::filesystem::exists(folder + "/first.pdf"));
        // Written by our own PDF printer: Group 4 page images and text in
        // the standard Helvetica.
        {
            std::ifstream written(folder + "/first.pdf", std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(written)), {});
            QVERIFY(bytes.find("/CCITTFaxDecode") != std::string::npos);
            QVERIFY(bytes.find("/BaseFont /Helvetica ") != std::string::npos);
        }
        QCOMPARE(QString::fromStdString(kfx::app::ViewerSettings(dir.path("config/kestrixfax")).printFolder()),
                 QString::fromStdString(folder));
        QString proposed;
        onDialog<QPrintDialog>([&](QPrintDialog*) { proposed = pdf.proposedFile(); });
        g.PrintItem->trigger();
        QCOMPARE(proposed, QString::fromStdString(folder + "/three.pdf"));
        kfx::printing::installQtPrinting(nullptr);
    }

    // A printer that cannot start: one message naming the fax, no status
    // window left, the failure in the log in the state folder. A working
    // directory nobody can write to stops nothing.
    void printFailuresEndTheJob()
    {
        RecordingPrinter device;
        kfx::printing::setPlatformPrinter(&device);
        auto s = opened(threePages);
        TViewForm& f = *s->form;
        const std::string log = dir.path("state/kestrixfax/FAXPRINT.LOG");
        std::filesystem::remove(log);
        device.failBegin = true;
        f.PrintItem->trigger();
        QCOMPARE(s->prompter.exceptions,
                 QStringList{QString::fromStdString("Error printing fax file " + threePages +
                                                    ": The printer could not start the document")});
        QVERIFY(!f.PrinterStatus->DisplayVisible());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        std::ifstream in(log, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        QVERIFY2(text.find(threePages + " failed at ") != std::string::npos, text.c_str());

        // The working directory gone: the print and its log go on.
        device.failBegin = false;
        const std::string gone = dir.path("gone");
        std::filesystem::create_directories(gone);
        QDir::setCurrent(QString::fromStdString(gone));
        std::filesystem::remove(gone);
        f.PrintItem->trigger();
        QCOMPARE(s->prompter.exceptions.size(), 1);
        QCOMPARE(device.bitmaps().size(), 3u);
        std::ifstream again(log, std::ios::binary);
        const std::string after((std::istreambuf_iterator<char>(again)), {});
        QVERIFY(after.find(threePages + " finished at ") != std::string::npos);
        // A log that cannot be written: said in the status line, printed anyway.
        std::filesystem::remove(log);
        std::filesystem::create_directories(log); // a folder in its place
        f.PrintItem->trigger();
        QCOMPARE(device.bitmaps().size(), 6u);
        QVERIFY(f.statusText().startsWith("  The print log could not be written: "));
        std::filesystem::remove(log);
        kfx::printing::setPlatformPrinter(nullptr);
    }

    // A system printer's job: one the printing system did not take fails
    // the print (the message box, the log); one it took and lost later is
    // told when it says so, and logged as failed.
    void printJobsThePrintingSystemRefusesOrLoses()
    {
        using kfx::printing::JobState;
        RecordingPrinter device;
        device.queue = "office";
        FakeSpooler spooler;
        kfx::printing::setPlatformPrinter(&device);
        kfx::printing::setPlatformSpooler(&spooler);
        auto s = opened(threePages);
        TViewForm& f = *s->form;
        const std::string log = dir.path("state/kestrixfax/FAXPRINT.LOG");
        std::filesystem::remove(log);
        auto logText = [&] {
            std::ifstream in(log, std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(in)), {});
        };

        spooler.answerJobs(FakeSpooler::unreachable());
        f.PrintItem->trigger();
        const std::string refused = "the printing system did not take the job (the print service is not running "
                                    "or cannot be reached): check that it is running and that the printer is set "
                                    "up, then print again";
        QCOMPARE(s->prompter.exceptions,
                 QStringList{QString::fromStdString("Error printing fax file " + threePages + ": " + refused)});
        QVERIFY(!f.PrinterStatus->DisplayVisible());
        QVERIFY2(logText().find(threePages + " failed at ") != std::string::npos, logText().c_str());
        QVERIFY2(logText().find(": " + refused + "\n") != std::string::npos, logText().c_str());
        QVERIFY(logText().find(" finished at ") == std::string::npos);

        spooler.answerJobs({});
        device.handOver = [&] {
            spooler.answerJobs({kfx::printing::SpoolerAnswer::Ok, {}, {spooledJob(12, "three.apf")}});
        };
        f.PrintItem->trigger();
        QCOMPARE(s->prompter.exceptions.size(), 1);
        QCOMPARE(spooler.polls.size(), std::size_t{1});
        QVERIFY(logText().find(": job 12 on printer \"office\"\n") != std::string::npos);
        spooler.answerJobs(
            {kfx::printing::SpoolerAnswer::Ok, {}, {spooledJob(12, "three.apf", JobState::Aborted)}});
        QVERIFY(!spooler.polls[0]());
        const std::string lost = "the printing system aborted job 12 on printer \"office\": check the printer and "
                                 "print again";
        QCOMPARE(s->prompter.errors,
                 QStringList{QString::fromStdString("Error printing fax file " + threePages + ": " + lost)});
        QVERIFY2(logText().find(threePages + " failed at ") != logText().rfind(threePages + " failed at "),
                 logText().c_str());
        QVERIFY(logText().find(": " + lost + "\n") != std::string::npos);
        QVERIFY(logText().find(" finished at ") == std::string::npos);
        kfx::printing::setPlatformSpooler(nullptr);
        kfx::printing::setPlatformPrinter(nullptr);
    }

    // Print Preview draws the pages that will print.
    void printPreview()
    {
        auto s = opened(threePages);
        TViewForm& f = *s->form;
        int pages = -1;
        onDialog<QPrintPreviewDialog>([&](QPrintPreviewDialog* d) {
            auto* view = d->findChild<QPrintPreviewWidget*>();
            QVERIFY(view != nullptr);
            pages = view->pageCount();
        });
        f.PrintPreviewItem->trigger();
        QCOMPARE(pages, 3);
        QVERIFY(s->prompter.exceptions.isEmpty());
    }

    void readingKeysAndTheWheel()
    {
        auto s = opened(threePages);
        TViewForm& f = *s->form;
        f.resize(600, 400);
        QTest::qWait(20);
        f.N100PercentItem->trigger(); // a page taller than the view
        f.FaxViewer->ScrollTo(0, 0);
        QWidget* vp = f.FaxViewer->viewport();
        const TViewer* v = f.FaxViewer->Viewer();
        // Space: a screen down at a time, then the next page's top.
        int spaces = 0;
        while (f.FaxViewer->ActivePage() == 1 && spaces < 100) {
            QTest::keyClick(f.FaxViewer, Qt::Key_Space);
            ++spaces;
        }
        QCOMPARE(f.FaxViewer->ActivePage(), 2u);
        QVERIFY(spaces > 1);
        QCOMPARE(v->VertPos, -kfx::viewer::kDeskMargin); // the desk's margin above the page
        // Shift+Space at the top: the previous page's bottom.
        QTest::keyClick(f.FaxViewer, Qt::Key_Space, Qt::ShiftModifier);
        QCOMPARE(f.FaxViewer->ActivePage(), 1u);
        QCOMPARE(v->VertPos, v->VertMax);
        // The wheel at the bottom: the next page after a short resistance.
        auto wheel = [&](int notches, Qt::KeyboardModifiers mods, QPoint at = QPoint(50, 50)) {
            QWheelEvent e(at, vp->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, mods,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(vp, &e);
        };
        wheel(-1, Qt::NoModifier);
        QCOMPARE(f.FaxViewer->ActivePage(), 1u);
        wheel(-1, Qt::NoModifier);
        QCOMPARE(f.FaxViewer->ActivePage(), 2u);

        // Ctrl+wheel zooms about the mouse: the page point under it stays.
        f.N100PercentItem->trigger();
        f.FaxViewer->ScrollTo(100, 50);
        QVERIFY(v->VertPos > 0);
        const QPoint at(120, 90);
        const double px = v->HorizPos + at.x(), py = v->VertPos + at.y();
        wheel(1, Qt::ControlModifier, at);
        QCOMPARE(f.CurrentPercent, 125);
        QVERIFY(std::abs((v->HorizPos + at.x()) / 1.25 - px) < 2);
        QVERIFY(std::abs((v->VertPos + at.y()) / 1.25 - py) < 2);

        // Ctrl+A selects the page, Escape lets it go.
        QVERIFY(f.SelectAllItem->shortcuts().contains(QKeySequence(QKeySequence::SelectAll)));
        f.SelectAllItem->trigger();
        QVERIFY(v->Marked);
        QTest::keyClick(&f, Qt::Key_Escape);
        QVERIFY(!v->Marked);
    }

    // At Fit Page the page lies centred on the grey desk in its frame: the
    // desk shows around it and where it ends is plain.
    void thePageLiesCentredOnTheDesk()
    {
        auto s = opened(threePages);
        TViewForm& f = *s->form;
        f.resize(700, 600);
        QTest::qWait(20);
        f.FitPageItem->trigger();
        QApplication::processEvents();
        const QImage view = f.FaxViewer->viewport()->grab().toImage();
        const QRgb desk = kfx::viewer::kDeskColour | 0xFF000000u, frame = kfx::viewer::kFrameColour | 0xFF000000u;
        for (const QPoint corner : {QPoint(0, 0), QPoint(view.width() - 1, 0), QPoint(0, view.height() - 1),
                                    QPoint(view.width() - 1, view.height() - 1)})
            QCOMPARE(view.pixel(corner), desk);
        // Along the middle row and column: desk, the frame, the page, the
        // frame, desk; as much desk either side (the shadow aside).
        auto edges = [&](bool across) {
            const int n = across ? view.width() : view.height();
            auto at = [&](int i) {
                return across ? view.pixel(i, view.height() / 2) : view.pixel(view.width() / 2, i);
            };
            int first = 0, last = n - 1;
            while (first < n && at(first) == desk)
                ++first;
            while (last >= 0 && at(last) != frame)
                --last;
            return std::make_pair(first, last);
        };
        const auto [left, right] = edges(true);
        const auto [top, bottom] = edges(false);
        QCOMPARE(view.pixel(left, view.height() / 2), frame);
        QCOMPARE(view.pixel(left + 1, view.height() / 2), qRgb(255, 255, 255));
        QVERIFY2(std::abs(left - (view.width() - 1 - right)) <= 1, qPrintable(QString("%1 %2").arg(left).arg(right)));
        QVERIFY2(std::abs(top - (view.height() - 1 - bottom)) <= 1, qPrintable(QString("%1 %2").arg(top).arg(bottom)));
        QVERIFY(top >= kfx::viewer::kDeskMargin - 1);
        QVERIFY(!f.FaxViewer->verticalScrollBar()->isVisible());
    }

    // In the continuous view a mark stays on its page while the view moves
    // to another: Copy at Full Resolution takes the marked page.
    void fullResolutionCopyTakesTheMarkedPage()
    {
        RasterPage first(1728, 600), second(1728, 2200);
        first.fillRect(0, 0, 1728, 2);
        second.fillRect(0, 0, 1728, 2);
        const std::string two = dir.write("two.apf", kfx::buildApfFile({first, second}));
        auto s = opened(two);
        TViewForm& f = *s->form;
        f.resize(600, 400);
        QTest::qWait(20);
        f.ContinuousItem->trigger();
        f.N50PercentItem->trigger();
        QTest::keyClick(f.FaxViewer, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(f.FaxViewer->ActivePage(), 2u);
        f.SelectAllItem->trigger();
        QVERIFY(f.FaxViewer->Viewer()->Marked);
        QCOMPARE(f.FaxViewer->Viewer()->MarkPage, 2u);
        QTest::keyClick(f.FaxViewer, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(f.FaxViewer->ActivePage(), 1u);
        QVERIFY(f.FaxViewer->Viewer()->Marked);
        f.CopyFullItem->trigger();
        QCOMPARE(QGuiApplication::clipboard()->image().height(), 2200);
    }

    // View > Continuous: every page one under another. Reading on crosses
    // from page to page, the page box and the status line following; the
    // page keys, the page box and Ctrl+End go to a page's top. The choice is
    // kept for the next start.
    void continuousViewFollowsTheScroll()
    {
        std::vector<RasterPage> pages;
        for (int i = 0; i < 5; ++i) {
            RasterPage p(1728, 2200);
            p.fillRect(0, 0, 1728, 40);
            pages.push_back(p);
        }
        const std::string five = dir.write("five.apf", kfx::buildApfFile(pages));
        auto s = opened(five);
        TViewForm& f = *s->form;
        f.resize(600, 400);
        QTest::qWait(20);
        QVERIFY(!f.ContinuousItem->isChecked()); // the single page is the default
        f.ContinuousItem->trigger();
        QVERIFY(f.FaxViewer->Continuous());
        f.N50PercentItem->trigger(); // pages 864 x 1100, taller than the view
        const TViewer* v = f.FaxViewer->Viewer();
        auto pageTop = [&](unsigned page) { return v->pageOrigin(page).y - kfx::viewer::kDeskMargin; };
        // Space reads on a screen at a time, across the gap into page 2.
        for (int i = 0; i < 12 && f.FaxViewer->ActivePage() == 1; ++i) {
            QTest::keyClick(f.FaxViewer, Qt::Key_Space);
            QApplication::processEvents();
        }
        QCOMPARE(f.FaxViewer->ActivePage(), 2u);
        QCOMPARE(f.PageBox->text(), QString("2"));
        QCOMPARE(f.statusText(), QString::fromStdString("  Viewing page 2 of 5 in " + five));
        QVERIFY(v->VertPos != pageTop(2)); // scrolled on, not sent to the page's top
        QVERIFY(v->VertPos < v->pageOrigin(2).y + 1100);
        // The page box with the page shown: its top.
        QTest::keyClick(&f, Qt::Key_G, Qt::ControlModifier);
        QTRY_VERIFY(f.PageBox->hasFocus());
        f.PageBox->selectAll();
        QTest::keyClicks(f.PageBox, "2");
        QTest::keyClick(f.PageBox, Qt::Key_Return);
        QCOMPARE(v->VertPos, pageTop(2));
        // The wheel, on without resistance.
        QWidget* vp = f.FaxViewer->viewport();
        for (int i = 0; i < 60 && f.FaxViewer->ActivePage() == 2; ++i) {
            QWheelEvent e(QPointF(50, 50), vp->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(vp, &e);
        }
        QCOMPARE(f.FaxViewer->ActivePage(), 3u);
        QCOMPARE(f.PageBox->text(), QString("3"));
        // Page keys, Ctrl+End and the page box: a page's top.
        QTest::keyClick(f.FaxViewer, Qt::Key_PageDown);
        QCOMPARE(f.FaxViewer->ActivePage(), 4u);
        QCOMPARE(v->VertPos, pageTop(4));
        QTest::keyClick(f.FaxViewer, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(f.FaxViewer->ActivePage(), 5u);
        QCOMPARE(f.PageBox->text(), QString("5"));
        QTest::keyClick(&f, Qt::Key_G, Qt::ControlModifier);
        QTRY_VERIFY(f.PageBox->hasFocus());
        f.PageBox->selectAll();
        QTest::keyClicks(f.PageBox, "2");
        QTest::keyClick(f.PageBox, Qt::Key_Return);
        QCOMPARE(f.FaxViewer->ActivePage(), 2u);
        QCOMPARE(v->VertPos, pageTop(2));
        QCOMPARE(f.statusText(), QString::fromStdString("  Viewing page 2 of 5 in " + five));
        // Kept: the next window lays the pages out so, and ticks the item.
        f.TwoPagesItem->trigger();
        QCOMPARE(v->Desk.page(2).left, v->Desk.page(1).right() + kfx::viewer::kPageGap);
        auto next = opened(five);
        QVERIFY(next->form->ContinuousItem->isChecked());
        QVERIFY(next->form->TwoPagesItem->isChecked());
        QVERIFY(next->form->FaxViewer->Continuous() && next->form->FaxViewer->TwoPages());
        QCOMPARE(next->form->FaxViewer->Viewer()->Desk.last(), 5u);
        next->form->ContinuousItem->trigger();
        next->form->TwoPagesItem->trigger();
        QVERIFY(!opened(five)->form->ContinuousItem->isChecked());
    }

    void pageBox()
    {
        auto s = opened(threePages);
        TViewForm& f = *s->form;
        QCOMPARE(f.PageBox->text(), QString("1"));
        QCOMPARE(f.PageCountText->text(), QString(" of 3 "));
        // Ctrl+G goes to the box; a number and Enter go to that page.
        QTest::keyClick(&f, Qt::Key_G, Qt::ControlModifier);
        QTRY_VERIFY(f.PageBox->hasFocus());
        QTest::keyClicks(f.PageBox, "3");
        QTest::keyClick(f.PageBox, Qt::Key_Return);
        QCOMPARE(f.FaxViewer->ActivePage(), 3u);
        QCOMPARE(f.statusText(), QString::fromStdString("  Viewing page 3 of 3 in " + threePages));
        // A page the fax does not have: a beep, and the box shows where it is.
        f.PageBox->setText("0");
        QTest::keyClick(f.PageBox, Qt::Key_Return);
        QCOMPARE(s->prompter.beeps, 1);
        QCOMPARE(f.PageBox->text(), QString("3"));
        QCOMPARE(f.statusText(), QString("  Page 0 is not in this fax: pages 1 to 3"));
        f.PageBox->setText("9");
        QTest::keyClick(f.PageBox, Qt::Key_Return);
        QCOMPARE(f.statusText(), QString("  Page 9 is not in this fax: pages 1 to 3"));
        QCOMPARE(f.FaxViewer->ActivePage(), 3u);
        f.PrevPage->trigger();
        QCOMPARE(f.PageBox->text(), QString("2"));
        QVERIFY(!f.ZoomText->text().isEmpty());
        f.CloseItem->trigger();
        QVERIFY(!f.PageBox->isEnabled());
        QCOMPARE(f.PageCountText->text(), QString());
        QCOMPARE(f.ZoomText->text(), QString()); // no zoom told without a fax
    }

    void pageThumbnails()
    {
        auto s = opened(threePages);
        TViewForm& f = *s->form;
        QVERIFY(f.Thumbnails->isHidden());
        QTest::keyClick(&f, Qt::Key_F9);
        QVERIFY(f.PageThumbnailsItem->isChecked());
        QVERIFY(f.Thumbnails->isVisible());
        QListView* list = f.Thumbnails->list();
        const auto row = [&](int r) { return list->model()->index(r, 0); };
        QCOMPARE(list->model()->rowCount(), 3);
        QCOMPARE(list->currentIndex().row(), 0);
        // Drawn in the background, every one in sight.
        QTRY_COMPARE(f.Thumbnails->drawn(), 3u);
        // A click goes to the page; paging moves the highlight.
        emit list->clicked(row(2));
        QCOMPARE(f.FaxViewer->ActivePage(), 3u);
        QCOMPARE(list->currentIndex().row(), 2);
        f.PrevPage->trigger();
        QCOMPARE(list->currentIndex().row(), 1);
        // Keys in the panel, after a click there, page the fax; the
        // highlight follows the page shown.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row(0)).center());
        QCOMPARE(f.FaxViewer->ActivePage(), 1u);
        QVERIFY(list->hasFocus());
        const struct {
            Qt::Key key;
            unsigned page;
        } steps[] = {
            {Qt::Key_PageDown, 2}, {Qt::Key_Down, 3}, {Qt::Key_PageDown, 3}, {Qt::Key_PageUp, 2},
            {Qt::Key_Up, 1},       {Qt::Key_Up, 1},   {Qt::Key_Right, 2},    {Qt::Key_Left, 1},
            {Qt::Key_End, 3},      {Qt::Key_Home, 1},
        };
        for (const auto& step : steps) {
            QTest::keyClick(f.windowHandle(), step.key);
            QCOMPARE(f.FaxViewer->ActivePage(), step.page);
            QCOMPARE(list->currentIndex().row(), static_cast<int>(step.page) - 1);
            QCOMPARE(f.PageBox->text(), QString::number(step.page));
        }
        // Return shows the highlighted page.
        list->setCurrentIndex(row(2));
        QTest::keyClick(f.windowHandle(), Qt::Key_Return);
        QCOMPARE(f.FaxViewer->ActivePage(), 3u);
        QTest::keyClick(&f, Qt::Key_F9);
        QVERIFY(f.Thumbnails->isHidden());
        f.CloseItem->trigger();
        QCOMPARE(list->model()->rowCount(), 0);
    }

    // The panel draws the pages it shows, and keeps a budget of pictures:
    // a long fax costs it no more than a short one. Hidden, it draws none.
    void thumbnailsKeepTheirBudget()
    {
        std::vector<RawPage> pages;
        for (unsigned i = 0; i < 120; ++i)
            pages.push_back({pfHighResolution, kfx::encodePageData(RasterPage(1728, 400), kfx::PageLayout::Plain)});
        const std::string fax = dir.write("long.apf", apfFile(pages, 120));
        auto s = opened(fax);
        TViewForm& f = *s->form;
        QTest::qWait(200);
        QCOMPARE(f.Thumbnails->drawn(), 0u); // hidden: nothing drawn
        QTest::keyClick(&f, Qt::Key_F9);
        QListView* list = f.Thumbnails->list();
        QTRY_VERIFY(f.Thumbnails->drawn() > 0);
        const unsigned inSight = f.Thumbnails->drawn();
        QVERIFY2(inSight < 40, qPrintable(QString("drew %1 of 120 pages").arg(inSight)));
        // A budget of about ten pictures, and the list scrolled through.
        const std::size_t one = f.Thumbnails->bytesHeld() / f.Thumbnails->picturesHeld();
        f.Thumbnails->setBudget(10 * one);
        QVERIFY(f.Thumbnails->bytesHeld() <= f.Thumbnails->budget());
        for (int r = 0; r < 120; r += 5) {
            list->scrollTo(list->model()->index(r, 0));
            QTest::qWait(20);
            QVERIFY2(f.Thumbnails->bytesHeld() <= f.Thumbnails->budget(),
                     qPrintable(QString("%1 bytes held over a budget of %2")
                                    .arg(f.Thumbnails->bytesHeld())
                                    .arg(f.Thumbnails->budget())));
        }
        // The last pages are drawn when shown, and kept.
        const QModelIndex last = list->model()->index(119, 0);
        const auto drawnWidth = [&] { return list->model()->data(last, Qt::DecorationRole).value<QPixmap>().width(); };
        QTRY_COMPARE(drawnWidth(), kfx::app::PageThumbnails::kWidth + 2); // framed: drawn
        QVERIFY(f.Thumbnails->picturesHeld() <= 10);
    }

    // The paging keys reach the page after the menu bar's keyboard use, a
    // dialog and opening a fax, without a click on the page first.
    void focusGoesBackToThePage()
    {
        auto s = opened("");
        TViewForm& f = *s->form;
        QApplication::setActiveWindow(&f);
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QWindow* window = f.windowHandle();
        QTest::keyClick(window, Qt::Key_V, Qt::AltModifier);
        if (QWidget* popup = QApplication::activePopupWidget())
            QTest::keyClick(popup, Qt::Key_Escape);
        QTest::keyClick(window, Qt::Key_Escape);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.FaxViewer));
        // The dialog leaves the focus elsewhere, as a real one can.
        s->prompter.whileOpen = [&] { f.menuBar()->setFocus(); };
        s->prompter.openAnswer = QString::fromStdString(threePages);
        QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(f.FaxViewer->FileName(), threePages);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.FaxViewer));
        QTest::keyClick(window, Qt::Key_PageDown);
        QCOMPARE(f.FaxViewer->ActivePage(), 2u);
        // A dialog's OK, then the keys again; and after Go To Page.
        onDialog<TPercentForm>([](TPercentForm* d) {
            d->PercentEdit->setText("25");
            d->OkBtn->click();
        });
        f.OtherSizeItem->trigger();
        QCOMPARE(f.CurrentPercent, 25);
        QCOMPARE(f.focusWidget(), static_cast<QWidget*>(f.FaxViewer));
        QApplication::setActiveWindow(&f);
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QTest::keyClick(window, Qt::Key_PageDown);
        QCOMPARE(f.FaxViewer->ActivePage(), 3u);
        QTest::keyClick(window, Qt::Key_G, Qt::ControlModifier);
        QTest::keyClicks(f.PageBox, "1");
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(f.FaxViewer->ActivePage(), 1u);
        QTest::keyClick(window, Qt::Key_PageDown);
        QCOMPARE(f.FaxViewer->ActivePage(), 2u);
    }

    void thumbnailsAreShadesOfTheirPage()
    {
        RasterPage page(1728, 1728);
        for (unsigned y = 0; y < page.height; ++y)
            for (unsigned x = y & 1; x < page.width; x += 2)
                page.setPixel(x, y);
        const std::string f = dir.write("checker.apf", kfx::buildApfFile({page}));
        const QImage image = kfx::app::pageThumbnail(f, 1, 96);
        QCOMPARE(image.size(), QSize(96, 96));
        for (int x : {0, 40, 95})
            QVERIFY(std::abs(qGray(image.pixel(x, 50)) - 128) <= 2);
        QVERIFY(kfx::app::pageThumbnail(f, 2, 96).isNull());
    }

    void aFailedOpenOrDropKeepsTheFaxShown()
    {
        // A header that promises three pages and holds none.
        const std::string headerOnly = dir.write("header-only.apf", apfFile({}, 3));
        const std::string why = "Error opening fax file " + headerOnly + ": the fax is cut short at page 1";
        const std::pair<const char*, std::function<void(Start&)>> ways[] = {
            {"File > Open",
             [&](Start& s) {
                 s.prompter.openAnswer = QString::fromStdString(headerOnly);
                 s.form->OpenItem->trigger();
             }},
            {"a drop", [&](Start& s) { drop(*s.form, headerOnly); }},
        };
        for (const auto& [way, fail] : ways) {
            auto s = opened(threePages);
            TViewForm& f = *s->form;
            f.NextPage->trigger();
            f.N200PercentItem->trigger();
            const Shown before = shownBy(f);
            const int percent = f.CurrentPercent;
            fail(*s);
            QApplication::processEvents();
            QVERIFY2(s->prompter.errors == QStringList{QString::fromStdString(why)}, way);
            QVERIFY2(shownBy(f) == before, way);
            QCOMPARE(f.CurrentPercent, percent);
            QCOMPARE(f.FaxViewer->FileName(), threePages);
            QCOMPARE(f.FaxViewer->PageHeight(), 400);
        }
    }

    void aDamagedPageKeepsTheFax()
    {
        // Pages 1 and 2 are whole; the header promises a third that is not
        // there.
        std::vector<RawPage> pages;
        for (unsigned i = 0; i < 2; ++i)
            pages.push_back({pfHighResolution, kfx::encodePageData(RasterPage(1728, 20), kfx::PageLayout::Plain)});
        const std::string cut = dir.write("cut.apf", apfFile(pages, 3));
        auto s = opened(cut);
        TViewForm& f = *s->form;
        f.NextPage->trigger();
        f.NextPage->trigger();
        QCOMPARE(f.FaxViewer->ActivePage(), 3u);
        QVERIFY(s->prompter.errors.isEmpty());
        QCOMPARE(f.statusText(),
                 QString::fromStdString("  Viewing page 3 of 3 in " + cut + ": the fax is cut short at page 3"));
        QCOMPARE(f.windowTitle(), QString("cut.apf - View A Fax"));
        QVERIFY(f.PrintItem->isEnabled());
        // The page shows its notice where its lines would be.
        f.FaxViewer->viewport()->repaint();
        QVERIFY(drawsOnWhite(f));
        // Pages 1 and 2 stay readable.
        f.PrevPage->trigger();
        QCOMPARE(f.statusText(), QString::fromStdString("  Viewing page 2 of 3 in " + cut));
        QCOMPARE(f.FaxViewer->PageHeight(), 20);
        QVERIFY(!drawsOnWhite(f));
        f.PrevPage->trigger();
        QCOMPARE(f.FaxViewer->PageHeight(), 20);
        QVERIFY(f.FaxViewer->PageBitmaps(1) != nullptr);

        // A fax whose file goes away keeps the page shown, and says so when
        // it needs the file again.
        const std::string gone = dir.path("gone.apf");
        std::filesystem::copy_file(threePages, gone);
        s->prompter.openAnswer = QString::fromStdString(gone);
        f.OpenItem->trigger();
        std::filesystem::remove(gone);
        f.NextPage->trigger();
        QCOMPARE(f.statusText(), QString::fromStdString("  Viewing page 2 of 3 in " + gone + ": the file was removed"));
        f.PrevPage->trigger();
        QCOMPARE(f.statusText(), QString::fromStdString("  Viewing page 1 of 3 in " + gone));
        QCOMPARE(f.FaxViewer->PageHeight(), 400);
        QCOMPARE(f.windowTitle(), QString("gone.apf - View A Fax"));
        QVERIFY(s->prompter.errors.isEmpty());
    }

    // Printing or converting a damaged fax names its damaged pages before
    // anything starts, and offers the whole pages before the damage.
    void damagedPagesAreNamedBeforeAJob()
    {
        RecordingPrinter device;
        kfx::printing::setPlatformPrinter(&device);
        std::vector<RawPage> pages;
        for (unsigned i = 0; i < 2; ++i)
            pages.push_back({pfHighResolution, kfx::encodePageData(RasterPage(1728, 20), kfx::PageLayout::Plain)});
        const std::string cut = dir.write("cut3.apf", apfFile(pages, 3));
        auto s = opened(cut);
        TViewForm& f = *s->form;
        const QString printing = "Print Pages 1-2: cut3.apf cannot be printed whole: the fax is cut short at page 3."
                                 "\n\nPrint pages 1 to 2, which are whole, or cancel?";
        f.PrintItem->trigger(); // cancelled: nothing printed
        QCOMPARE(s->prompter.questions, QStringList{printing});
        QCOMPARE(device.bitmaps().size(), 0u);
        QCOMPARE(f.statusText(), QString::fromStdString("  Viewing page 1 of 3 in " + cut + ": page 3 damaged"));
        s->prompter.confirmAnswer = true;
        f.PrintItem->trigger();
        QCOMPARE(device.bitmaps().size(), 2u);

        // Converted: the whole pages into the file chosen, the fax kept.
        const std::string out = dir.path("cut3.dcx");
        s->prompter.saveAnswer = QString::fromStdString(out);
        f.DCXFile1->trigger();
        QVERIFY2(s->prompter.exceptions.isEmpty(), qPrintable(s->prompter.exceptions.join("\n")));
        QVERIFY(s->prompter.questions.last().startsWith("Convert Pages 1-2: cut3.apf cannot be converted whole"));
        const Bytes dcx = readFile(out);
        unsigned images = 0;
        for (std::size_t at = 4; at + 4 <= dcx.size() && (dcx[at] | dcx[at + 1] | dcx[at + 2] | dcx[at + 3]); at += 4)
            ++images;
        QCOMPARE(images, 2u);
        QCOMPARE(f.FaxViewer->FileName(), cut);
        QCOMPARE(f.DuzFaxUnpacker1->InFileName(), cut);

        // A fax whose first page is the damaged one opens on its lines, and
        // no job can take a whole page of it: said, and nothing written.
        const Bytes data = kfx::encodePageData(RasterPage(1728, 40), kfx::PageLayout::Chunked);
        Bytes half = apfFile({{pfHighResolution | pfChunked, data}});
        half.resize(half.size() - data.size() / 2);
        const std::string first = dir.write("first.apf", half);
        f.OpenFaxFile(first);
        QCOMPARE(f.FaxViewer->FileName(), first);
        QCOMPARE(f.statusText(), QString::fromStdString("  Viewing page 1 of 1 in " + first +
                                                        ": page 1 is damaged (its data ends early)"));
        s->prompter.saveAnswer = QString::fromStdString(dir.path("first.pdf"));
        f.PdfFile1->trigger();
        QCOMPARE(s->prompter.errors.size(), 1);
        QVERIFY(s->prompter.errors.last().startsWith(
            "first.apf cannot be converted whole: page 1 is damaged (its data ends early).\n\nNo page"));
        QVERIFY(!std::filesystem::exists(dir.path("first.pdf")));
        kfx::printing::setPlatformPrinter(nullptr);
    }

    // A status text longer than the window is wide gives way to the zoom
    // figure: shortened where it is drawn, whole in its tooltip.
    void theZoomFigureKeepsItsRoom()
    {
        const std::string name = dir.path(std::string(150, 'n') + ".apf");
        std::filesystem::copy_file(threePages, name);
        auto s = opened(name);
        TViewForm& f = *s->form;
        f.resize(360, 500);
        QApplication::processEvents();
        const QString zoom = f.ZoomText->text();
        QVERIFY(zoom.endsWith('%'));
        QVERIFY(f.ZoomText->isVisible());
        QVERIFY(f.ZoomText->width() >= f.ZoomText->sizeHint().width());
        QVERIFY(f.ZoomText->geometry().right() < f.statusBar()->width());
        QVERIFY(f.StatusText->geometry().right() <= f.ZoomText->geometry().left());
        f.StatusText->repaint();
        QCOMPARE(f.StatusText->toolTip(), f.statusText());
        QVERIFY(f.statusText().contains(QString::fromStdString(name)));
    }

    void dropThenZoomAndRotate()
    {
        auto s = opened(threePages);
        TViewForm& f = *s->form;
        auto dropFile = [&](const std::string& path) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
            QWidget* vp = f.FaxViewer->viewport();
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &enter);
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &drop);
        };
        f.Rotate90Item->trigger();
        f.N200PercentItem->trigger();
        // A dropped fax starts upright at Fit Width, its ticks and the
        // component's stored values with it: turning it again turns it.
        dropFile(onePage);
        QCOMPARE(f.statusText(), QString::fromStdString("  Viewing page 1 of 1 in " + onePage));
        QVERIFY(f.NoRotateItem->isChecked());
        QCOMPARE(f.FaxViewer->Rotation(), vr0);
        QVERIFY(f.FitWidthItem->isChecked());
        const int wide = f.FaxViewer->PageWidth();
        f.Rotate90Item->trigger();
        QCOMPARE(f.FaxViewer->Rotation(), vr90);
        QVERIFY(f.FaxViewer->PageWidth() != wide);
        // A file that is no fax: a message naming it, and nothing changes.
        const int percent = f.CurrentPercent;
        dropFile(notFax);
        QCOMPARE(s->prompter.errors,
                 QStringList{QString::fromStdString("Error opening fax file " + notFax + ": not an APF fax file (no APF signature)")});
        QCOMPARE(f.CurrentPercent, percent);
        QCOMPARE(f.FaxViewer->Rotation(), vr90);
        QCOMPARE(f.statusText(), QString::fromStdString("  Viewing page 1 of 1 in " + onePage));
    }

    void fitAndInvert()
    {
        auto s = opened(threePages);
        TViewForm& f = *s->form;
        f.resize(700, 500);
        QTest::qWait(20);
        // The page fits with the desk's margin around it.
        auto wanted = [&](bool page) {
            const QSize area = f.FaxViewer->maximumViewportSize();
            const int bar = f.FaxViewer->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, f.FaxViewer);
            const int desk = 2 * kfx::viewer::kDeskMargin;
            return kfx::app::fitPercent(page, 1728, f.FaxViewer->PageHeight(), area.width() - desk,
                                        area.height() - desk, bar);
        };
        // Fit width: the paper's width, less the scroll bar the page needs;
        // kept when the window changes size and on the next page.
        f.FitWidthItem->trigger();
        QCOMPARE(f.CurrentPercent, wanted(false));
        QVERIFY(f.FaxViewer->verticalScrollBar()->isVisible() || f.FaxViewer->PageHeight() * f.CurrentPercent / 100 <= f.FaxViewer->viewport()->height());
        QVERIFY(!f.FaxViewer->horizontalScrollBar()->isVisible());
        const int before = f.CurrentPercent;
        f.resize(1000, 500);
        QTRY_VERIFY(f.CurrentPercent != before);
        QCOMPARE(f.CurrentPercent, wanted(false));
        f.NextPage->trigger();
        QCOMPARE(f.CurrentPercent, wanted(false));
        QVERIFY(f.FitWidthItem->isChecked());
        // Fit page: the whole page, below 25 % where it must be.
        f.FitPageItem->trigger();
        QVERIFY(f.FitPageItem->isChecked());
        QVERIFY(!f.FitWidthItem->isChecked());
        QCOMPARE(f.CurrentPercent, wanted(true));
        QVERIFY(f.FaxViewer->Scaling());
        // A zoom picked ends the fit: the window's size no longer changes it.
        f.N400PercentItem->trigger();
        QVERIFY(!f.FitPageItem->isChecked());
        f.resize(800, 600);
        QTest::qWait(20);
        QCOMPARE(f.CurrentPercent, 400);

        f.InvertColorsItem->trigger();
        QVERIFY(f.InvertColorsItem->isChecked());
        QCOMPARE(f.FaxViewer->FGColor(), QColor(Qt::white));
        QCOMPARE(f.FaxViewer->BGColor(), QColor(Qt::black));
        f.InvertColorsItem->trigger();
        QVERIFY(!f.InvertColorsItem->isChecked());
        QCOMPARE(f.FaxViewer->FGColor(), QColor(Qt::black));
        QCOMPARE(f.ZoomInItem->shortcut(), QKeySequence(QKeySequence::ZoomIn));
        QCOMPARE(f.OpenItem->shortcut(), QKeySequence(QKeySequence::Open));
        QCOMPARE(f.PrintItem->shortcut(), QKeySequence(QKeySequence::Print));
        f.CloseItem->trigger();
        QVERIFY(!f.FitWidthItem->isEnabled());
    }

    // Fit Width fits the paper, the fax's whole line, whatever the decoder
    // trimmed after its last black pixel: the viewer shows the page on its
    // whole paper, and the paper's width in pixels with the desk's margins
    // fills the view to within a percent (less a scroll bar).
    void fitWidthFillsThePaper_data()
    {
        QTest::addColumn<int>("lineWidth");
        QTest::addColumn<int>("blackTo");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("turned");
        QTest::addColumn<int>("paperWidth");
        QTest::newRow("full line") << 1728 << 1728 << 400 << false << 1728;
        QTest::newRow("trimmed to 800") << 1728 << 800 << 400 << false << 1728;
        QTest::newRow("wide, trimmed to 1000") << 2048 << 1000 << 400 << false << 2048;
        QTest::newRow("trimmed, turned a quarter") << 1728 << 800 << 3000 << true << 3000;
    }
    void fitWidthFillsThePaper()
    {
        QFETCH(int, lineWidth);
        QFETCH(int, blackTo);
        QFETCH(int, rows);
        QFETCH(bool, turned);
        QFETCH(int, paperWidth);
        RasterPage page(static_cast<unsigned>(lineWidth), static_cast<unsigned>(rows));
        page.fillRect(0, 0, static_cast<unsigned>(blackTo), 3);
        auto s = opened(dir.write("fit.apf", kfx::buildApfFile({page})));
        TViewForm& f = *s->form;
        f.resize(700, 500);
        QTest::qWait(20);
        QCOMPARE(f.FaxViewer->PageWidth(), lineWidth);
        if (turned)
            f.Rotate90Item->trigger();
        f.FitWidthItem->trigger();
        const int view = f.FaxViewer->maximumViewportSize().width();
        const int bar = f.FaxViewer->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, f.FaxViewer);
        const int p = f.CurrentPercent;
        const int desk = 2 * kfx::viewer::kDeskMargin;
        QVERIFY2(paperWidth * p / 100 + desk <= view,
                 qPrintable(QString("%1% of %2 in %3").arg(p).arg(paperWidth).arg(view)));
        QVERIFY2(paperWidth * (p + 1) / 100 + desk > view - bar,
                 qPrintable(QString("%1% of %2 in %3").arg(p).arg(paperWidth).arg(view)));
        QVERIFY(!f.FaxViewer->horizontalScrollBar()->isVisible());
    }

    // Ctrl+wheel never zooms against itself: towards the user on a page
    // fitted below 25 % nothing changes; away from the user it goes to 25 %.
    void wheelZoomStaysWithinItsRange()
    {
        auto s = opened(dir.write("long.apf", kfx::buildApfFile({RasterPage(1728, 20000)})));
        TViewForm& f = *s->form;
        f.resize(600, 400);
        QTest::qWait(20);
        f.FitPageItem->trigger();
        const int fitted = f.CurrentPercent;
        QVERIFY(fitted < kfx::app::kMinPercent);
        QWidget* vp = f.FaxViewer->viewport();
        auto wheel = [&](int notches) {
            const QPoint at(50, 50);
            QWheelEvent e(at, vp->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(vp, &e);
        };
        wheel(-1);
        QCOMPARE(f.CurrentPercent, fitted);
        QVERIFY(f.FitPageItem->isChecked());
        wheel(1);
        QCOMPARE(f.CurrentPercent, kfx::app::kMinPercent);
        QVERIFY(!f.FitPageItem->isChecked());
        wheel(-2);
        QCOMPARE(f.CurrentPercent, kfx::app::kMinPercent);
        f.N400PercentItem->trigger();
        wheel(3);
        QCOMPARE(f.CurrentPercent, kfx::app::kMaxPercent);
    }

    void closeAndExit()
    {
        auto s = opened(threePages);
        TViewForm& f = *s->form;
        // Items act only where they can: the page buttons, the fax's commands;
        // the title names the fax.
        QCOMPARE(f.windowTitle(), QString("three.apf - View A Fax"));
        QVERIFY(!f.PrevPage->isEnabled());
        QVERIFY(f.NextPage->isEnabled());
        f.NextPage->trigger();
        f.NextPage->trigger();
        QVERIFY(f.PrevPage->isEnabled());
        QVERIFY(!f.NextPage->isEnabled());
        for (QAction* a : {f.BMPfile1, f.PdfFile1, f.PrintItem, f.Print1, f.CloseItem, f.Clo1})
            QVERIFY(a->isEnabled());
        // The menu bar's Close closes the fax, as File > Close does: no
        // scroll bars left, the empty window in the normal colours.
        f.N200PercentItem->trigger();
        QVERIFY(f.FaxViewer->verticalScrollBar()->maximum() > 0);
        f.InvertColorsItem->trigger();
        f.Clo1->trigger();
        QCOMPARE(f.FaxViewer->verticalScrollBar()->maximum(), 0);
        QCOMPARE(f.FaxViewer->horizontalScrollBar()->maximum(), 0);
        QVERIFY(!f.InvertColorsItem->isChecked());
        QCOMPARE(f.FaxViewer->BGColor(), QColor(Qt::white));
        QCOMPARE(f.statusText(), QString("  No file loaded"));
        QVERIFY(f.isVisible());
        QCOMPARE(f.windowTitle(), QString("View A Fax"));
        for (QAction* a : {f.BMPfile1, f.PdfFile1, f.PrintItem, f.Print1, f.CloseItem, f.Clo1, f.NextPage, f.PrevPage})
            QVERIFY(!a->isEnabled());
        f.ExitItem->trigger();
        QVERIFY(!f.isVisible());
        QCOMPARE(f.ExitItem->shortcut(), QKeySequence("Alt+F4"));
        QCOMPARE(f.CopyItem->shortcut(), QKeySequence("Ctrl+C"));
    }

    void recentFiles()
    {
        auto s = opened(onePage);
        TViewForm& f = *s->form;
        f.ClearRecentItem->trigger();
        QVERIFY(!f.RecentMenu->isEnabled());
        // Opened from the dialog, by drop or on the command line: first in
        // the list, once, by their whole names.
        f.OpenFaxFile(threePages);
        f.OpenFaxFile(onePage);
        f.OpenFaxFile(notFax); // refused: not listed
        QVERIFY(f.RecentMenu->isEnabled());
        QList<QAction*> items = f.RecentMenu->actions();
        QCOMPARE(items.size(), 4); // two files, a separator, Clear List
        QCOMPARE(items[0]->text(), QString("&1 one.apf"));
        QCOMPARE(items[0]->data().toString(), QString::fromStdString(onePage));
        QCOMPARE(items[1]->data().toString(), QString::fromStdString(threePages));
        items[1]->trigger();
        QCOMPARE(f.FaxViewer->FileName(), threePages);
        QCOMPARE(f.RecentMenu->actions()[0]->data().toString(), QString::fromStdString(threePages));
        // A file gone since is marked, out of reach, when the menu opens;
        // back again, it can be opened again.
        const std::string gone = dir.path("gone-recent.apf");
        std::filesystem::copy_file(onePage, gone, std::filesystem::copy_options::overwrite_existing);
        f.OpenFaxFile(gone);
        f.OpenFaxFile(threePages);
        std::filesystem::rename(gone, gone + ".away");
        emit f.RecentMenu->aboutToShow();
        items = f.RecentMenu->actions();
        QCOMPARE(items[1]->text(), QString("&2 gone-recent.apf (not found)"));
        QVERIFY(!items[1]->isEnabled());
        QVERIFY(items[0]->isEnabled());
        std::filesystem::rename(gone + ".away", gone);
        emit f.RecentMenu->aboutToShow();
        QCOMPARE(f.RecentMenu->actions()[1]->text(), QString("&2 gone-recent.apf"));
        QVERIFY(f.RecentMenu->actions()[1]->isEnabled());
        f.ClearRecentItem->trigger();
        f.OpenFaxFile(threePages);
        f.OpenFaxFile(onePage);
        // Kept with the settings: the next start lists them.
        auto next = opened("");
        QCOMPARE(next->form->RecentMenu->actions().size(), 4);
        // Eight at most.
        for (int i = 0; i < 10; ++i)
            f.OpenFaxFile(fax("r" + std::to_string(i) + ".apf", 1));
        QCOMPARE(f.RecentMenu->actions().size(), 10);
        QCOMPARE(f.RecentMenu->actions()[0]->text(), QString("&1 r9.apf"));
        f.ClearRecentItem->trigger();
        QVERIFY(!f.RecentMenu->isEnabled());
    }

    void tallPageThumbReachesTheEnd()
    {
        auto s = opened(dir.write("tall.apf", kfx::buildApfFile({RasterPage(1728, 20000)})));
        TViewForm& f = *s->form;
        f.N400PercentItem->trigger();
        QScrollBar* bar = f.FaxViewer->verticalScrollBar();
        QVERIFY(bar->maximum() > 65535);
        // The thumb dragged with the mouse to the end, then to the middle.
        auto handle = [&] {
            QStyleOptionSlider opt;
            opt.initFrom(bar);
            opt.orientation = Qt::Vertical;
            opt.minimum = bar->minimum();
            opt.maximum = bar->maximum();
            opt.sliderPosition = opt.sliderValue = bar->value();
            opt.pageStep = bar->pageStep();
            opt.singleStep = bar->singleStep();
            return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
        };
        auto drag = [&](int toY) {
            const QPoint grab = handle().center();
            QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, grab);
            QMouseEvent move(QEvent::MouseMove, QPointF(grab.x(), toY), bar->mapToGlobal(QPointF(grab.x(), toY)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(bar, &move);
            QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(grab.x(), toY));
        };
        const TViewer* v = f.FaxViewer->Viewer();
        const int top = handle().center().y();
        drag(bar->height() + 50);
        QCOMPARE(static_cast<std::uint32_t>(v->VertPos), v->VertMax);
        QVERIFY(v->VertPos > 65535);
        QCOMPARE(bar->value(), bar->maximum());
        // Half way down the track: about half way down the page, not near the top.
        const int bottom = handle().center().y();
        drag((top + bottom) / 2);
        QVERIFY(std::abs(v->VertPos - static_cast<int>(v->VertMax / 2)) < static_cast<int>(v->VertMax / 20));
    }

    void windowSizeIsRememberedElseAPageOfTheScreen()
    {
        const QString file = QString::fromStdString(dir.path("config/kestrixfax/kestrixfax-viewer.ini"));
        QFile::remove(file);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        {
            auto s = opened(onePage);
            TViewForm& f = *s->form;
            // About 80 % of the screen's height, narrower than it is high.
            QVERIFY(std::abs(f.height() - area.height() * 8 / 10) <= 2);
            QVERIFY(f.width() < f.height());
            f.resize(610, 420);
            f.move(area.topLeft() + QPoint(30, 40));
            f.close();
        }
        QVERIFY(QFile::exists(file));
        auto again = opened(onePage);
        QCOMPARE(again->form->size(), QSize(610, 420));
    }
};

QTEST_MAIN(ViewFormTest)
#include "main_window_test.moc"
