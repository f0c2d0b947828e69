// Print Preview on the offscreen platform: a page drawn through Qt's printer
// in preview mode shows the greys the viewer shows, not the page image
// scaled down without smoothing. Print to File: our own PDF printer on the
// paper the dialog set up.
#include "printing/qt/qt_printer.h"

#include <QApplication>
#include <QPrintPreviewWidget>
#include <QTest>

#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

class PrintPreviewTest : public QObject {
    Q_OBJECT

    // A fine page of single-pixel checks: half black, and the hardest
    // pattern to scale down without smoothing.
    std::unique_ptr<kfx::platform::MonoBitmap> checks = [] {
        auto b = kfx::platform::MonoBitmap::create(1728, 2200);
        for (unsigned y = 0; y < b->height(); ++y)
            std::memset(b->row(y), y % 2 ? 0x55 : 0xAA, b->stride());
        return b;
    }();

    // The lowest and highest grey in the middle half of the preview's
    // view, where the page's image is at either zoom.
    static std::pair<int, int> greysInTheMiddle(const QImage& shot)
    {
        int low = 255, high = 0;
        for (int y = shot.height() / 4; y < shot.height() * 3 / 4; ++y)
            for (int x = shot.width() / 4; x < shot.width() * 3 / 4; ++x) {
                low = std::min(low, qGray(shot.pixel(x, y)));
                high = std::max(high, qGray(shot.pixel(x, y)));
            }
        return {low, high};
    }

private slots:
    void aPreviewShowsTheViewersGreys()
    {
        QPrinter printer(QPrinter::HighResolution);
        QPrintPreviewWidget preview(&printer);
        connect(&preview, &QPrintPreviewWidget::paintRequested, this, [&](QPrinter* target) {
            kfx::printing::QtPrinter device(*target);
            device.BeginDoc();
            const int width = device.PageWidth();
            const int height = width * 2200 / 1728;
            device.Canvas().StretchBitmap(0, 0, width, height, *checks, {0, 0, width, height});
            device.EndDoc();
        });
        preview.resize(700, 900);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        // At full size the view shows the page a grey a screen pixel; fitted
        // to the window, that grey scaled smoothly.
        preview.setZoomFactor(1.0);
        QApplication::processEvents();
        auto [low, high] = greysInTheMiddle(preview.grab().toImage());
        QVERIFY2(low >= 120 && high <= 136, qPrintable(QString("greys %1 to %2 at full size").arg(low).arg(high)));
        preview.fitInView();
        QApplication::processEvents();
        std::tie(low, high) = greysInTheMiddle(preview.grab().toImage());
        QVERIFY2(low >= 120 && high <= 136, qPrintable(QString("greys %1 to %2 fitted").arg(low).arg(high)));
    }

    // The paper, margins and orientation the dialog leaves on the printer
    // give our PDF printer the printable area Qt's engine would have, and
    // the sheet its size.
    void printToFileKeepsThePaperSetUp()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("out.pdf");
        kfx::printing::QtPrinter device(file);
        QPrinter& qt = device.qprinter();
        qt.setPageSize(QPageSize(QPageSize::Letter));
        qt.setPageMargins(QMarginsF(20, 30, 40, 50), QPageLayout::Point);
        device.SetOrientation(kfx::printing::poLandscape);
        const QRect area = qt.pageLayout().paintRectPixels(qt.resolution());
        device.BeginDoc();
        QCOMPARE(device.Canvas().PixelsPerInch(), qt.resolution());
        QCOMPARE(device.PageWidth(), area.width());
        QCOMPARE(device.PageHeight(), area.height());
        device.Canvas().StretchBitmap(0, 0, 1728, 2200, *checks, {0, 0, 1728, 2200});
        device.EndDoc();
        QVERIFY(!device.Printing());
        std::ifstream in(file.toStdString(), std::ios::binary);
        const std::string pdf((std::istreambuf_iterator<char>(in)), {});
        QVERIFY2(pdf.find("/MediaBox [0 0 792 612]") != std::string::npos, pdf.substr(0, 2000).c_str());
        QVERIFY(pdf.find("/CCITTFaxDecode") != std::string::npos);
    }
};

QTEST_MAIN(PrintPreviewTest)
#include "print_preview_test.moc"
