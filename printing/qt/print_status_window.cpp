/*
 * Builds and drives the print status window. TStandardFaxPrinterStatusDisplay is a fixed-size,
 * application-modal dialog: its labels are filled from statusTexts of a printer, and its Abort
 * button calls PrintAbort on the printer it holds. TDuzFaxPrinterStatus owns one such dialog and
 * keeps its position, visibility and caption. On UpdateDisplay it shows the dialog at the first
 * call, centred on the primary screen when so placed, hides it at the last call, and refreshes its
 * texts between. The dialog's FaxPrinter pointer is copied in when the dialog is created and again
 * on each first update.
 */
#include "printing/qt/print_status_window.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

TStandardFaxPrinterStatusDisplay::TStandardFaxPrinterStatusDisplay(QWidget* parent) : QDialog(parent)
{
    // The customize hint with only a title hint gives a title bar without the system buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle("Print Status");
    setFixedSize(267, 225);
    // Input goes to this window alone while a print runs, so that only its
    // Abort button can act on the print.
    setWindowModality(Qt::ApplicationModal);

    fpsFaxInfoGroup = new QGroupBox("Fax Information", this);
    fpsFaxInfoGroup->setGeometry(8, 4, 251, 129);
    // The four arrays are read together by index: title, initial value text, and the two label
    // fields they create.
    const char* const titles[] = {"Filename", "Total Pages", "Resolution", "Width",
                                  "First Page to Print", "Last Page to Print"};
    const char* const values[] = {"noname", "999", "Normal", "1728", "999", "999"};
    QLabel** titleLabels[] = {&fpsLabel1, &fpsLabel2, &fpsLabel3, &fpsLabel4, &fpsLabel5, &fpsLabel6};
    QLabel** valueLabels[] = {&fpsFileName, &fpsTotalPages, &fpsResolution, &fpsWidth, &fpsFirstPage,
                              &fpsLastPage};
    // Row i sits at y = 20 + 17 * i, so the sixth row starts at 105 and ends at 121, inside the
    // 129-pixel-high group.
    for (int i = 0; i < 6; ++i) {
        *titleLabels[i] = new QLabel(titles[i], fpsFaxInfoGroup);
        (*titleLabels[i])->setGeometry(10, 20 + 17 * i, 120, 16);
        *valueLabels[i] = new QLabel(values[i], fpsFaxInfoGroup);
        (*valueLabels[i])->setGeometry(130, 20 + 17 * i, 110, 16);
        (*valueLabels[i])->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    fpsStatusGroup = new QGroupBox("Status", this);
    fpsStatusGroup->setGeometry(8, 138, 251, 45);
    fpsStatusLine = new QLabel("Idle", fpsStatusGroup);
    fpsStatusLine->setGeometry(6, 18, 239, 20);
    fpsStatusLine->setAlignment(Qt::AlignCenter);
    fpsAbortButton = new QPushButton("Abort", this);
    fpsAbortButton->setGeometry(96, 192, 75, 25);
    fpsAbortButton->setDefault(true);
    connect(fpsAbortButton, &QPushButton::clicked, this, [this] { fpsAbortButtonClick(); });
}

void TStandardFaxPrinterStatusDisplay::UpdateValues(TDuzCustomFaxPrinter* printer)
{
    // A null printer leaves the texts as they were.
    if (!printer)
        return;
    const kfx::printing::StatusTexts t = kfx::printing::statusTexts(*printer);
    fpsFileName->setText(QString::fromStdString(t.FileName));
    fpsTotalPages->setText(QString::fromStdString(t.TotalPages));
    fpsResolution->setText(QString::fromStdString(t.Resolution));
    fpsWidth->setText(QString::fromStdString(t.Width));
    fpsFirstPage->setText(QString::fromStdString(t.FirstPage));
    fpsLastPage->setText(QString::fromStdString(t.LastPage));
    fpsStatusLine->setText(QString::fromStdString(t.StatusLine));
}

void TStandardFaxPrinterStatusDisplay::fpsAbortButtonClick()
{
    // Without a printer set, Abort does nothing.
    if (FaxPrinter)
        FaxPrinter->PrintAbort();
}

TDuzFaxPrinterStatus::TDuzFaxPrinterStatus(TComponent* owner, QWidget* parentWindow)
    : TDuzAbstractFaxPrinterStatus(owner)
{
    CreateDisplay(parentWindow);
    // Must follow CreateDisplay, since it dereferences FDisplay unchecked; it reads back the
    // caption just given, and visibility false, as the dialog is not shown yet.
    GetProperties();
}

TDuzFaxPrinterStatus::~TDuzFaxPrinterStatus()
{
    DestroyDisplay();
}

void TDuzFaxPrinterStatus::CreateDisplay(QWidget* parentWindow)
{
    FDisplay = std::make_unique<TStandardFaxPrinterStatusDisplay>(parentWindow);
    FDisplay->FaxPrinter = FaxPrinter;
    FDisplay->setWindowTitle(QString::fromStdString(FCaption));
}

void TDuzFaxPrinterStatus::DestroyDisplay()
{
    FDisplay.reset();
}

void TDuzFaxPrinterStatus::GetProperties()
{
    FVisible = FDisplay->isVisible();
    FCaption = FDisplay->windowTitle().toStdString();
}

void TDuzFaxPrinterStatus::SetPosition(TPosition Value)
{
    FPosition = Value;
}

void TDuzFaxPrinterStatus::SetVisible(bool Value)
{
    // Kept even without a dialog, so the stored value is updated in either case.
    FVisible = Value;
    if (FDisplay)
        FDisplay->setVisible(Value);
}

void TDuzFaxPrinterStatus::SetCaption(const std::string& Value)
{
    FCaption = Value;
    if (FDisplay)
        FDisplay->setWindowTitle(QString::fromStdString(Value));
}

void TDuzFaxPrinterStatus::Show()
{
    if (!FDisplay)
        return;
    // Only poScreenCenter moves the window; with no primary screen it opens where it is.
    if (FPosition == poScreenCenter)
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            // The frame geometry includes the window's decorations, so the whole window is centred
            // in the screen's available area.
            QRect frame = FDisplay->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            FDisplay->move(frame.topLeft());
        }
    FDisplay->show();
}

bool TDuzFaxPrinterStatus::DisplayVisible() const
{
    return FDisplay && FDisplay->isVisible();
}

void TDuzFaxPrinterStatus::UpdateDisplay(bool First, bool Last)
{
    if (!FDisplay)
        return;
    // When First and Last are both true, the window is shown and hidden in the same call, and its
    // texts are not updated.
    if (First) {
        FDisplay->FaxPrinter = FaxPrinter;
        Show();
    }
    if (Last) {
        FDisplay->hide();
        return;
    }
    FDisplay->UpdateValues(FaxPrinter);
}
