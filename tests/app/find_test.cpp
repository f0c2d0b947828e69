// Edit > Find through the real window, on the offscreen platform: a fax
// whose pages carry words drawn in a real font, read by the recogniser of
// this build, its matches highlighted on their pages and stepped through.
#include "app/languages_dialog.h"
#include "app/main_window.h"
#include "app/viewer_settings.h"
#include "ocr/recognizer.h"
#include "recognition_window_support.h"
#include "test_support.h"
#include "viewer/viewer.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>

using namespace kfx::test;
using kfx::RasterPage;

namespace {

// A fine page of 1728 x 560 pixels with lines of text in DejaVu Sans at
// 16 points (204 x 196 dpi), black where the drawing is darker than mid
// grey. `word`'s box on the page (as stored) goes to `box` when it is drawn.
RasterPage textPage(const QStringList& lines, const QString& word, QRect* box)
{
    constexpr int kWidth = 1728, kHeight = 560;
    QImage image(kWidth, kHeight, QImage::Format_Grayscale8);
    image.fill(255);
    {
        QPainter p(&image);
        QFont font("DejaVu Sans");
        font.setPixelSize(16 * 200 / 72); // 16 points at about 200 dpi
        p.setFont(font);
        p.setPen(Qt::black);
        const QFontMetrics metrics(font);
        int y = 120;
        for (const QString& line : lines) {
            p.drawText(120, y, line);
            const qsizetype at = line.indexOf(word);
            if (box && at >= 0) {
                const int left = 120 + metrics.horizontalAdvance(line.left(at));
                *box = QRect(left, y - metrics.ascent(), metrics.horizontalAdvance(word), metrics.height());
            }
            y += 140;
        }
    }
    return blackWhereDark(image);
}

// The first row of a viewer image (0 = black) with a black pixel.
std::int64_t firstInkRow(const kfx::platform::MonoBitmap& image)
{
    for (unsigned y = 0; y < image.height(); ++y)
        for (unsigned x = 0; x < image.width(); ++x)
            if (!image.pixel(x, y))
                return y;
    return -1;
}

// The share of the screen pixels of `desk` (a highlight on the desk) that
// show in the current match's orange; 0 when it is not wholly in view.
double orangeShare(TViewForm& f, const kfx::viewer::DeskRect& desk)
{
    const TViewer* v = f.FaxViewer->Viewer();
    const QRect shown(static_cast<int>(desk.left - v->HorizPos), static_cast<int>(desk.top - v->VertPos),
                      static_cast<int>(desk.width), static_cast<int>(desk.height));
    if (shown.isEmpty() || !f.FaxViewer->viewport()->rect().contains(shown))
        return 0;
    const QImage screen = f.FaxViewer->viewport()->grab().toImage();
    int orange = 0;
    for (int y = shown.top(); y <= shown.bottom(); ++y)
        for (int x = shown.left(); x <= shown.right(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            orange += c.red() > 200 && c.blue() < 150 && c.green() > 100;
        }
    return static_cast<double>(orange) / (shown.width() * shown.height());
}

} // namespace

class FindTest : public QObject {
    Q_OBJECT

    TempDir dir;
    std::string faxPath;
    QRect onPage2, onPage3; // the word's boxes as drawn

    std::unique_ptr<TViewForm> openForm(kfx::app::AppGlobals& globals, QuietPrompter& prompter,
                                        const std::string& program)
    {
        globals.StartupCommandLine = faxPath;
        auto form = std::make_unique<TViewForm>(globals, prompter);
        form->setRecogniserProgram(program);
        form->resize(900, 700);
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            return nullptr;
        QApplication::processEvents(); // the first-show step opens the fax
        return form;
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.path("config")));
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString(dir.path("state")));
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(dir.path("cache")));
        qputenv("HOME", QByteArray::fromStdString(dir.path("home")));
        const RasterPage one = textPage({"Quarterly invoice summary", "Payment is due in March"}, {}, nullptr);
        const RasterPage two = textPage({"Shipment to the harbour office", "Please sign the delivery note"},
                                        "harbour", &onPage2);
        const RasterPage three = textPage({"Fees for the harbour are paid", "Thank you"}, "harbour", &onPage3);
        faxPath = dir.write("find.apf", kfx::buildApfFile({one, two, three}));
    }

    void findHighlightsTheWordAndStepsToTheNext()
    {
#ifndef KFX_OCR_PROGRAM
        QSKIP("the text recogniser is not built");
#else
        if (!QFileInfo(KFX_OCR_PROGRAM).isExecutable())
            QSKIP("the text recogniser is not built");
        kfx::app::AppGlobals globals;
        QuietPrompter prompter;
        auto form = openForm(globals, prompter, KFX_OCR_PROGRAM);
        QVERIFY(form);
        TViewForm& f = *form;
        QCOMPARE(f.FaxViewer->NumPages(), 3u);
        QCOMPARE(f.FaxViewer->ActivePage(), 1u);
        QVERIFY(!f.FindPanel->isVisible());

        QTest::keyClick(&f, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(f.FindPanel->isVisible());
        QCOMPARE(QApplication::focusWidget(), f.FindPanel->Edit);
        QTest::keyClicks(f.FindPanel->Edit, "harbour");
        // As soon as page 2 is read, its match is the current one, shown.
        QTRY_VERIFY_WITH_TIMEOUT(f.Finder->currentHighlight().has_value(), 60000);
        QCOMPARE(f.FaxViewer->ActivePage(), 2u);
        const TViewer* v = f.FaxViewer->Viewer();
        const kfx::viewer::TextHighlight& h = v->Highlights.at(*f.Finder->currentHighlight());
        QCOMPARE(h.page, 2u);
        QVERIFY(h.current);
        // Over the word as drawn, give or take the glyphs' own bounds.
        const QRect box(h.left, h.top, h.right - h.left, h.bottom - h.top);
        QVERIFY2(std::abs(box.left() - onPage2.left()) <= 8 && std::abs(box.right() - onPage2.right()) <= 8 &&
                     box.top() >= onPage2.top() - 8 && box.bottom() <= onPage2.bottom() + 8,
                 qPrintable(QString("highlight %1,%2 %3x%4, word drawn at %5,%6 %7x%8")
                                .arg(box.left()).arg(box.top()).arg(box.width()).arg(box.height())
                                .arg(onPage2.left()).arg(onPage2.top()).arg(onPage2.width()).arg(onPage2.height())));
        // On the screen, in view, in the current match's colour.
        kfx::viewer::DeskRect desk;
        QVERIFY(v->highlightOnDesk(h, desk));
        const QRect shown(static_cast<int>(desk.left - v->HorizPos), static_cast<int>(desk.top - v->VertPos),
                          static_cast<int>(desk.width), static_cast<int>(desk.height));
        QVERIFY(f.FaxViewer->viewport()->rect().contains(shown));
        QVERIFY2(orangeShare(f, desk) > 1.0 / 3, qPrintable(QString("%1 of the highlight orange").arg(orangeShare(f, desk))));

        // Page 3 read, F3: on to its match.
        QTRY_COMPARE_WITH_TIMEOUT(f.Finder->matches().matches().size(), std::size_t{2}, 60000);
        QTest::keyClick(f.FindPanel->Edit, Qt::Key_F3);
        QCOMPARE(f.FaxViewer->ActivePage(), 3u);
        const kfx::viewer::TextHighlight& next = v->Highlights.at(*f.Finder->currentHighlight());
        QCOMPARE(next.page, 3u);
        QVERIFY(std::abs(next.left - onPage3.left()) <= 8);
        QTRY_COMPARE_WITH_TIMEOUT(f.FindPanel->Status->text(), QString("2 of 2 matches"), 60000);
        // Round to the first again; Shift+F3 back.
        QTest::keyClick(f.FindPanel->Edit, Qt::Key_F3);
        QCOMPARE(f.FaxViewer->ActivePage(), 2u);
        QCOMPARE(f.FindPanel->Status->text(), QString("1 of 2 matches"));
        QTest::keyClick(f.FindPanel->Edit, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(f.FaxViewer->ActivePage(), 3u);

        // The continuous view, turned: the highlight still lies on its page.
        f.ContinuousItem->trigger();
        f.RotateRightItem->trigger();
        QTest::keyClick(f.FindPanel->Edit, Qt::Key_Return);
        QCOMPARE(f.FaxViewer->ActivePage(), 2u);
        const kfx::viewer::TextHighlight& turned = v->Highlights.at(*f.Finder->currentHighlight());
        QVERIFY(v->highlightOnDesk(turned, desk));
        const kfx::viewer::DeskRect page2 = v->Desk.page(2);
        QVERIFY(desk.left >= page2.left && desk.right() <= page2.right() && desk.top >= page2.top &&
                desk.bottom() <= page2.bottom());
        f.RotateLeftItem->trigger();
        f.ContinuousItem->trigger();

        // Ctrl+C over page 3's words: the picture and the words as text.
        f.FaxViewer->SetActivePage(3);
        f.FaxViewer->setFocus();
        f.FaxViewer->SelectImage();
        QTest::keyClick(f.FaxViewer, Qt::Key_C, Qt::ControlModifier);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data->hasImage());
        QVERIFY2(data->text().contains("harbour") && data->text().contains("\n"), qPrintable(data->text()));

        // Escape in the box closes the bar, and the highlights go.
        f.FindPanel->Edit->setFocus();
        QTest::keyClick(f.FindPanel->Edit, Qt::Key_Escape);
        QVERIFY(!f.FindPanel->isVisible());
        QVERIFY(v->Highlights.empty());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.FaxViewer));

        // The text was kept: a window opened again finds it at once,
        // without a recogniser.
        form.reset();
        kfx::app::AppGlobals again;
        auto second = openForm(again, prompter, dir.path("no-recogniser"));
        QVERIFY(second);
        QTest::keyClick(second.get(), Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(second->FindPanel->Edit, "harbour");
        QTRY_COMPARE_WITH_TIMEOUT(second->FindPanel->Status->text(), QString("1 of 2 matches"), 10000);

        // Whitespace compression on: the blank rows above the word shrink,
        // and its highlight moves up with them, onto the word as drawn.
        TViewForm& g = *second;
        const TViewer* w = g.FaxViewer->Viewer();
        QCOMPARE(g.FaxViewer->ActivePage(), 2u);
        const std::size_t index = *g.Finder->currentHighlight();
        kfx::viewer::DeskRect plain, squeezed;
        QVERIFY(w->imageRectOf(2, w->Highlights[index].left, w->Highlights[index].top, w->Highlights[index].right,
                               w->Highlights[index].bottom, plain));
        const std::int64_t plainInk = firstInkRow(*w->Pages[1].Bitmap);
        g.FaxViewer->SetWhitespaceFrom(20);
        g.FaxViewer->SetWhitespaceTo(4);
        g.FaxViewer->SetWhitespaceCompression(true);
        QVERIFY(g.FaxViewer->ShowHighlight(index));
        QCOMPARE(g.FaxViewer->ActivePage(), 2u);
        const std::int64_t squeezedInk = firstInkRow(*w->Pages[1].Bitmap);
        QVERIFY2(squeezedInk < plainInk - 40, qPrintable(QString("first ink row %1, was %2").arg(squeezedInk).arg(plainInk)));
        QVERIFY(w->imageRectOf(2, w->Highlights[index].left, w->Highlights[index].top, w->Highlights[index].right,
                               w->Highlights[index].bottom, squeezed));
        QCOMPARE(squeezed.left, plain.left);
        QCOMPARE(squeezed.width, plain.width);
        QCOMPARE(squeezed.top, plain.top - (plainInk - squeezedInk));
        QCOMPARE(squeezed.height, plain.height);
        QVERIFY(w->highlightOnDesk(w->Highlights[index], desk));
        QVERIFY2(orangeShare(g, desk) > 1.0 / 3, qPrintable(QString("%1 of the highlight orange").arg(orangeShare(g, desk))));
        // Copy takes the words under the mark as the compressed page shows them.
        g.FaxViewer->setFocus();
        g.FaxViewer->SelectImage();
        QTest::keyClick(g.FaxViewer, Qt::Key_C, Qt::ControlModifier);
        const QString copied = QGuiApplication::clipboard()->mimeData()->text();
        QVERIFY2(copied.contains("harbour") && copied.contains("\n"), qPrintable(copied));
#endif
    }

    // The languages kept in the settings are those the recogniser starts
    // with; Edit > Text Recognition Languages offers the installed ones
    // (the data folder TESSDATA_PREFIX names) and reads the fax again in
    // those ticked, keeping them for the next run.
    void theChosenLanguagesReachTheRecogniser()
    {
        std::filesystem::remove_all(dir.path("cache"));
        std::filesystem::create_directories(dir.path("tessdata"));
        for (const char* name : {"eng", "deu", "fra", "osd"})
            dir.write(std::string("tessdata/") + name + ".traineddata", {});
        qputenv("TESSDATA_PREFIX", QByteArray::fromStdString(dir.path("tessdata")));
        kfx::app::ViewerSettings(dir.path("config/kestrixfax")).setRecognitionLanguages("deu+fra");
        // A recogniser that notes how it was started and lacks the first language.
        const std::string args = dir.path("args");
        const std::string program = dir.path("recogniser");
        {
            std::ofstream script(program);
            script << "#!/bin/sh\necho \"$@\" >> '" << args << "'\necho \"error language ${2%%+*}\"\n";
        }
        QVERIFY(std::filesystem::exists(program));
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        const auto started = [&] {
            QStringList lines;
            std::ifstream in(args);
            for (std::string line; std::getline(in, line);)
                if (line.find("--orientation") == std::string::npos) // the upright offer's
                    lines << QString::fromStdString(line);
            return lines;
        };

        kfx::app::AppGlobals globals;
        QuietPrompter prompter;
        auto form = openForm(globals, prompter, program);
        QVERIFY(form);
        TViewForm& f = *form;
        QTest::keyClick(&f, Qt::Key_F, Qt::ControlModifier);
        QTRY_COMPARE(f.FindPanel->Status->text(),
                     QString("the text recognition data of language 'deu' is not installed: install the package "
                             "tesseract-ocr-deu"));
        QCOMPARE(started(), QStringList{"--language deu+fra"});

        // The dialog: the installed languages, those chosen ticked; eng
        // alone ticked instead.
        QStringList offered, ticked;
        QTimer::singleShot(0, [&] {
            auto* d = dynamic_cast<kfx::app::LanguagesDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            for (int i = 0; i < d->List->count(); ++i) {
                QListWidgetItem* item = d->List->item(i);
                offered << item->text();
                if (item->checkState() == Qt::Checked)
                    ticked << item->text();
                item->setCheckState(item->text() == "eng" ? Qt::Checked : Qt::Unchecked);
            }
            d->Buttons->button(QDialogButtonBox::Ok)->click();
        });
        f.LanguagesItem->trigger();
        QCOMPARE(offered, (QStringList{"deu", "eng", "fra"}));
        QCOMPARE(ticked, (QStringList{"deu", "fra"}));
        QCOMPARE(f.Finder->languages(), std::string("eng"));
        QCOMPARE(kfx::app::ViewerSettings(dir.path("config/kestrixfax")).recognitionLanguages(), std::string("eng"));
        QTRY_COMPARE(f.FindPanel->Status->text(),
                     QString("the text recognition data of language 'eng' is not installed: install the package "
                             "tesseract-ocr-eng"));
        QCOMPARE(started(), (QStringList{"--language deu+fra", "--language eng"}));
        qunsetenv("TESSDATA_PREFIX");
    }

    void withoutTheRecogniserFindSaysWhatToInstall()
    {
        std::filesystem::remove_all(dir.path("cache"));
        kfx::app::AppGlobals globals;
        QuietPrompter prompter;
        auto form = openForm(globals, prompter, dir.path("no-recogniser"));
        QVERIFY(form);
        TViewForm& f = *form;
        QTest::keyClick(&f, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(f.FindPanel->isVisible());
        QTRY_COMPARE(f.FindPanel->Status->text(), QString(kfx::ocr::kNotInstalled));
        QTest::keyClicks(f.FindPanel->Edit, "harbour");
        QTest::keyClick(f.FindPanel->Edit, Qt::Key_Return);
        QCOMPARE(f.FindPanel->Status->text(), QString(kfx::ocr::kNotInstalled));
        QVERIFY(prompter.said.isEmpty());
        // Everything else goes on: paging, copying.
        f.NextPage->trigger();
        QCOMPARE(f.FaxViewer->ActivePage(), 2u);
        f.FaxViewer->SelectImage();
        f.CopyItem->trigger();
        QVERIFY(QGuiApplication::clipboard()->mimeData()->hasImage());
        QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasText());
    }
};

QTEST_MAIN(FindTest)
#include "find_test.moc"
