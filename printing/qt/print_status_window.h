// The status display of printing: a small window with the fax's data, the
// progress and an Abort button.
#pragma once

#include "printing/fax_printer.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;

class TStandardFaxPrinterStatusDisplay : public QDialog {
public:
    explicit TStandardFaxPrinterStatusDisplay(QWidget* parent = nullptr);

    QGroupBox* fpsFaxInfoGroup;
    QLabel *fpsLabel1, *fpsLabel2, *fpsLabel3, *fpsLabel4, *fpsLabel5, *fpsLabel6;
    QLabel *fpsFileName, *fpsTotalPages, *fpsResolution, *fpsWidth, *fpsFirstPage, *fpsLastPage;
    QGroupBox* fpsStatusGroup;
    QLabel* fpsStatusLine;
    QPushButton* fpsAbortButton;

    // Not owned; Abort calls PrintAbort on it, and while it is null the button has no effect.
    TDuzCustomFaxPrinter* FaxPrinter = nullptr;
    void UpdateValues(TDuzCustomFaxPrinter* printer);
    void fpsAbortButtonClick();
};

// Of these values, only poScreenCenter changes what Show does.
enum TPosition { poDesigned, poDefault, poScreenCenter };

class TDuzFaxPrinterStatus : public TDuzAbstractFaxPrinterStatus {
public:
    explicit TDuzFaxPrinterStatus(TComponent* owner = nullptr, QWidget* parentWindow = nullptr);
    ~TDuzFaxPrinterStatus() override;

    void UpdateDisplay(bool First, bool Last) override;
    bool DisplayVisible() const override;
    void Show();

    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition Value);
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool Value) { FCtl3D = Value; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Value);

    TStandardFaxPrinterStatusDisplay* Display() const { return FDisplay.get(); }

private:
    void CreateDisplay(QWidget* parentWindow);
    void DestroyDisplay();
    void GetProperties();

    // Owned: it is made in the constructor and released in the destructor. Every method that uses
    // it outside construction first checks it for null.
    std::unique_ptr<TStandardFaxPrinterStatusDisplay> FDisplay;
    // Centred by default, so Show places the window in the middle of the primary screen unless
    // this is changed.
    TPosition FPosition = poScreenCenter;
    bool FCtl3D = true;
    // Set by SetVisible and by reading the dialog back after construction; it is not re-read after
    // Show or hide.
    bool FVisible = false;
    // Given to the dialog as its window title when the dialog is created.
    std::string FCaption = "Print Status";
};
