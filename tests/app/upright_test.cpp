// The offer to show turned pages upright, through the real window on the
// offscreen platform: a fax whose first page was received upside down,
// its orientation detected by the recogniser of this build.
#include "app/main_window.h"
#include "recognition_window_support.h"
#include "test_support.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>

using namespace kfx::test;
using kfx::RasterPage;

namespace {

// A fine page of 1728 x 1100 pixels with a letter's lines in DejaVu Sans at
// 14 points (204 x 196 dpi), drawn turned by `degrees` clockwise, black
// where the drawing is darker than mid grey.
RasterPage letterPage(int degrees)
{
    constexpr int kWidth = 1728, kHeight = 1100;
    QImage image(kWidth, kHeight, QImage::Format_Grayscale8);
    image.fill(255);
    {
        QPainter p(&image);
        p.translate(kWidth / 2.0, kHeight / 2.0);
        p.rotate(degrees);
        p.translate(-kWidth / 2.0, -kHeight / 2.0);
        QFont font("DejaVu Sans");
        font.setPixelSize(14 * 200 / 72);
        p.setFont(font);
        p.setPen(Qt::black);
        const QStringList lines = {"Dear customer, thank you for your order of last week.",
                                   "The goods were shipped this morning by road freight and",
                                   "should reach your warehouse before the end of the month.",
                                   "Please check the delivery against the enclosed list and",
                                   "sign the receipt for the driver when everything is there.",
                                   "Should anything be missing, call our office at once."};
        int y = 160;
        for (const QString& line : lines) {
            p.drawText(120, y, line);
            y += 120;
        }
    }
    return blackWhereDark(image);
}

} // namespace

class UprightTest : public QObject {
    Q_OBJECT

    TempDir dir;
    std::string faxPath;

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.path("config")));
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString(dir.path("state")));
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(dir.path("cache")));
        qputenv("HOME", QByteArray::fromStdString(dir.path("home")));
        faxPath = dir.write("upright.apf", kfx::buildApfFile({letterPage(180), letterPage(0)}));
    }

    void anUpsideDownPageIsOfferedUpright()
    {
#ifndef KFX_OCR_PROGRAM
        QSKIP("the text recogniser is not built");
#else
        if (!QFileInfo(KFX_OCR_PROGRAM).isExecutable())
            QSKIP("the text recogniser is not built");
        kfx::app::AppGlobals globals;
        globals.StartupCommandLine = faxPath;
        QuietPrompter prompter;
        TViewForm f(globals, prompter);
        f.setRecogniserProgram(KFX_OCR_PROGRAM);
        f.resize(900, 700);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QApplication::processEvents(); // the first-show step opens the fax
        QCOMPARE(f.FaxViewer->NumPages(), 2u);
        QVERIFY(!f.ShowUprightItem->isEnabled());

        QTRY_VERIFY_WITH_TIMEOUT(f.UprightPanel->isVisible(), 60000);
        QCOMPARE(f.UprightPanel->Message->text(), QString("Page 1 appears to be upside down."));
        QVERIFY(f.ShowUprightItem->isEnabled());
        QTest::mouseClick(f.UprightPanel->ShowButton, Qt::LeftButton);
        QCOMPARE(f.FaxViewer->Rotation(), vr180);
        QVERIFY(f.Rotate180Item->isChecked() && !f.NoRotateItem->isChecked());
        QVERIFY(!f.UprightPanel->isVisible());
        QVERIFY(!f.ShowUprightItem->isEnabled());

        // Page 2 lies upright as stored, so the view's turn now shows it
        // upside down; the menu item turns it back.
        f.NextPage->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(f.UprightPanel->isVisible(), 60000);
        QCOMPARE(f.UprightPanel->Message->text(), QString("Page 2 appears to be upside down."));
        f.ShowUprightItem->trigger();
        QCOMPARE(f.FaxViewer->Rotation(), vr0);
        QVERIFY(f.NoRotateItem->isChecked() && !f.Rotate180Item->isChecked());
        QVERIFY(!f.UprightPanel->isVisible());

        // Dismissed, the bar stays away for this fax, on either page.
        f.PrevPage->trigger();
        QVERIFY(f.UprightPanel->isVisible());
        QTest::mouseClick(f.UprightPanel->DismissButton, Qt::LeftButton);
        QVERIFY(!f.UprightPanel->isVisible());
        f.RotateRightItem->trigger();
        f.NextPage->trigger();
        QVERIFY(!f.UprightPanel->isVisible());
        QVERIFY(!f.ShowUprightItem->isEnabled());
        QVERIFY(prompter.said.isEmpty());
#endif
    }
};

QTEST_MAIN(UprightTest)
#include "upright_test.moc"
