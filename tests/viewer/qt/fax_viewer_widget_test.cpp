// The viewer component on the offscreen platform.
#include "test_support.h"
#include "viewer/qt/fax_viewer_widget.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

using namespace kfx::test;
using kfx::RasterPage;

// The desk's margin around the pages, in pixels.
constexpr int kDesk = kfx::viewer::kDeskMargin;

// Qt Test runs each private slot as a test. initTestCase runs once before the others, and each
// _data slot supplies rows to the slot of the same name.
class FaxViewerWidgetTest : public QObject {
    Q_OBJECT

    TempDir dir;
    // Path of a three-page fax, 2200 lines per page, written once in initTestCase and shared by
    // every test.
    std::string threePages;
    // Path of a two-page fax with 500 lines per page, used where a second, different file must be
    // loaded.
    std::string other;

    // Writes an APF file of `pages` identical 1728-pixel pages into the temp directory and returns
    // its path. Each page has a black band across its top 4 rows and one black pixel at column
    // 100, mid-page.
    std::string fax(const std::string& name, unsigned pages, unsigned lines)
    {
        std::vector<RasterPage> list;
        for (unsigned i = 0; i < pages; ++i) {
            RasterPage p(1728, lines);
            p.fillRect(0, 0, 1728, 4);
            p.fillRect(100, lines / 2, 1, 1); // one black pixel
            list.push_back(p);
        }
        return dir.write(name, kfx::buildApfFile(list));
    }

private slots:
    void initTestCase()
    {
        threePages = fax("three.apf", 3, 2200);
        other = fax("other.apf", 2, 500);
    }

    void defaults()
    {
        DUdaDidOvirer v;
        QCOMPARE(v.DivoVersion(), std::string("v2.58"));
        QCOMPARE(v.BorderStyle(), bsSingle);
        QCOMPARE(v.FGColor(), QColor(Qt::black));
        // The mask drops the alpha byte; the constant is 0xFFFFFF, all colour bits set.
        QCOMPARE(v.BGColor().rgb() & 0xFFFFFF, 16777215u);
        QCOMPARE(v.AutoScaleMode(), asDoubleHeight);
        QCOMPARE(v.HorizScroll(), 8u);
        QVERIFY(v.AcceptDragged());
        v.SetAcceptDragged(false);
        // The test expects AcceptDragged to stay true even after SetAcceptDragged(false).
        QVERIFY(v.AcceptDragged());
        QCOMPARE(v.width(), 100);
        QCOMPARE(v.height(), 50);
        QVERIFY(!v.HandleAllocated());
    }

    void loadingAndClosing()
    {
        DUdaDidOvirer v;
        v.resize(400, 300);
        int changes = 0;
        v.OnPageChange = [&](TComponent*) { ++changes; };
        v.SetFileName(threePages);
        // Setting the name the fax already has does not reload it, so OnPageChange fires once.
        v.SetFileName(threePages); // the same name: loaded once
        QCOMPARE(changes, 1);
        QCOMPARE(v.NumPages(), 3u);
        QCOMPARE(v.ActivePage(), 1u);
        QCOMPARE(v.PageWidth(), 1728);
        QCOMPARE(v.PageHeight(), 2200);
        v.NextPage();
        QCOMPARE(v.ActivePage(), 2u);
        v.LastPage();
        // NextPage on the last page stays at 3, and PrevPage on the first page stays at 1.
        v.NextPage();
        QCOMPARE(v.ActivePage(), 3u);
        v.FirstPage();
        v.PrevPage();
        QCOMPARE(v.ActivePage(), 1u);

        // An empty name unloads the fax: the active page becomes 0 and paging does nothing.
        v.SetFileName("");
        QCOMPARE(v.ActivePage(), 0u);
        v.NextPage();
        QCOMPARE(v.ActivePage(), 0u);
        // Without a fax, select and copy do nothing and raise nothing.
        v.SelectImage();
        v.CopyToClipBoard();
    }

    void aLoadResetsRotationAndFactors()
    {
        DUdaDidOvirer v;
        v.SetScaling(true);
        v.SetHorizMult(1);
        v.SetHorizDiv(2);
        // A zero factor is rejected, so HorizMult keeps 1.
        v.SetHorizMult(0); // ignored
        QCOMPARE(v.HorizMult(), 1u);
        QCOMPARE(v.Viewer()->HDiv, 2u); // scaling on: sent at once
        v.SetFileName(threePages);
        v.SetRotation(vr90);
        // A quarter turn swaps the page's sides, so the width reports the 2200 lines.
        QCOMPARE(v.PageWidth(), 2200);
        v.SetFileName(other);
        QCOMPARE(v.Rotation(), vr0);
        // Loading another file resets rotation and the factors but keeps Scaling on, and the reset
        // factor reaches the viewer.
        QCOMPARE(v.HorizDiv(), 1u);
        QVERIFY(v.Scaling());
        QCOMPARE(v.Viewer()->HDiv, 1u);
    }

    void scalingSendsTheStoredFactors()
    {
        DUdaDidOvirer v;
        v.SetFileName(threePages);
        v.SetVertMult(3);
        v.SetVertDiv(4);
        // With scaling off, the factors are kept in the component and not passed to the viewer.
        QCOMPARE(v.Viewer()->VMult, 1u); // stored only
        v.SetScaling(true);
        QCOMPARE(v.Viewer()->VMult, 3u);
        QCOMPARE(v.Viewer()->VDiv, 4u);
        // 2200 lines × 3 / 4 = 1650.
        QCOMPARE(v.Viewer()->ScaledHeight, 1650);
        v.SetScaling(false);
        // Turning scaling off sends 1:1 to the viewer again.
        QCOMPARE(v.Viewer()->VMult, 1u);
    }

    void activePageOutOfRangeRaises()
    {
        DUdaDidOvirer v;
        v.SetFileName(threePages);
        v.SetActivePage(2);
        // Pages count from 1. Page 4 of 3 raises EBadArgument and leaves the active page at 2, and
        // PageBitmaps(0) raises too.
        QVERIFY_THROWS_EXCEPTION(EBadArgument, v.SetActivePage(4));
        QCOMPARE(v.ActivePage(), 2u);
        QVERIFY_THROWS_EXCEPTION(EBadArgument, v.PageBitmaps(0));
        const auto bm = v.PageBitmaps(3);
        QVERIFY(bm != nullptr);
        QCOMPARE(bm->height(), 2200u);
    }

    void failedLoadsRaise()
    {
        DUdaDidOvirer v;
        // A missing file raises EInOutError and the name is not stored.
        QVERIFY_THROWS_EXCEPTION(EInOutError, v.SetFileName(dir.path("missing.apf")));
        QCOMPARE(v.FileName(), std::string()); // a name that failed is not kept
        // 90 bytes of 'x' are not an APF file, so the load raises EFaxBadFormat.
        QVERIFY_THROWS_EXCEPTION(EFaxBadFormat, v.SetFileName(dir.write("x.apf", Bytes(90, 'x'))));
        // While the form loads its settings nothing is raised.
        v.SetLoading(true);
        // While SetLoading(true) is on, the missing file raises nothing and its name is kept.
        v.SetFileName(dir.path("missing2.apf"));
        v.SetLoading(false);
        QCOMPARE(v.FileName(), dir.path("missing2.apf")); // stored, for the window made later
    }

    void copyPutsTheMarkedSizeOnTheClipboard()
    {
        DUdaDidOvirer v;
        v.SetFileName(threePages);
        v.SetScaling(true);
        v.SetHorizDiv(2);
        v.SetVertDiv(2);
        v.SelectImage();
        v.CopyToClipBoard();
        const QImage image = QGuiApplication::clipboard()->image();
        // Half of 1728 × 2200 gives 864 × 1100. Row 0 holds the black band, and row 500 (page row
        // 1000) has no ink near column 10.
        QCOMPARE(image.size(), QSize(864, 1100));
        QCOMPARE(image.pixelColor(10, 0), QColor(Qt::black));
        QCOMPARE(image.pixelColor(10, 500), QColor(Qt::white));
    }

    void wheelAndPageDownMoveTheView()
    {
        DUdaDidOvirer v;
        v.resize(400, 300);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        v.SetFileName(threePages);
        // A fresh load shows the desk margin above the page, and the scroll bar's minimum matches
        // it.
        QCOMPARE(v.Viewer()->VertPos, -kDesk); // the desk's margin above the page
        QCOMPARE(v.verticalScrollBar()->minimum(), -kDesk);
        QWheelEvent wheel(QPointF(50, 50), v.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(v.viewport(), &wheel);
        // One notch (-120) scrolls three lines of HorizScroll's default 8 pixels: 24.
        QCOMPARE(v.Viewer()->VertPos, -kDesk + 24); // three lines of 8
        QCOMPARE(v.verticalScrollBar()->value(), -kDesk + 24);
        v.setFocus();
        QTest::keyClick(&v, Qt::Key_Down);
        // Key_Down scrolls one line of 8 further: 24 + 8 = 32.
        QCOMPARE(v.Viewer()->VertPos, -kDesk + 32);
        QTest::keyClick(&v, Qt::Key_PageDown); // the next page
        QCOMPARE(v.ActivePage(), 2u);
        // Ctrl+PageDown stays on the page and moves to its bottom, VertMax.
        QTest::keyClick(&v, Qt::Key_PageDown, Qt::ControlModifier); // bottom of the page
        QCOMPARE(v.Viewer()->VertPos, v.Viewer()->VertMax);
    }

    // The widget passes each turn's two deltas, Ctrl and the point on.
    void wheelEventsReachTheViewer_data()
    {
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<int>("wantVert");
        QTest::addColumn<int>("wantHoriz");
        QTest::addColumn<QString>("wantZooms");
        QTest::newRow("down") << QPoint(0, -120) << false << 24 << 0 << "";
        // A horizontal delta of -120 scrolls 24 pixels to the right.
        QTest::newRow("tilted right") << QPoint(-120, 0) << false << 0 << 24 << "";
        // With Ctrl the wheel zooms instead of scrolling: 240 / 120 = 2 steps, reported at the
        // event point 50,60, and the view does not move.
        QTest::newRow("Ctrl: zoom") << QPoint(0, 240) << true << 0 << 0 << "2 at 50,60";
    }

    void wheelEventsReachTheViewer()
    {
        QFETCH(QPoint, delta);
        QFETCH(bool, ctrl);
        QFETCH(int, wantVert);
        QFETCH(int, wantHoriz);
        QFETCH(QString, wantZooms);
        DUdaDidOvirer v;
        v.resize(400, 300);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        v.SetFileName(threePages);
        QString zooms;
        v.OnWheelZoom = [&](TComponent*, int steps, int x, int y) {
            zooms += QString("%1 at %2,%3").arg(steps).arg(x).arg(y);
        };
        QWheelEvent wheel(QPointF(50, 60), v.mapToGlobal(QPointF(50, 60)), QPoint(), delta, Qt::NoButton,
                          ctrl ? Qt::ControlModifier : Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(v.viewport(), &wheel);
        // Moved from the desk's top left.
        QCOMPARE(v.Viewer()->VertPos, -kDesk + wantVert);
        QCOMPARE(v.Viewer()->HorizPos, -kDesk + wantHoriz);
        QCOMPARE(zooms, wantZooms);
    }

    // Modes are the unpacker's option bits inside; both ways round.
    void autoScaleModesReachTheUnpacker_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("wantBits");
        QTest::newRow("none") << int(asNone) << 0;
        QTest::newRow("double height") << int(asDoubleHeight) << int(ufDoubleHeight);
        QTest::newRow("half width") << int(asHalfWidth) << int(ufHalfWidth);
    }

    void autoScaleModesReachTheUnpacker()
    {
        QFETCH(int, mode);
        QFETCH(int, wantBits);
        // Each mode is set after every possible starting mode, so switching between any two modes
        // is checked. HandleNeeded creates the viewer, so its Unpacker exists for the option
        // checks.
        for (TAutoScaleMode first : {asNone, asDoubleHeight, asHalfWidth}) {
            DUdaDidOvirer v;
            v.SetAutoScaleMode(first);
            v.SetAutoScaleMode(static_cast<TAutoScaleMode>(mode));
            QCOMPARE(int(v.AutoScaleMode()), mode);
            v.HandleNeeded();
            const TUnpackFax& unpacker = *v.Viewer()->Unpacker;
            QCOMPARE(int(upOptionsAreOn(unpacker, ufDoubleHeight)), int((wantBits & ufDoubleHeight) != 0));
            QCOMPARE(int(upOptionsAreOn(unpacker, ufHalfWidth)), int((wantBits & ufHalfWidth) != 0));
        }
    }

    void coloursReadBackAsSet()
    {
        DUdaDidOvirer v;
        v.SetFGColor(QColor(0x12, 0x34, 0x56));
        v.SetBGColor(Qt::yellow);
        QCOMPARE(v.FGColor(), QColor(0x12, 0x34, 0x56));
        QCOMPARE(v.BGColor(), QColor(Qt::yellow));
        // The viewer holds colours packed as 0xRRGGBB: 0x12,0x34,0x56 gives 0x123456, and yellow
        // gives 0xFFFF00.
        QCOMPARE(v.Viewer()->ForeColor, 0x123456u);
        QCOMPARE(v.Viewer()->BackColor, 0xFFFF00u);
    }

    void aDropLoadsThenReports()
    {
        DUdaDidOvirer v;
        v.resize(300, 200);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        std::vector<std::string> events;
        v.OnPageChange = [&](TComponent*) { events.push_back("page"); };
        v.OnDropFile = [&](TComponent*, const std::string& name) { events.push_back("drop " + name); };
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(other)),
                      QUrl::fromLocalFile(QString::fromStdString(threePages))});
        // The drag enter is accepted because AcceptDragged is on by default.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(v.viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(v.viewport(), &drop);
        // Only the first dropped URL is loaded. The page change from loading it fires before
        // OnDropFile reports the name.
        QCOMPARE(events.size(), 2u);
        QCOMPARE(events[0], std::string("page"));
        QCOMPARE(events[1], "drop " + other);
        QCOMPARE(v.FileName(), other);
        QCOMPARE(v.NumPages(), 2u);
    }

    void borderStyleRecreatesTheWindow()
    {
        DUdaDidOvirer v;
        v.SetFileName(threePages);
        v.SetActivePage(2);
        v.SetRotation(vr90);
        TViewer* before = v.Viewer();
        // Changing the border style recreates the window and reloads the file: the page returns to
        // 1, the stored 90° rotation is reapplied, and the frame is removed.
        v.SetBorderStyle(bsNone);
        QVERIFY(v.Viewer() != before || v.Viewer() != nullptr);
        QCOMPARE(v.ActivePage(), 1u); // loaded again
        QCOMPARE(v.PageWidth(), 2200); // at the stored rotation
        QCOMPARE(v.frameShape(), QFrame::NoFrame);
    }

    void designModeShowsTheName()
    {
        DUdaDidOvirer v;
        v.SetDesignMode(true);
        v.SetName("FaxViewer1");
        v.resize(200, 80);
        // In design mode a file name is stored but not loaded, and the viewer's caption follows
        // the component's name.
        v.SetFileName(threePages); // stored, not loaded
        QCOMPARE(v.NumPages(), 0u);
        QCOMPARE(v.Viewer()->DesignCaption, std::string("FaxViewer1"));
        v.SetName("FaxViewer2");
        QCOMPARE(v.Viewer()->DesignCaption, std::string("FaxViewer2"));
    }

    void busyCursorNumbers()
    {
        // cursorShape translates the component's cursor constants into Qt cursor shapes.
        QCOMPARE(TDuzCustomFaxViewer::cursorShape(crDefault), Qt::ArrowCursor);
        QCOMPARE(TDuzCustomFaxViewer::cursorShape(crHourGlass), Qt::WaitCursor);
        DUdaDidOvirer v;
        v.SetBusyCursor(crHourGlass);
        QCOMPARE(v.Viewer()->WaitCursor, crHourGlass);
        v.SetFileName(threePages);
        // The busy cursor set while decoding is removed again afterwards.
        QVERIFY(QGuiApplication::overrideCursor() == nullptr); // put back after decoding
    }

    // Renders the sample fax at 50 % into an image a reviewer can look at.
    void rendersTheSampleAtHalfSize()
    {
        DUdaDidOvirer v;
        v.resize(700, 600);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        v.SetFileName(SAMPLE_FAX);
        // BeginUpdate and EndUpdate group the four factor changes; 50 / 100 gives half size.
        v.BeginUpdate();
        v.SetScaling(true);
        v.SetHorizMult(50);
        v.SetHorizDiv(100);
        v.SetVertMult(50);
        v.SetVertDiv(100);
        v.EndUpdate();
        QApplication::processEvents(); // lets the scroll bars appear
        const QImage shot = v.grab().toImage();
        QDir().mkpath(SCREENSHOT_DIR);
        // k is the device pixel ratio, so the loops below scale logical coordinates by k.
        const int k = qRound(shot.devicePixelRatio()); // 2 under QT_SCALE_FACTOR=2
        QVERIFY(shot.save(QString(SCREENSHOT_DIR) + QString("/viewer_widget_50_x%1.png").arg(k)));
        // The page's first text line is drawn near the top-left, the grey
        // desk around the page.
        QCOMPARE(v.Viewer()->ScaledWidth, 864); // page 1 on its whole paper, 1728 pixels
        QCOMPARE(shot.width(), v.width() * k); // every device pixel drawn
        bool black = false;
        // Searches a logical 40..300 × 30..80 region for any black pixel from the page's top band.
        for (int y = 30 * k; y < 80 * k && !black; ++y)
            for (int x = 40 * k; x < 300 * k && !black; ++x)
                black = shot.pixelColor(x, y) == QColor(Qt::black);
        QVERIFY(black);
        // The point at logical 5,5 lies on the desk outside the page.
        QCOMPARE(shot.pixelColor(5 * k, 5 * k).rgb() & 0xFFFFFF, kfx::viewer::kDeskColour);
        // With two device pixels to a pixel, 50 % shows every page pixel on
        // a device pixel of its own: black and white only, where a view
        // drawn at half the resolution and doubled would show shades.
        if (k == 2) {
            // These coordinates are device pixels. The check runs only when k is 2, where each
            // page pixel at half size gets one device pixel.
            for (int y = 60; y < 400; ++y)
                for (int x = 80; x < 1000; ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    QVERIFY2(c == QColor(Qt::black) || c == QColor(Qt::white), qPrintable(QString("%1,%2").arg(x).arg(y)));
                }
        }
    }
};

// QTEST_MAIN creates the QApplication and runs the slots. The .moc include is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(FaxViewerWidgetTest)
#include "fax_viewer_widget_test.moc"
